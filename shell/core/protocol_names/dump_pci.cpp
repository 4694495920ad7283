// The PCI dumps: a root bridge with its apertures, and a function's location and
// configuration header.
#include "base/memory.h"
#include "efi/acpi_address_space.h"
#include "efi/protocol/pci_io.h"
#include "efi/protocol/pci_root_bridge_io.h"
#include "protocol_dumps.h"

namespace {

// Bytes of configuration space the PCI I/O dump shows.
constexpr UINTN ConfigurationHeaderBytes = 64;
// A root bridge reports a handful of apertures; more means the list is damaged.
constexpr UINTN MaxApertures = 64;

// Walks a packed list of ACPI address-space descriptors that carries no count. It ends at the
// first byte that is not such a descriptor's tag, normally the end tag, or after MaxApertures
// entries.
VOID AppendApertures(DumpText &Text, const UINT8 *Resources) {
  Text.String(DumpToken::ResourceHeading);
  const UINT8 *walker = Resources;
  for (UINTN count = 0; count < MaxApertures && *walker == ACPI_ADDRESS_SPACE_DESCRIPTOR; ++count) {
    EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR descriptor;
    // Copied out because descriptors in the packed list may start at any address.
    CopyMem(&descriptor, walker, sizeof(descriptor));
    // Len leaves out the three bytes of tag and length, so a 46-byte descriptor reports 43. A
    // smaller value ends the list, which also stops a zero Len from moving the walk by just three
    // bytes.
    if (descriptor.Len < sizeof(descriptor) - 3) return;
    // Zero stands for a resource type without a label; its row is printed without one.
    UINT16 kind = 0;
    switch (descriptor.ResType) {
      case ACPI_ADDRESS_SPACE_TYPE_BUS:
        kind = DumpToken::ResourceBus;
        break;
      case ACPI_ADDRESS_SPACE_TYPE_MEM:
        kind = DumpToken::ResourceMemory;
        break;
      case ACPI_ADDRESS_SPACE_TYPE_IO:
        kind = DumpToken::ResourceIo;
        break;
    }
    Text.Format(u"\r\n");
    if (kind != 0) Text.String(kind);
    // The doubled percent signs survive this formatting as %H and %N, the shell's codes for
    // highlighted and normal text, to be acted on when the dump is printed.
    Text.Format(u"%%H%02x    %016lx  %016lx  %02x%%N", static_cast<UINT32>(descriptor.SpecificFlag),
                descriptor.AddrRangeMin, descriptor.AddrRangeMax,
                static_cast<UINT32>(descriptor.AddrSpaceGranularity));
    // Steps over the descriptor's stated length rather than the structure's size, so a longer
    // descriptor is skipped whole.
    walker += 3 + descriptor.Len;
  }
}

}  // namespace

CHAR16 *DumpPciRootBridgeIo(EFI_HANDLE Handle, BOOLEAN Verbose) {
  auto *bridge = OpenForDump<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL>(Handle, gEfiPciRootBridgeIoProtocolGuid);
  if (bridge == nullptr) return nullptr;
  if (!Verbose) return CopyDumpWord(u"PciRootBridgeIo");
  // Both start at zero because the status of GetAttributes is not checked.
  UINT64 supports = 0;
  UINT64 attributes = 0;
  bridge->GetAttributes(bridge, &supports, &attributes);
  DumpText text;
  text.String(DumpToken::RootBridgeParent, static_cast<UINT64>(reinterpret_cast<UINTN>(bridge->ParentHandle)))
      .String(DumpToken::RootBridgeSegment, bridge->SegmentNumber)
      .String(DumpToken::RootBridgeAttributes, attributes)
      .String(DumpToken::RootBridgeSupports, supports);
  VOID *resources = nullptr;
  if (!EFI_ERROR(bridge->Configuration(bridge, &resources)) && resources != nullptr)
    AppendApertures(text, static_cast<const UINT8 *>(resources));
  return text.Take();
}

CHAR16 *DumpPciIo(EFI_HANDLE Handle, BOOLEAN Verbose) {
  if (!Verbose) return nullptr;
  auto *pci = OpenForDump<EFI_PCI_IO_PROTOCOL>(Handle, gEfiPciIoProtocolGuid);
  if (pci == nullptr) return nullptr;
  UINTN segment = 0;
  UINTN bus = 0;
  UINTN device = 0;
  UINTN function = 0;
  pci->GetLocation(pci, &segment, &bus, &device, &function);
  // A failed read shows zeros rather than whatever the buffer held.
  UINT8 header[ConfigurationHeaderBytes] = {};
  // The count is in units of the access width; with byte accesses it equals the buffer's size.
  pci->Pci.Read(pci, EfiPciIoWidthUint8, 0, sizeof(header), header);
  // Configuration space is little-endian: bytes 0x34, 0x12 give 0x1234. Putting the value together
  // from bytes works in any host byte order.
  UINT16 vendor = static_cast<UINT16>(header[0] | (header[1] << 8));
  UINT16 device_id = static_cast<UINT16>(header[2] | (header[3] << 8));
  DumpText text;
  // Offsets 0x0B, 0x0A and 0x09 are the base class, subclass and programming interface, printed
  // from general to specific.
  text.String(DumpToken::PciIoLocation, static_cast<UINT32>(segment), static_cast<UINT32>(bus),
              static_cast<UINT32>(device), static_cast<UINT32>(function), pci->RomSize,
              static_cast<UINT64>(reinterpret_cast<UINTN>(pci->RomImage)), static_cast<UINT32>(vendor),
              static_cast<UINT32>(device_id), static_cast<UINT32>(header[0x0B]), static_cast<UINT32>(header[0x0A]),
              static_cast<UINT32>(header[0x09]));
  for (UINTN i = 0; i < sizeof(header); ++i) {
    // A new line before every sixteenth byte gives four rows for the 64 bytes.
    if (i % 16 == 0) text.Format(u"\r\n       ");
    text.Format(u"%02x", static_cast<UINT32>(header[i]));
  }
  return text.Take();
}
