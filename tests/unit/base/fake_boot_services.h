// A tiny boot-services table for the base routines: pool memory from malloc (freshly
// allocated bytes are 0xAA, so zeroing shows; allocations can be made to fail),
// RaiseTPL/RestoreTPL over one current level, and OpenProtocol/CloseProtocol that
// record what was opened and closed. Every test using it must give back all it took.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "base/globals.h"

struct ProtocolOpening {
  EFI_HANDLE Handle;
  EFI_GUID Protocol;
  EFI_HANDLE Agent;
  EFI_HANDLE Controller;
  bool operator==(const ProtocolOpening &) const = default;
};

class FakeBootServices : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static size_t LiveBlocks() { return blocks_.size(); }
  static size_t Allocations() { return allocations_; }
  // Every allocation from now on fails (or succeeds again).
  static void FailAllocations(bool fail) { failing_ = fail; }
  static EFI_TPL CurrentTpl() { return tpl_; }
  // The interface OpenProtocol hands out, and the status it returns.
  static void AnswerOpenWith(EFI_STATUS status, VOID *interface) {
    openStatus_ = status;
    openInterface_ = interface;
  }
  static const std::vector<ProtocolOpening> &Opened() { return opened_; }
  static const std::vector<ProtocolOpening> &Closed() { return closed_; }

 private:
  static EFI_STATUS EFIAPI FakeAllocatePool(EFI_MEMORY_TYPE type, UINTN size, VOID **buffer);
  static EFI_STATUS EFIAPI FakeFreePool(VOID *buffer);
  static EFI_TPL EFIAPI FakeRaiseTpl(EFI_TPL newTpl);
  static VOID EFIAPI FakeRestoreTpl(EFI_TPL oldTpl);
  static EFI_STATUS EFIAPI FakeOpenProtocol(EFI_HANDLE handle, const EFI_GUID *protocol, VOID **interface,
                                        EFI_HANDLE agent, EFI_HANDLE controller, UINT32 attributes);
  static EFI_STATUS EFIAPI FakeCloseProtocol(EFI_HANDLE handle, const EFI_GUID *protocol, EFI_HANDLE agent,
                                         EFI_HANDLE controller);

  static std::map<VOID *, UINTN> blocks_;
  static size_t allocations_;
  static bool failing_;
  static size_t badFrees_;
  static EFI_TPL tpl_;
  static EFI_STATUS openStatus_;
  static VOID *openInterface_;
  static std::vector<ProtocolOpening> opened_;
  static std::vector<ProtocolOpening> closed_;
  static EFI_BOOT_SERVICES bootServices_;
};
