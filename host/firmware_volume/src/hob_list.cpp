/*
 * Builds a hand-off block (HOB) list in memory and publishes it as a UEFI configuration table.
 * AddGuidExtension queues named data, Install lays the queue out in one buffer that the object
 * owns, and GuidExtensionData finds a block's data there again by repeating the same size sums.
 */
#include "host/hob_list.h"

#include <cstring>

#include "efi/pi_hob.h"

namespace host {

namespace {

// Rounds up to a multiple of 8, so 5 becomes 8 and 16 stays 16.
size_t Align8(size_t value) { return (value + 7) / 8 * 8; }

}  // namespace

HobList::~HobList() {
  // A null table removes the entry, which has to happen while list_ still exists because the entry
  // points into it.
  if (core_ != nullptr) core_->BootServices()->InstallConfigurationTable(&gEfiHobListGuid, nullptr);
}

bool HobList::AddGuidExtension(const EFI_GUID &name, const std::vector<uint8_t> &data) {
  // HobLength has 16 bits and 0xFFF8 is its largest multiple of 8; less the 24-byte header, that
  // leaves 65504 bytes of data.
  if (sizeof(EFI_HOB_GUID_TYPE) + Align8(data.size()) > 0xFFF8) return false;
  blocks_.push_back({name, data});
  return true;
}

EFI_STATUS HobList::Install(Core &core) {
  size_t size = sizeof(EFI_HOB_HANDOFF_INFO_TABLE) + sizeof(EFI_HOB_GENERIC_HEADER);
  for (const Block &block : blocks_) size += sizeof(EFI_HOB_GUID_TYPE) + Align8(block.data.size());
  // The zero fill also clears the padding behind data whose size is no multiple of 8.
  list_.assign(size / 8, 0);
  auto *bytes = reinterpret_cast<uint8_t *>(list_.data());

  auto *handoff = reinterpret_cast<EFI_HOB_HANDOFF_INFO_TABLE *>(bytes);
  handoff->Header.HobType = EFI_HOB_TYPE_HANDOFF;
  handoff->Header.HobLength = sizeof(EFI_HOB_HANDOFF_INFO_TABLE);
  handoff->Version = EFI_HOB_HANDOFF_TABLE_VERSION;
  handoff->BootMode = BOOT_WITH_FULL_CONFIGURATION;
  size_t at = sizeof(EFI_HOB_HANDOFF_INFO_TABLE);
  for (const Block &block : blocks_) {
    auto *hob = reinterpret_cast<EFI_HOB_GUID_TYPE *>(bytes + at);
    hob->Header.HobType = EFI_HOB_TYPE_GUID_EXTENSION;
    hob->Header.HobLength = static_cast<uint16_t>(sizeof(EFI_HOB_GUID_TYPE) + Align8(block.data.size()));
    hob->Name = block.name;
    std::memcpy(bytes + at + sizeof(EFI_HOB_GUID_TYPE), block.data.data(), block.data.size());
    at += hob->Header.HobLength;
  }
  auto *end = reinterpret_cast<EFI_HOB_GENERIC_HEADER *>(bytes + at);
  end->HobType = EFI_HOB_TYPE_END_OF_HOB_LIST;
  end->HobLength = sizeof(EFI_HOB_GENERIC_HEADER);
  handoff->EfiEndOfHobList = reinterpret_cast<uintptr_t>(end);

  EFI_STATUS status = core.BootServices()->InstallConfigurationTable(&gEfiHobListGuid, bytes);
  // Kept only on success, so that the destructor withdraws nothing after a failed install.
  if (!EFI_ERROR(status)) core_ = &core;
  return status;
}

uint8_t *HobList::GuidExtensionData(const EFI_GUID &name) {
  if (list_.empty()) return nullptr;
  auto *bytes = reinterpret_cast<uint8_t *>(list_.data());
  size_t at = sizeof(EFI_HOB_HANDOFF_INFO_TABLE);
  for (const Block &block : blocks_) {
    // With duplicate names, the block added first is the one found.
    if (block.name == name) return bytes + at + sizeof(EFI_HOB_GUID_TYPE);
    at += sizeof(EFI_HOB_GUID_TYPE) + Align8(block.data.size());
  }
  return nullptr;
}

}  // namespace host
