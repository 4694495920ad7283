// The few firmware services the database logic calls, faked for unit tests: the shared
// fake boot services (pool memory from malloc, every block given back, one current TPL)
// and a variable store with injectable failures. A test fixture derived from FakeFirmware
// installs them in gST, gBS and gRT for the test's duration.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "efi_test/boot_services_test.h"

namespace pcdtest {

struct StoredVariable {
  UINT32 Attributes;
  std::vector<uint8_t> Data;
};

class FakeFirmware : public efitest::BootServicesTest {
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
  // The TPL at each variable call, in order.
  static const std::vector<EFI_TPL> &VariableCallTpls() { return variableTpls_; }

 private:
  static EFI_STATUS EFIAPI FakeGetVariable(const CHAR16 *name, const EFI_GUID *guid, UINT32 *attributes, UINTN *size,
                                       VOID *data);
  static EFI_STATUS EFIAPI FakeSetVariable(const CHAR16 *name, const EFI_GUID *guid, UINT32 attributes, UINTN size,
                                       const VOID *data);

  using Key = std::pair<std::u16string, std::string>;
  static Key KeyOf(const std::u16string &name, const EFI_GUID &guid);

  static std::map<Key, StoredVariable> variables_;
  static std::optional<EFI_STATUS> failGet_;
  static std::optional<EFI_STATUS> failSet_;
  static std::vector<EFI_TPL> variableTpls_;
  static EFI_RUNTIME_SERVICES runtimeServices_;
};

}  // namespace pcdtest
