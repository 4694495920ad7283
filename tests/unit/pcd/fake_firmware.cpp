#include "fake_firmware.h"

#include <cstdlib>
#include <cstring>

namespace pcdtest {

std::map<VOID *, UINTN> FakeFirmware::blocks_;
std::map<FakeFirmware::Key, StoredVariable> FakeFirmware::variables_;
std::optional<EFI_STATUS> FakeFirmware::failGet_;
std::optional<EFI_STATUS> FakeFirmware::failSet_;
bool FakeFirmware::failAllocations_ = false;
size_t FakeFirmware::badCalls_ = 0;
EFI_TPL FakeFirmware::tpl_ = TPL_APPLICATION;
std::vector<EFI_TPL> FakeFirmware::variableTpls_;
EFI_BOOT_SERVICES FakeFirmware::bootServices_;
EFI_RUNTIME_SERVICES FakeFirmware::runtimeServices_;
EFI_SYSTEM_TABLE FakeFirmware::systemTable_;

void FakeFirmware::SetUp() {
  blocks_.clear();
  variables_.clear();
  failGet_.reset();
  failSet_.reset();
  failAllocations_ = false;
  badCalls_ = 0;
  tpl_ = TPL_APPLICATION;
  variableTpls_.clear();
  bootServices_ = {};
  bootServices_.AllocatePool = FakeAllocatePool;
  bootServices_.FreePool = FakeFreePool;
  bootServices_.RaiseTPL = FakeRaiseTpl;
  bootServices_.RestoreTPL = FakeRestoreTpl;
  runtimeServices_ = {};
  runtimeServices_.GetVariable = FakeGetVariable;
  runtimeServices_.SetVariable = FakeSetVariable;
  systemTable_ = {};
  systemTable_.BootServices = &bootServices_;
  systemTable_.RuntimeServices = &runtimeServices_;
  gST = &systemTable_;
  gBS = &bootServices_;
  gRT = &runtimeServices_;
}

void FakeFirmware::TearDown() {
  EXPECT_EQ(blocks_.size(), 0u) << "pool blocks not given back";
  EXPECT_EQ(badCalls_, 0u) << "bad frees or TPL misuse";
  EXPECT_EQ(tpl_, TPL_APPLICATION) << "TPL left raised";
  for (auto &block : blocks_) std::free(block.first);
  blocks_.clear();
  gST = nullptr;
  gBS = nullptr;
  gRT = nullptr;
}

FakeFirmware::Key FakeFirmware::KeyOf(const std::u16string &name, const EFI_GUID &guid) {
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

EFI_STATUS EFIAPI FakeFirmware::FakeAllocatePool(EFI_MEMORY_TYPE, UINTN size, VOID **buffer) {
  if (buffer == nullptr) return EFI_INVALID_PARAMETER;
  if (failAllocations_) return EFI_OUT_OF_RESOURCES;
  *buffer = std::malloc(size == 0 ? 1 : size);
  std::memset(*buffer, 0xAA, size);  // so that a missing zeroing shows
  blocks_[*buffer] = size;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::FakeFreePool(VOID *buffer) {
  if (blocks_.erase(buffer) == 0) {
    ++badCalls_;
    return EFI_INVALID_PARAMETER;
  }
  std::free(buffer);
  return EFI_SUCCESS;
}

EFI_TPL EFIAPI FakeFirmware::FakeRaiseTpl(EFI_TPL tpl) {
  if (tpl < tpl_) ++badCalls_;
  EFI_TPL old = tpl_;
  tpl_ = tpl;
  return old;
}

VOID EFIAPI FakeFirmware::FakeRestoreTpl(EFI_TPL tpl) {
  if (tpl > tpl_) ++badCalls_;
  tpl_ = tpl;
}

EFI_STATUS EFIAPI FakeFirmware::FakeGetVariable(const CHAR16 *name, const EFI_GUID *guid, UINT32 *attributes,
                                            UINTN *size, VOID *data) {
  variableTpls_.push_back(tpl_);
  if (failGet_) {
    EFI_STATUS status = *failGet_;
    failGet_.reset();
    return status;
  }
  if (name == nullptr || guid == nullptr || size == nullptr) return EFI_INVALID_PARAMETER;
  auto found = variables_.find(KeyOf(name, *guid));
  if (found == variables_.end()) return EFI_NOT_FOUND;
  const std::vector<uint8_t> &bytes = found->second.Data;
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
  variableTpls_.push_back(tpl_);
  if (failSet_) {
    EFI_STATUS status = *failSet_;
    failSet_.reset();
    return status;
  }
  if (name == nullptr || guid == nullptr || (size != 0 && data == nullptr)) return EFI_INVALID_PARAMETER;
  Key key = KeyOf(name, *guid);
  auto found = variables_.find(key);
  if (size == 0) {
    if (found == variables_.end()) return EFI_NOT_FOUND;
    variables_.erase(found);
    return EFI_SUCCESS;
  }
  // As on a real store: an existing variable keeps its attributes.
  if (found != variables_.end() && found->second.Attributes != attributes) return EFI_INVALID_PARAMETER;
  const auto *bytes = static_cast<const uint8_t *>(data);
  variables_[key] = {attributes, std::vector<uint8_t>(bytes, bytes + size)};
  return EFI_SUCCESS;
}

}  // namespace pcdtest
