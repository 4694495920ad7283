/*
 * Names an error status from a table indexed by its code without the error bit, and writes a
 * status the table cannot name as hex.
 */
#include <cstdio>

#include "host/machine.h"

namespace host {

std::string StatusText(EFI_STATUS status) {
  static const char *const kErrors[] = {
      nullptr,                 "EFI_LOAD_ERROR",      "EFI_INVALID_PARAMETER", "EFI_UNSUPPORTED",
      "EFI_BAD_BUFFER_SIZE",   "EFI_BUFFER_TOO_SMALL", "EFI_NOT_READY",        "EFI_DEVICE_ERROR",
      "EFI_WRITE_PROTECTED",   "EFI_OUT_OF_RESOURCES", "EFI_VOLUME_CORRUPTED", "EFI_VOLUME_FULL",
      "EFI_NO_MEDIA",          "EFI_MEDIA_CHANGED",   "EFI_NOT_FOUND",         "EFI_ACCESS_DENIED",
      "EFI_NO_RESPONSE",       "EFI_NO_MAPPING",      "EFI_TIMEOUT",           "EFI_NOT_STARTED",
      "EFI_ALREADY_STARTED",   "EFI_ABORTED",         "EFI_ICMP_ERROR",        "EFI_TFTP_ERROR",
      "EFI_PROTOCOL_ERROR",    "EFI_INCOMPATIBLE_VERSION", "EFI_SECURITY_VIOLATION", "EFI_CRC_ERROR",
      "EFI_END_OF_MEDIA",
  };
  if (status == EFI_SUCCESS) return "EFI_SUCCESS";
  if (EFI_ERROR(status)) {
    EFI_STATUS code = status & ~EFI_ERROR_BIT;
    // Slot 0 is null, so a bare error bit falls through to hex, as do codes past 28; code 14 gives
    // EFI_NOT_FOUND.
    if (code < sizeof kErrors / sizeof kErrors[0] && kErrors[code] != nullptr) return kErrors[code];
  }
  char text[24];
  // At most "0x", 16 digits and the terminator, 19 of the 24 bytes.
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(status));
  return text;
}

}  // namespace host
