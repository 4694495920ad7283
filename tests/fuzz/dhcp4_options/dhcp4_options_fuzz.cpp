// A DHCP message from the wire: every option the walk yields lies inside the message,
// the count agrees with the walk, lookups stay inside, and the options written out again
// read back the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dhcp4_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  std::vector<uint8_t> message(data, data + size);
  // Half the inputs get a valid cookie, so the walk goes past it.
  if (size >= dhcp4::kFixedLength && (size & 1)) {
    const uint8_t cookie[] = {99, 130, 83, 99};
    std::memcpy(&message[dhcp4::kFixedLength - 4], cookie, 4);
  }
  const uint8_t *begin = message.data(), *end = begin + message.size();
  UINT32 length = static_cast<UINT32>(message.size());
  std::vector<const EFI_DHCP4_PACKET_OPTION *> seen;
  EFI_STATUS status = dhcp4::WalkOptions(begin, length, [&](const EFI_DHCP4_PACKET_OPTION *option) {
    auto *at = reinterpret_cast<const uint8_t *>(option);
    if (at < begin || at + 2 > end || at + 2 + option->Length > end) std::abort();
    seen.push_back(option);
    return TRUE;
  });
  UINT32 count = 0;
  if (dhcp4::CountOptions(begin, length, &count) != status) std::abort();
  if (status != EFI_SUCCESS) return 0;
  if (count != seen.size()) std::abort();
  for (UINT8 code : {UINT8(1), UINT8(3), UINT8(51), UINT8(53), UINT8(54)}) {
    UINT32 value = 0;
    EFI_IPv4_ADDRESS address;
    dhcp4::OptionU32(begin, length, code, &value);
    dhcp4::OptionAddress(begin, length, code, &address);
    const EFI_DHCP4_PACKET_OPTION *found = dhcp4::FindOption(begin, length, code);
    if (found && found->OpCode != code) std::abort();
  }
  dhcp4::MessageType(begin, length);

  // Written again after a fresh fixed part, without option 52, the same options come back.
  std::vector<uint8_t> rewritten(dhcp4::kFixedLength + 2 * size + 1, 0);
  std::memcpy(rewritten.data(), begin, dhcp4::kFixedLength);
  std::memset(rewritten.data() + offsetof(EFI_DHCP4_HEADER, ServerName), 0, 64 + 128);
  dhcp4::OptionWriter out(rewritten.data() + dhcp4::kFixedLength, rewritten.data() + rewritten.size());
  std::vector<const EFI_DHCP4_PACKET_OPTION *> kept;
  for (const auto *option : seen)
    if (option->OpCode != dhcp4::kOptOverload) {
      if (!out.Put(option->OpCode, option->Length, option->Data)) std::abort();
      kept.push_back(option);
    }
  if (!out.PutEnd()) std::abort();
  size_t index = 0;
  UINT32 new_length = static_cast<UINT32>(out.At() - rewritten.data());
  status = dhcp4::WalkOptions(rewritten.data(), new_length, [&](const EFI_DHCP4_PACKET_OPTION *option) {
    if (index >= kept.size() || option->OpCode != kept[index]->OpCode || option->Length != kept[index]->Length ||
        std::memcmp(option->Data, kept[index]->Data, option->Length) != 0)
      std::abort();
    ++index;
    return TRUE;
  });
  if (status != EFI_SUCCESS || index != kept.size()) std::abort();
  return 0;
}
