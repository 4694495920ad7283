// The global variable GUID and the load-option attributes.
#pragma once
#include "efi/types.h"

#define EFI_GLOBAL_VARIABLE EFI_GUID_INIT(0x8be4df61, 0x93ca, 0x11d2, 0xaa, 0x0d, 0x00, 0xe0, 0x98, 0x03, 0x2b, 0x8c)
inline constexpr EFI_GUID gEfiGlobalVariableGuid = EFI_GLOBAL_VARIABLE;

// A load option ("Boot####", "Driver####", ...) is a packed, variable-length record:
//   UINT32 Attributes; UINT16 FilePathListLength; CHAR16 Description[] (NUL-terminated);
//   EFI_DEVICE_PATH_PROTOCOL FilePathList[] (FilePathListLength bytes); UINT8 OptionalData[].
#define LOAD_OPTION_ACTIVE 0x00000001U
#define LOAD_OPTION_FORCE_RECONNECT 0x00000002U
#define LOAD_OPTION_HIDDEN 0x00000008U
#define LOAD_OPTION_CATEGORY 0x00001F00U
#define LOAD_OPTION_CATEGORY_BOOT 0x00000000U
#define LOAD_OPTION_CATEGORY_APP 0x00000100U
