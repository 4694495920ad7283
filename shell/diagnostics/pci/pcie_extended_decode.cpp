// pci -i: the PCI Express extended capabilities, each decoded (or the one "-ec" names) and
// dumped.
#include "debug_command.h"
#include "pci/pcie_decode.h"
#include "shell/client_library.h"

namespace {

// The last offset at which a four-byte header still fits in the 0x1000 bytes of the space.
constexpr UINTN LastHeaderOffset = 0xFFC;

// A capability as the walk found it: where it is and its header.
struct ExtendedCapability {
  // Held by reference, so this object must not outlive the view; the walk makes a new one for each
  // capability it decodes.
  const PciConfigView &View;
  // An offset from the start of configuration space, while the reading methods take offsets from
  // the start of the capability.
  UINTN At;
  // Offset of the ordinary PCI Express capability, needed by SecondaryPcie for the link width.
  UINT8 PcieCapability;
  UINT32 R32(UINTN Offset) const { return View.Read32(At + Offset); }
  UINT32 R16(UINTN Offset) const { return View.Read16(At + Offset); }
  UINT32 R8(UINTN Offset) const { return View.Read8(At + Offset); }
  UINT64 R64(UINTN Offset) const { return View.Read64(At + Offset); }
  // The bytes from Offset of the capability, cut at the end of the space.
  VOID Dump(UINTN Indent, UINTN Offset, UINTN Length) const {
    // The walk accepts no offset below 0x100, which is what ExtendedAt requires of from.
    UINTN from = At + Offset;
    // A length of 72 at 0xFF0 is cut to 16 bytes. Lengths often come from the device, so they are
    // cut here once and the decoders need no check of their own.
    UINTN length = PciConfigView::Clamp(from, Length);
    if (length != 0) PrintHexDump(Indent, from, length, View.ExtendedAt(from));
  }
};

UINTN AdvancedErrorReporting(const ExtendedCapability &C) {
  // The order of the values must follow the placeholders of the token's text; note that 0x36 goes
  // before 0x34.
  DebugKit::Print(DebugToken::PcieAer, C.R32(0x04), C.R32(0x08), C.R32(0x0C), C.R32(0x10), C.R32(0x14), C.R32(0x18),
                  C.R32(0x1C), C.R32(0x20), C.R32(0x24), C.R32(0x28), C.R32(0x2C), C.R32(0x30), C.R16(0x36),
                  C.R16(0x34), C.R32(0x38), C.R32(0x3C), C.R32(0x40), C.R32(0x44));
  // The last register printed starts at 0x44 and has four bytes, so the structure ends at 0x48 =
  // 72.
  return 72;
}

UINTN VirtualChannel(const ExtendedCapability &C) {
  UINT32 capability1 = C.R32(0x04), capability2 = C.R32(0x08);
  UINT32 extendedCount = capability1 & 0x7;
  DebugKit::Print(DebugToken::PcieVirtualChannel, extendedCount, capability1, capability2, capability2 >> 24,
                  C.R16(0x0C), C.R16(0x0E));
  for (UINT32 i = 0; i < extendedCount; ++i) {
    // Items are 12 bytes apart from 0x10, so item 1 starts at 0x1C.
    UINTN item = 0x10 + 12 * static_cast<UINTN>(i);
    UINT32 resource = C.R32(item);
    // The status is the upper half of the item's third dword, hence item + 10.
    DebugKit::Print(DebugToken::PcieVirtualChannelItem, i, resource, resource >> 24, C.R32(item + 4),
                    C.R16(item + 10));
  }
  return 28 + 12 * static_cast<UINTN>(extendedCount);
}

UINTN SerialNumber(const ExtendedCapability &C) {
  DebugKit::Print(DebugToken::PcieSerialNumber, C.R64(0x04));
  return 12;
}

UINTN PowerBudgeting(const ExtendedCapability &C) {
  DebugKit::Print(DebugToken::PciePowerBudgeting, C.R8(0x04), C.R32(0x08), C.R8(0x0C));
  return 16;
}

UINTN LinkDeclaration(const ExtendedCapability &C) {
  UINT32 description = C.R32(0x04);
  UINT32 entries = (description >> 8) & 0xFF;
  DebugKit::Print(DebugToken::PcieLinkDeclaration, description);
  for (UINT32 i = 0; i < entries; ++i)
    DebugKit::Print(DebugToken::PcieLinkEntry, i, C.R32(0x0C + 4 * static_cast<UINTN>(i)));
  return 4 * (static_cast<UINTN>(entries) + 3);
}

UINTN RootComplexLink(const ExtendedCapability &C) {
  DebugKit::Print(DebugToken::PcieRootComplexLink, C.R32(0x04), C.R16(0x08), C.R16(0x0A));
  return 12;
}

UINTN EventCollector(const ExtendedCapability &C) {
  DebugKit::Print(DebugToken::PcieEventCollector, C.R32(0x04));
  return 8;
}

UINTN Rcrb(const ExtendedCapability &C) {
  DebugKit::Print(DebugToken::PcieRcrb, C.R16(0x04), C.R16(0x06), C.R32(0x08), C.R32(0x0C));
  return 20;
}

UINTN VendorSpecific(const ExtendedCapability &C) {
  UINT32 header = C.R32(0x04);
  DebugKit::Print(DebugToken::PcieVendorSpecific, header);
  // This capability states its own length in bits 31:20, header included: 0x01810001 gives 0x18 =
  // 24 bytes. A length of 0 gives no dump.
  return header >> 20;
}

UINTN AccessControlServices(const ExtendedCapability &C) {
  UINT32 capability = C.R16(0x04);
  DebugKit::Print(DebugToken::PcieAcs, capability, C.R16(0x06));
  // Bit 5 tells whether there is an egress control vector; without it the structure ends after the
  // two 16-bit registers, at 8 bytes.
  if ((capability & 0x20) == 0) return 8;
  for (UINT32 i = 0; i < 32; ++i) DebugKit::Print(DebugToken::PcieAcsEgressByte, i, C.R8(0x08 + i));
  // The 8 bytes before the vector and its 32 bytes.
  return 40;
}

UINTN AlternativeRoutingId(const ExtendedCapability &C) {
  DebugKit::Print(DebugToken::PcieAri, C.R16(0x04), C.R16(0x06));
  return 8;
}

UINTN Multicast(const ExtendedCapability &C) {
  DebugKit::Print(DebugToken::PcieMulticast, C.R16(0x04), C.R16(0x06), C.R64(0x08), C.R64(0x10), C.R64(0x18),
                  C.R64(0x20), C.R64(0x28));
  return 48;
}

UINTN ResizableBar(const ExtendedCapability &C) {
  // The count is in bits 7:5 of the first control register, at 0x08. The pairs of capability and
  // control are 8 bytes apart, so the second pair is at 0x0C and 0x10.
  UINT32 count = (C.R32(0x08) >> 5) & 0x7;
  for (UINT32 i = 0; i < count; ++i)
    DebugKit::Print(DebugToken::PcieResizableBar, i, C.R32(0x04 + 8 * static_cast<UINTN>(i)),
                    C.R16(0x08 + 8 * static_cast<UINTN>(i)));
  return 8 * static_cast<UINTN>(count);
}

UINTN DynamicPowerAllocation(const ExtendedCapability &C) {
  UINT32 capability = C.R32(0x04);
  UINT32 substates = capability & 0xF;
  DebugKit::Print(DebugToken::PcieDpa, capability, C.R32(0x08), C.R16(0x0C), C.R16(0x0E));
  // The field holds the highest substate number, not a count, so the end is included: 3 prints
  // entries 0 to 3.
  for (UINT32 i = 0; i <= substates; ++i) DebugKit::Print(DebugToken::PcieDpaAllocation, i, C.R8(0x10 + i));
  return 16 + static_cast<UINTN>(substates);
}

UINTN TlpProcessingHints(const ExtendedCapability &C) {
  UINT32 capability = C.R32(0x04);
  UINTN entries = (capability >> 16) & 0x7FF;
  DebugKit::Print(DebugToken::PcieTph, capability, C.R32(0x08));
  // Shows the table by itself, indented further; DecodeOne then dumps it again as part of the
  // whole capability.
  C.Dump(8, 0x0C, 2 * entries);
  return 12 + 2 * entries;
}

UINTN LatencyToleranceReporting(const ExtendedCapability &C) {
  DebugKit::Print(DebugToken::PcieLtr, C.R16(0x04), C.R16(0x06));
  return 8;
}

UINTN SecondaryPcie(const ExtendedCapability &C) {
  DebugKit::Print(DebugToken::PcieSecondary, C.R32(0x04), C.R32(0x08));
  // The lane count is not in this capability but in bits 9:4 of the link capabilities register, at
  // 0x0C of the PCI Express capability. Two bytes per lane make 32 bytes for x16 and a length of
  // 44.
  UINTN lanes = (C.View.Read32(C.PcieCapability + 0x0CU) >> 4) & 0x3F;
  C.Dump(8, 0x0C, 2 * lanes);
  return 12 + 2 * lanes;
}

// Pairs an ID with its decoder. The returned length counts from the capability's header, because
// DecodeOne dumps from offset 0.
struct ExtendedDecoder {
  UINT16 Id;
  UINTN (*Decode)(const ExtendedCapability &Capability);  // prints, and gives the dump's length
};

// Searched by ID, so the order is free. IDs 0x0002 and 0x0008 share one decoder because their
// layout is the same.
constexpr ExtendedDecoder Decoders[] = {
    {0x0001, AdvancedErrorReporting}, {0x0002, VirtualChannel},         {0x0003, SerialNumber},
    {0x0004, PowerBudgeting},         {0x0005, LinkDeclaration},        {0x0006, RootComplexLink},
    {0x0007, EventCollector},         {0x0008, VirtualChannel},         {0x000A, Rcrb},
    {0x000B, VendorSpecific},         {0x000D, AccessControlServices},  {0x000E, AlternativeRoutingId},
    {0x0012, Multicast},              {0x0015, ResizableBar},           {0x0016, DynamicPowerAllocation},
    {0x0017, TlpProcessingHints},     {0x0018, LatencyToleranceReporting}, {0x0019, SecondaryPcie},
};

VOID DecodeOne(const ExtendedCapability &Capability, UINT16 Id) {
  for (const ExtendedDecoder &decoder : Decoders) {
    if (decoder.Id != Id) continue;
    // Decoding runs first, both to put the fields above the hex dump and to learn how long the
    // dump is.
    UINTN length = decoder.Decode(Capability);
    Capability.Dump(4, 0, length);
    return;
  }
  // Without a decoder the length is unknown, so nothing is dumped; the walk still goes on to the
  // next capability.
  PrintFormatAt(AtCursor, AtCursor, u"Unknown PCIe extended capability ID (%04xh).  No interpretation available.\r\n",
                static_cast<UINT32>(Id));
}

}  // namespace

VOID PrintPcieExtendedCapabilities(const PciConfigView &View, UINT8 Capability, const PcieDecodeChoice &Choice) {
  // One bit per 32-bit slot of the extended space: a header seen twice ends the walk.
  UINT8 seen[PciExtendedSpaceSize / 4 / 8] = {};
  UINTN at = PciExtendedSpaceStart;
  for (;;) {
    // Must come before the slot is worked out: a lower offset would wrap the subtraction and a
    // higher one would index past the 120 bytes of seen.
    if (at < PciExtendedSpaceStart || at > LastHeaderOffset || at % 4 != 0) return;
    // Offset 0x148 gives slot 0x48 / 4 = 18, which is bit 2 of byte 2.
    UINTN slot = (at - PciExtendedSpaceStart) / 4;
    if (seen[slot / 8] & (1 << (slot % 8))) return;
    seen[slot / 8] = static_cast<UINT8>(seen[slot / 8] | (1 << (slot % 8)));
    if (ClientBreakRequested()) return;
    UINT32 header = View.Read32(at);
    UINT16 id = static_cast<UINT16>(header & 0xFFFF);
    // Also ends the walk at once when there is no extended space, as View then reads 0. A space of
    // all ones passes this test, but its next offset 0xFFF fails the range test.
    if (id == 0 || ((header >> 16) & 0xF) == 0) return;
    // The choice limits what is decoded, not the walk, so later capabilities are still reached and
    // each one with the chosen ID is shown.
    if (!Choice.OnlyOne || Choice.Id == id) DecodeOne({View, at, Capability}, id);
    // Bits 31:20 hold the next offset from the start of configuration space: 0x14810001 leads to
    // 0x148.
    at = header >> 20;
    if (at == 0) return;
  }
}

VOID PrintPcieDecoding(const UINT8 *Config, UINT8 Capability, const UINT8 *Extended, const PcieDecodeChoice &Choice) {
  PciConfigView view(Config, Extended);
  // The extended part follows only if the capability was printed to its end. The view on the stack
  // borrows both buffers, which must stay valid during the two calls.
  if (!PrintPcieCapability(view, Capability)) return;
  PrintPcieExtendedCapabilities(view, Capability, Choice);
}
