/*
 * Stands in for the UEFI variable services with a map in memory. SetUp puts the two fake functions
 * into an otherwise empty runtime table and points the system table and gRT at it, after which
 * code under test reaches the store through the usual calls. The fakes have no object to work on,
 * so the store, the pending failures and the TPL log are static and must be reset for each test.
 */
#include "fake_firmware.h"

#include <cstring>

namespace pcdtest {

std::map<FakeFirmware::Key, StoredVariable> FakeFirmware::variables_;
std::optional<EFI_STATUS> FakeFirmware::failGet_;
std::optional<EFI_STATUS> FakeFirmware::failSet_;
std::vector<EFI_TPL> FakeFirmware::variableTpls_;
EFI_RUNTIME_SERVICES FakeFirmware::runtimeServices_;

void FakeFirmware::SetUp() {
  // The base has to run first, as the runtime table is attached to the system table it provides.
  efitest::BootServicesTest::SetUp();
  variables_.clear();
  failGet_.reset();
  failSet_.reset();
  variableTpls_.clear();
  // Services without a fake stay null, so code that calls one crashes at once instead of getting
  // an invented result.
  runtimeServices_ = {};
  runtimeServices_.GetVariable = FakeGetVariable;
  runtimeServices_.SetVariable = FakeSetVariable;
  System().RuntimeServices = &runtimeServices_;
  gRT = &runtimeServices_;
}

void FakeFirmware::TearDown() {
  efitest::BootServicesTest::TearDown();
  gRT = nullptr;
}

FakeFirmware::Key FakeFirmware::KeyOf(const std::u16string &name, const EFI_GUID &guid) {
  // The GUID's raw bytes go into a string because a map key needs an ordering, which std::string
  // already has.
  return {name, std::string(reinterpret_cast<const char *>(&guid), sizeof(guid))};
}

std::optional<StoredVariable> FakeFirmware::Variable(const std::u16string &name, const EFI_GUID &guid) {
  auto found = variables_.find(KeyOf(name, guid));
  if (found == variables_.end()) return std::nullopt;
  return found->second;
}

void FakeFirmware::PutVariable(const std::u16string &name, const EFI_GUID &guid, UINT32 attributes,
                               std::vector<uint8_t> data) {
  variables_[KeyOf(name, guid)] = {attributes, std::move(data)};
}

EFI_STATUS EFIAPI FakeFirmware::FakeGetVariable(const CHAR16 *name, const EFI_GUID *guid, UINT32 *attributes,
                                            UINTN *size, VOID *data) {
  // Logged before anything can fail, so injected failures and refused calls appear in the log too.
  variableTpls_.push_back(CurrentTpl());
  if (failGet_) {
    EFI_STATUS status = *failGet_;
    // The failure is used up by one call; the next one works normally again.
    failGet_.reset();
    return status;
  }
  if (name == nullptr || guid == nullptr || size == nullptr) return EFI_INVALID_PARAMETER;
  auto found = variables_.find(KeyOf(name, *guid));
  if (found == variables_.end()) return EFI_NOT_FOUND;
  const std::vector<uint8_t> &bytes = found->second.Data;
  // The size is checked before the data pointer, so the usual query works: size 0 with null data
  // on a 4-byte variable sets the size to 4 and returns EFI_BUFFER_TOO_SMALL.
  if (*size < bytes.size()) {
    *size = bytes.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  if (data == nullptr) return EFI_INVALID_PARAMETER;
  std::memcpy(data, bytes.data(), bytes.size());
  *size = bytes.size();
  if (attributes != nullptr) *attributes = found->second.Attributes;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::FakeSetVariable(const CHAR16 *name, const EFI_GUID *guid, UINT32 attributes, UINTN size,
                                            const VOID *data) {
  variableTpls_.push_back(CurrentTpl());
  if (failSet_) {
    EFI_STATUS status = *failSet_;
    failSet_.reset();
    return status;
  }
  if (name == nullptr || guid == nullptr || (size != 0 && data == nullptr)) return EFI_INVALID_PARAMETER;
  Key key = KeyOf(name, *guid);
  auto found = variables_.find(key);
  // A write of size 0 deletes the variable, as UEFI defines it, and finds nothing to delete if it
  // does not exist.
  if (size == 0) {
    if (found == variables_.end()) return EFI_NOT_FOUND;
    variables_.erase(found);
    return EFI_SUCCESS;
  }
  // As on a real store: an existing variable keeps its attributes.
  if (found != variables_.end() && found->second.Attributes != attributes) return EFI_INVALID_PARAMETER;
  const auto *bytes = static_cast<const uint8_t *>(data);
  // Replaces the whole content, so a shorter write also shrinks the variable.
  variables_[key] = {attributes, std::vector<uint8_t>(bytes, bytes + size)};
  return EFI_SUCCESS;
}

}  // namespace pcdtest
