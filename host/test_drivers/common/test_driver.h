// What the test drivers share: their private bus protocols, the two languages every one of
// them names itself in, child device paths, and the diagnostics and configuration
// behaviour the shell's driver-model commands drive.
#pragma once
#include "efi/protocol/device_path.h"
#include "efi/protocol/driver_configuration.h"
#include "efi/protocol/driver_diagnostics.h"
#include "efi/system_table.h"

// The host bridge controller the bus driver creates at load time.
#define TEST_HOST_BRIDGE_PROTOCOL_GUID \
  EFI_GUID_INIT(0x3b1c6f20, 0x8d4a, 0x4e61, 0x9a, 0x52, 0x17, 0x6e, 0x2f, 0x41, 0xc0, 0x01)
struct TEST_HOST_BRIDGE_PROTOCOL {
  UINT32 Segment;
  UINT32 DeviceCount;
};

// One function behind the bridge, on each child the bus driver creates.
#define TEST_PCI_DEVICE_PROTOCOL_GUID \
  EFI_GUID_INIT(0x3b1c6f20, 0x8d4a, 0x4e61, 0x9a, 0x52, 0x17, 0x6e, 0x2f, 0x41, 0xc0, 0x02)
struct TEST_PCI_DEVICE_PROTOCOL {
  UINT16 VendorId;
  UINT16 DeviceId;
  UINT8 BaseClass;
  UINT8 SubClass;
  UINT8 Device;
  UINT8 Function;
};
constexpr UINT8 TestClassStorage = 0x01;
constexpr UINT8 TestClassNetwork = 0x02;
constexpr UINT8 TestClassCommunication = 0x07;

// The two looped controllers of the cycle driver.
#define TEST_LOOP_PROTOCOL_GUID \
  EFI_GUID_INIT(0x3b1c6f20, 0x8d4a, 0x4e61, 0x9a, 0x52, 0x17, 0x6e, 0x2f, 0x41, 0xc0, 0x03)
struct TEST_LOOP_PROTOCOL {
  EFI_HANDLE Partner;
};

// The languages of every test driver: English and French, in the ISO 639-2 form of the
// version 1 protocols and the RFC 4646 form of the version 2 ones.
inline constexpr const CHAR8 *TestIsoLanguages = "engfra";
inline constexpr const CHAR8 *TestRfcLanguages = "en-US;fr-FR";
// 0 English, 1 French, -1 a language the driver does not have (or none).
int TestLanguageIndex(const CHAR8 *Language, BOOLEAN Iso639);

// Parent's device path with one node appended; null without memory.
EFI_DEVICE_PATH_PROTOCOL *TestChildPath(EFI_HANDLE Parent, const EFI_DEVICE_PATH_PROTOCOL *Node);

// RunDiagnostics of every test driver: standard and extended pass, manufacturing fails
// with EFI_DEVICE_ERROR when FailManufacturing; the result text goes into *Buffer (pool,
// the caller's) in the language asked for. EFI_UNSUPPORTED for an unknown language,
// EFI_INVALID_PARAMETER for a missing output or a type out of range.
EFI_STATUS TestRunDiagnostics(EFI_DRIVER_DIAGNOSTIC_TYPE Type, const CHAR8 *Language, BOOLEAN Iso639,
                              BOOLEAN FailManufacturing, EFI_GUID **ErrorType, UINTN *BufferSize, CHAR16 **Buffer);

// SetOptions of every test driver: shows a small menu on the console and takes the action
// the user asks for with one key ('0' none, '1' stop, '2' restart controller, '3' restart
// platform; Escape leaves the options unset with EFI_ABORTED).
EFI_STATUS TestSetOptions(const CHAR8 *Language, BOOLEAN Iso639, EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED *Action);
// ForceDefaults: the standard default types 0-3 ask for actions 0-3 in turn (safe: none,
// manufacturing: stop, custom: restart controller, performance: restart platform); any
// other type is EFI_UNSUPPORTED.
EFI_STATUS TestForceDefaults(UINT32 DefaultType, EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED *Action);
