// The few firmware services the database logic calls, faked for unit tests: pool memory
// from malloc (every block must be given back), one current TPL, and a variable store
// with injectable failures. A test fixture derived from FakeFirmware installs them in
// gST, gBS and gRT for the test's duration.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/globals.h"

namespace pcdtest {

struct StoredVariable {
  UINT32 Attributes;
  std::vector<uint8_t> Data;
};

class FakeFirmware : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static std::optional<StoredVariable> Variable(const std::u16string &name, const EFI_GUID &guid);
  static void PutVariable(const std::u16string &name, const EFI_GUID &guid, UINT32 attributes,
                          std::vector<uint8_t> data);
  static size_t VariableCount() { return variables_.size(); }
  // The next FakeGetVariable (or FakeSetVariable) returns this status instead of doing its work.
  static void FailNextGetVariable(EFI_STATUS status) { failGet_ = status; }
  static void FailNextSetVariable(EFI_STATUS status) { failSet_ = status; }
  // Allocations fail from now on (or succeed again).
  static void FailAllocations(bool fail) { failAllocations_ = fail; }
  static size_t LiveBlocks() { return blocks_.size(); }
  static EFI_TPL CurrentTpl() { return tpl_; }
  // The TPL at each variable call, in order.
  static const std::vector<EFI_TPL> &VariableCallTpls() { return variableTpls_; }

 private:
  static EFI_STATUS EFIAPI FakeAllocatePool(EFI_MEMORY_TYPE type, UINTN size, VOID **buffer);
  static EFI_STATUS EFIAPI FakeFreePool(VOID *buffer);
  static EFI_TPL EFIAPI FakeRaiseTpl(EFI_TPL tpl);
  static VOID EFIAPI FakeRestoreTpl(EFI_TPL tpl);
  static EFI_STATUS EFIAPI FakeGetVariable(const CHAR16 *name, const EFI_GUID *guid, UINT32 *attributes, UINTN *size,
                                       VOID *data);
  static EFI_STATUS EFIAPI FakeSetVariable(const CHAR16 *name, const EFI_GUID *guid, UINT32 attributes, UINTN size,
                                       const VOID *data);

  using Key = std::pair<std::u16string, std::string>;
  static Key KeyOf(const std::u16string &name, const EFI_GUID &guid);

  static std::map<VOID *, UINTN> blocks_;
  static std::map<Key, StoredVariable> variables_;
  static std::optional<EFI_STATUS> failGet_;
  static std::optional<EFI_STATUS> failSet_;
  static bool failAllocations_;
  static size_t badCalls_;
  static EFI_TPL tpl_;
  static std::vector<EFI_TPL> variableTpls_;
  static EFI_BOOT_SERVICES bootServices_;
  static EFI_RUNTIME_SERVICES runtimeServices_;
  static EFI_SYSTEM_TABLE systemTable_;
};

}  // namespace pcdtest
