// The Adapter Information dump: each information type the adapter offers and its block.
#include "base/memory.h"
#include "efi/protocol/adapter_information.h"
#include "protocol_dumps.h"

namespace {

// Builds the text for an adapter's information blocks. The terse form is a single word; the
// verbose form asks the adapter for its list of type GUIDs, then fetches and prints one block per
// type. A type's GUID selects both its printed name and the record layout its block is read as. A
// block that cannot be fetched costs only its own line, while a failed append to the text ends the
// loop.
bool SameGuid(const EFI_GUID &First, const EFI_GUID &Second) {
  return CompareMem(&First, &Second, sizeof(EFI_GUID)) == 0;
}

// Compares against the four known GUIDs in turn; any other type still gets a printable name, so
// the caller need not test for null.
const CHAR16 *InformationTypeName(const EFI_GUID &Type) {
  if (SameGuid(Type, gEfiAdapterInfoMediaStateGuid)) return u"EFI_ADAPTER_INFO_MEDIA_STATE_GUID";
  if (SameGuid(Type, gEfiAdapterInfoNetworkBootGuid)) return u"EFI_ADAPTER_INFO_NETWORK_BOOT_GUID";
  if (SameGuid(Type, gEfiAdapterInfoSanMacAddressGuid)) return u"EFI_ADAPTER_INFO_SAN_MAC_ADDRESS_GUID";
  if (SameGuid(Type, gEfiAdapterInfoUndiIpv6SupportGuid)) return u"EFI_ADAPTER_INFO_UNDI_IPV6_SUPPORT_GUID";
  return u"UnknownInfoType";
}

// Copies the block into Record when it is large enough to hold one.
template <typename Record>
bool ReadBlock(const VOID *Block, UINTN Size, Record *Out) {
  // A longer block is accepted and its tail ignored; a shorter one is refused before a byte is
  // copied.
  if (Block == nullptr || Size < sizeof(Record)) return false;
  CopyMem(Out, Block, sizeof(Record));
  return true;
}

// A known type whose block is missing or too short adds no line, because the local record is
// uninitialised until ReadBlock succeeds. The GUID tests must cover the same types as
// InformationTypeName, or a type would be named and then reported as unknown.
VOID AppendInformation(DumpText &Text, const EFI_GUID &Type, const VOID *Block, UINTN Size) {
  if (SameGuid(Type, gEfiAdapterInfoMediaStateGuid)) {
    EFI_ADAPTER_INFO_MEDIA_STATE state;
    if (ReadBlock(Block, Size, &state))
      Text.String(DumpToken::AdapterMediaState, static_cast<UINT32>(state.MediaState), state.MediaState);
  } else if (SameGuid(Type, gEfiAdapterInfoNetworkBootGuid)) {
    EFI_ADAPTER_INFO_NETWORK_BOOT boot;
    if (ReadBlock(Block, Size, &boot))
      Text.String(DumpToken::AdapterNetworkBoot, static_cast<UINT32>(boot.iScsiIpv4BootCapablity),
                  static_cast<UINT32>(boot.iScsiIpv6BootCapablity), static_cast<UINT32>(boot.FCoeBootCapablity),
                  static_cast<UINT32>(boot.OffloadCapability), static_cast<UINT32>(boot.iScsiMpioCapability),
                  static_cast<UINT32>(boot.iScsiIpv4Boot), static_cast<UINT32>(boot.iScsiIpv6Boot),
                  static_cast<UINT32>(boot.FCoeBoot));
  } else if (SameGuid(Type, gEfiAdapterInfoSanMacAddressGuid)) {
    EFI_ADAPTER_INFO_SAN_MAC_ADDRESS san;
    if (ReadBlock(Block, Size, &san)) {
      // Just the first six bytes of the address field are shown, the length of an Ethernet MAC
      // address.
      const UINT8 *mac = san.SanMacAddress.Addr;
      Text.String(DumpToken::AdapterSanMac, static_cast<UINT32>(mac[0]), static_cast<UINT32>(mac[1]),
                  static_cast<UINT32>(mac[2]), static_cast<UINT32>(mac[3]), static_cast<UINT32>(mac[4]),
                  static_cast<UINT32>(mac[5]));
    }
  } else if (SameGuid(Type, gEfiAdapterInfoUndiIpv6SupportGuid)) {
    EFI_ADAPTER_INFO_UNDI_IPV6_SUPPORT undi;
    if (ReadBlock(Block, Size, &undi)) Text.String(DumpToken::AdapterUndiIpv6, static_cast<UINT32>(undi.Ipv6Support));
  } else {
    Text.String(DumpToken::AdapterUnknownType, &Type);
  }
}

}  // namespace

CHAR16 *DumpAdapterInformation(EFI_HANDLE Handle, BOOLEAN Verbose) {
  auto *adapter = OpenForDump<EFI_ADAPTER_INFORMATION_PROTOCOL>(Handle, gEfiAdapterInformationProtocolGuid);
  if (adapter == nullptr) return nullptr;
  if (!Verbose) return CopyDumpWord(u"AdapterInfo");

  // The protocol allocates the array, and this owner frees it on each way out.
  PoolPtr<EFI_GUID> types;
  UINTN type_count = 0;
  EFI_STATUS status = adapter->GetSupportedTypes(adapter, types.Receive(), &type_count);
  if (EFI_ERROR(status)) return DumpText().String(DumpToken::AdapterTypesFailed, status).Take();

  DumpText text;
  text.String(DumpToken::AdapterTypesHeading);
  // Testing types as well as the count covers an adapter that reports success with no array.
  for (UINTN i = 0; i < type_count && types && !text.Failed(); ++i) {
    const EFI_GUID &type = types[i];
    // Numbering starts at 1 for the reader, so index 0 prints as 1.
    text.String(DumpToken::AdapterType, static_cast<UINT32>(i + 1), &type)
        .String(DumpToken::AdapterTypeName, InformationTypeName(type));
    // Declared inside the loop so that each block is freed before the next is fetched, also after
    // continue.
    PoolPtr<VOID> block;
    UINTN size = 0;
    status = adapter->GetInformation(adapter, &type, block.Receive(), &size);
    if (EFI_ERROR(status)) {
      text.String(DumpToken::AdapterInfoFailed, status);
      continue;
    }
    AppendInformation(text, type, block.Get(), size);
  }
  return text.Take();
}
