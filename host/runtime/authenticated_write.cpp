#include "authenticated_write.h"

#include <cstring>

namespace host::runtime {

namespace {

// The time-based descriptor: an EFI_TIME stamp (16 bytes), then a WIN_CERTIFICATE_UEFI_GUID
// (dwLength, wRevision, wCertificateType, CertType) whose certificate follows.
constexpr UINTN kTimeStampSize = 16;
constexpr UINTN kCertificateHeaderSize = 8 + 16;
constexpr uint16_t kCertificateRevision = 0x0200;
constexpr uint16_t kCertificateTypeGuid = 0x0EF1;
constexpr uint8_t kPkcs7Guid[16] = {0x9d, 0xd2, 0xaf, 0x4a, 0xdf, 0x68, 0xee, 0x49,
                                    0x8a, 0xa9, 0x34, 0x7d, 0x37, 0x56, 0x65, 0xa7};
// The enhanced descriptor's header: Version, Type, MetadataSize, Flags.
constexpr UINTN kEnhancedHeaderSize = 12;

template <typename T>
T Load(const uint8_t *bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

bool SoundTimeBased(UINTN size, const uint8_t *data) {
  if (data == nullptr || size < kTimeStampSize + kCertificateHeaderSize) return false;
  // Pad1, Nanosecond, TimeZone, Daylight and Pad2 of the stamp are zero.
  for (UINTN i = 7; i < kTimeStampSize; ++i)
    if (data[i] != 0) return false;
  const uint32_t length = Load<uint32_t>(data + 16);
  if (length < kCertificateHeaderSize || length > size - kTimeStampSize) return false;
  if (Load<uint16_t>(data + 20) != kCertificateRevision || Load<uint16_t>(data + 22) != kCertificateTypeGuid)
    return false;
  return std::memcmp(data + 24, kPkcs7Guid, sizeof kPkcs7Guid) == 0;
}

bool SoundEnhanced(UINTN size, const uint8_t *data) {
  if (data == nullptr || size < kEnhancedHeaderSize) return false;
  const uint8_t version = data[0];
  const uint8_t type = data[1];  // 1: time stamp, 2: nonce
  const uint32_t metadata = Load<uint32_t>(data + 4);
  return version == 1 && (type == 1 || type == 2) && metadata >= kEnhancedHeaderSize && metadata <= size;
}

}  // namespace

EFI_STATUS CheckAuthenticatedWrite(UINT32 attributes, UINTN data_size, const VOID *data) {
  const bool counted = (attributes & EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS) != 0;
  const bool timed = (attributes & EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS) != 0;
  const bool enhanced = (attributes & EFI_VARIABLE_ENHANCED_AUTHENTICATED_ACCESS) != 0;
  if (!counted && !timed && !enhanced) return EFI_SUCCESS;
  if (static_cast<int>(counted) + static_cast<int>(timed) + static_cast<int>(enhanced) > 1)
    return EFI_INVALID_PARAMETER;
  if (counted) return EFI_UNSUPPORTED;  // deprecated: no firmware takes it any more
  const auto *bytes = static_cast<const uint8_t *>(data);
  if (timed ? !SoundTimeBased(data_size, bytes) : !SoundEnhanced(data_size, bytes)) return EFI_SECURITY_VIOLATION;
  return EFI_UNSUPPORTED;  // no keys to check the signature against
}

}  // namespace host::runtime
