// The dump routines of the protocol-name rows (ProtocolDumpRoutine), and the text
// builder they share.
#pragma once
#include "base/guards.h"
#include "shell/protocol_names.h"

CHAR16 *DumpLoadedImage(EFI_HANDLE Handle, BOOLEAN Verbose);
CHAR16 *DumpDevicePath(EFI_HANDLE Handle, BOOLEAN Verbose);
CHAR16 *DumpLoadedImageDevicePath(EFI_HANDLE Handle, BOOLEAN Verbose);
CHAR16 *DumpBusSpecificDriverOverride(EFI_HANDLE Handle, BOOLEAN Verbose);
CHAR16 *DumpSupportedEfiSpecVersion(EFI_HANDLE Handle, BOOLEAN Verbose);
CHAR16 *DumpSimpleTextOut(EFI_HANDLE Handle, BOOLEAN Verbose);
CHAR16 *DumpGraphicsOutput(EFI_HANDLE Handle, BOOLEAN Verbose);
CHAR16 *DumpEdidDiscovered(EFI_HANDLE Handle, BOOLEAN Verbose);
CHAR16 *DumpEdidActive(EFI_HANDLE Handle, BOOLEAN Verbose);
CHAR16 *DumpBlockIo(EFI_HANDLE Handle, BOOLEAN Verbose);
CHAR16 *DumpPciRootBridgeIo(EFI_HANDLE Handle, BOOLEAN Verbose);
CHAR16 *DumpPciIo(EFI_HANDLE Handle, BOOLEAN Verbose);
CHAR16 *DumpUsbIo(EFI_HANDLE Handle, BOOLEAN Verbose);
CHAR16 *DumpDebugSupport(EFI_HANDLE Handle, BOOLEAN Verbose);
CHAR16 *DumpFirmwareManagement(EFI_HANDLE Handle, BOOLEAN Verbose);
CHAR16 *DumpAdapterInformation(EFI_HANDLE Handle, BOOLEAN Verbose);
CHAR16 *DumpPartitionInfo(EFI_HANDLE Handle, BOOLEAN Verbose);

// The handle-information strings the dumps print.
namespace DumpToken {
constexpr UINT16 TextOutAddress = 111;
constexpr UINT16 TextOutMode = 112;
constexpr UINT16 BlockIoMedia = 301;
constexpr UINT16 DebugIsa = 302;
constexpr UINT16 DebugIsaUnknown = 303;
constexpr UINT16 RootBridgeParent = 304;
constexpr UINT16 RootBridgeSegment = 305;
constexpr UINT16 RootBridgeAttributes = 306;
constexpr UINT16 RootBridgeSupports = 307;
constexpr UINT16 ResourceBus = 308;
constexpr UINT16 ResourceMemory = 309;
constexpr UINT16 ResourceIo = 310;
constexpr UINT16 ResourceHeading = 311;
constexpr UINT16 PciIoLocation = 312;
constexpr UINT16 UsbInterface = 313;
constexpr UINT16 ImageName = 314;
constexpr UINT16 ImageFields = 315;
constexpr UINT16 GraphicsMode = 316;
constexpr UINT16 GraphicsResolutionList = 317;
constexpr UINT16 GraphicsResolution = 318;
constexpr UINT16 OverrideDriver = 319;
constexpr UINT16 EdidDiscoveredSize = 320;
constexpr UINT16 EdidDiscoveredData = 321;
constexpr UINT16 EdidActiveSize = 322;
constexpr UINT16 EdidActiveData = 323;
constexpr UINT16 AdapterTypesFailed = 324;
constexpr UINT16 AdapterTypesHeading = 325;
constexpr UINT16 AdapterType = 326;
constexpr UINT16 AdapterTypeName = 327;
constexpr UINT16 AdapterInfoFailed = 328;
constexpr UINT16 AdapterMediaState = 329;
constexpr UINT16 AdapterNetworkBoot = 330;
constexpr UINT16 AdapterSanMac = 331;
constexpr UINT16 AdapterUndiIpv6 = 332;
constexpr UINT16 AdapterUnknownType = 333;
constexpr UINT16 FirmwareImageIdNotUnique = 334;
constexpr UINT16 FirmwareInfoSize = 335;
constexpr UINT16 FirmwareDescriptorVersion = 336;
constexpr UINT16 FirmwareDescriptorCount = 337;
constexpr UINT16 FirmwareDescriptorSize = 338;
constexpr UINT16 FirmwarePackageVersion = 339;
constexpr UINT16 FirmwarePackageVersionName = 340;
constexpr UINT16 FirmwareImageV3 = 341;
constexpr UINT16 FirmwareImageV1 = 342;
constexpr UINT16 FirmwareImageV2 = 343;
constexpr UINT16 PartitionOther = 344;
constexpr UINT16 PartitionMbr = 345;
constexpr UINT16 PartitionGpt = 346;
constexpr UINT16 SystemPartitionYes = 347;
constexpr UINT16 SystemPartitionNo = 348;
}  // namespace DumpToken

// A dump text built piece by piece. Any missing string or failed allocation spoils the
// whole text: Take() then gives null.
class DumpText {
 public:
  // Appends the handle-information string Token formatted with the arguments.
  DumpText &String(UINT32 Token, ...);
  // Appends Format formatted with the arguments.
  DumpText &Format(const CHAR16 *Format, ...);
  // Appends Count bytes of Data as hexadecimal dump lines, offsets from 0.
  DumpText &HexDump(UINTN Indent, UINTN Count, const UINT8 *Data);
  bool Failed() const { return failed_; }
  // The text (the caller frees it), or null when anything failed or nothing was added.
  CHAR16 *Take();

 private:
  PoolPtr<CHAR16> text_;
  bool failed_ = false;
};

// Opens Protocol on Handle for reading (GET_PROTOCOL, the shell as agent); null when the
// handle does not carry it.
VOID *OpenForDump(EFI_HANDLE Handle, const EFI_GUID &Protocol);
template <typename Interface>
Interface *OpenForDump(EFI_HANDLE Handle, const EFI_GUID &Protocol) {
  return static_cast<Interface *>(OpenForDump(Handle, Protocol));
}

// A pool copy of Text; the terse dumps that are a fixed word.
CHAR16 *CopyDumpWord(const CHAR16 *Text);
