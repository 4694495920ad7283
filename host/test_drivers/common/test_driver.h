// What the test drivers share: their private bus protocols, the two languages every one of
// them names itself in, child device paths, and the diagnostics and configuration
// behaviour the shell's driver-model commands drive.
#pragma once
#include "efi/protocol/component_name.h"
#include "efi/protocol/component_name2.h"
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

// The text of Texts (English, French) in Language, as GetDriverName answers:
// EFI_INVALID_PARAMETER for a missing argument, EFI_UNSUPPORTED for another language.
EFI_STATUS TestPickName(const CHAR16 *const *Texts, const CHAR8 *Language, BOOLEAN Iso639, CHAR16 **Name);

// Component Name and Component Name 2 of a test driver: its own name in DriverTexts, and
// ControllerTexts(Controller, Child) giving the names of a controller (or child) it runs,
// or null for one it does not.
template <const CHAR16 *const (&DriverTexts)[2], const CHAR16 *const *(*ControllerTexts)(EFI_HANDLE, EFI_HANDLE)>
struct TestComponentNames {
  static EFI_STATUS ControllerName(EFI_HANDLE Controller, EFI_HANDLE Child, const CHAR8 *Language, BOOLEAN Iso639,
                                   CHAR16 **Name) {
    if (Controller == nullptr || Language == nullptr || Name == nullptr) return EFI_INVALID_PARAMETER;
    const CHAR16 *const *texts = ControllerTexts(Controller, Child);
    return texts != nullptr ? TestPickName(texts, Language, Iso639, Name) : EFI_UNSUPPORTED;
  }
  static EFI_STATUS EFIAPI DriverName1(EFI_COMPONENT_NAME_PROTOCOL *, const CHAR8 *Language, CHAR16 **Name) {
    return TestPickName(DriverTexts, Language, TRUE, Name);
  }
  static EFI_STATUS EFIAPI ControllerName1(EFI_COMPONENT_NAME_PROTOCOL *, EFI_HANDLE Controller, EFI_HANDLE Child,
                                           const CHAR8 *Language, CHAR16 **Name) {
    return ControllerName(Controller, Child, Language, TRUE, Name);
  }
  static EFI_STATUS EFIAPI DriverName2(EFI_COMPONENT_NAME2_PROTOCOL *, const CHAR8 *Language, CHAR16 **Name) {
    return TestPickName(DriverTexts, Language, FALSE, Name);
  }
  static EFI_STATUS EFIAPI ControllerName2(EFI_COMPONENT_NAME2_PROTOCOL *, EFI_HANDLE Controller, EFI_HANDLE Child,
                                           const CHAR8 *Language, CHAR16 **Name) {
    return ControllerName(Controller, Child, Language, FALSE, Name);
  }
  static inline EFI_COMPONENT_NAME_PROTOCOL V1 = {DriverName1, ControllerName1, const_cast<CHAR8 *>(TestIsoLanguages)};
  static inline EFI_COMPONENT_NAME2_PROTOCOL V2 = {DriverName2, ControllerName2, const_cast<CHAR8 *>(TestRfcLanguages)};
};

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
