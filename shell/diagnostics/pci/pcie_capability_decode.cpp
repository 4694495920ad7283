// pci -i: the PCI Express capability structure, register by register, with a line per bit
// field of each register that has an explainer.
#include "debug_command.h"
#include "pci/pci_config_view.h"
#include "pci/pcie_decode.h"
#include "base/string.h"
#include "shell/client_library.h"

namespace {

// Tells PrintPcieCapability which port types get the bit field lines of a register. The register's
// raw value is printed whatever the group.
enum class RegisterGroup { Header, Device, Link, Slot, Root };

// Port types of the capability register (bits 7:4).
constexpr UINT32 PortEndpoint = 0, PortLegacyEndpoint = 1, PortRoot = 4, PortUpstream = 5, PortDownstream = 6,
                 PortPcieToPci = 7, PortIntegratedEndpoint = 9, PortEventCollector = 10;

// What an explainer gets: the register's value, zero-extended to 32 bits, and the port type from
// the capability register, because several registers have fields that exist for some port types
// only.
struct PcieRegister {
  UINT32 Value;
  UINT32 PortType;
};

using Explainer = VOID (*)(const PcieRegister &Register);

// One register of the structure. Offset counts from the start of the capability, not of
// configuration space, and a null Explain means that the raw value is the whole output.
struct PcieRegisterRow {
  UINT16 Token;
  UINT8 Offset;
  UINT8 Width;  // 0: 8 bits, 1: 16, 2: 32
  Explainer Explain;
  RegisterGroup Group;
};

// Indexed by the port type code, so the order is fixed and codes 2 and 3 need their filler
// entries. The last index is PortEventCollector, which ExplainCapability uses as its bound; a new
// entry must move that bound too.
constexpr const CHAR16 *PortTypeNames[] = {u"PCI Express Endpoint",
                                           u"Legacy PCI Express Endpoint",
                                           u"Unknown Type",
                                           u"Unknonw Type",
                                           u"Root Port of PCI Express Root Complex",
                                           u"Upstream Port of PCI Express Switch",
                                           u"Downstream Port of PCI Express Switch",
                                           u"PCI Express to PCI/PCI-X Bridge",
                                           u"PCI/PCI-X to PCI Express Bridge",
                                           u"Root Complex Integrated Endpoint",
                                           u"Root Complex Event Collector"};
// Speed codes start at 1, so SpeedName subtracts 1 before indexing here. Its upper limit of 3 must
// match the number of entries.
constexpr const CHAR16 *LinkSpeeds[] = {u"2.5 GT/s", u"5.0 GT/s", u"8.0 GT/s"};
// This table and the other ones read straight through Bits have an entry for every value of their
// field, four for two bits and eight for three, so those lookups need no range check.
constexpr const CHAR16 *AspmControl[] = {u"Disabled", u"L0s Entry Enabled", u"L1 Entry Enabled",
                                         u"L0s and L1 Entry Enabled"};
constexpr const CHAR16 *AspmSupport[] = {u"Not", u"L0s", u"L1", u"L0s and L1"};
constexpr const CHAR16 *L0sExitLatency[] = {u"Less than 64ns",          u"64ns to less than 128ns",
                                            u"128ns to less than 256ns", u"256ns to less than 512ns",
                                            u"512ns to less than 1us",   u"1us to less than 2us",
                                            u"2us-4us",                  u"More than 4us"};
constexpr const CHAR16 *L1ExitLatency[] = {u"Less than 1us",         u"1us to less than 2us",
                                           u"2us to less than 4us",  u"4us to less than 8us",
                                           u"8us to less than 16us", u"16us to less than 32us",
                                           u"32us-64us",             u"More than 64us"};
constexpr const CHAR16 *PowerScale[] = {u"1.0x", u"0.1x", u"0.01x", u"0.001x"};
constexpr const CHAR16 *IndicatorControl[] = {u"Reserved", u"On", u"Blink", u"Off"};

// Takes the field from bit Low to bit High, both included, and moves it down to bit 0:
// Bits(0x0142, 4, 7) is 0x14 & 0xF = 4. The field must be narrower than 32 bits, because 1U << 32
// is undefined.
UINT32 Bits(UINT32 Value, UINT32 Low, UINT32 High) { return (Value >> Low) & ((1U << (High - Low + 1)) - 1); }

// "  Name(bits):" and blanks up to Width.
VOID Label(UINTN Width, const CHAR16 *Name) {
  PrintFormatAt(AtCursor, AtCursor, u"  %s:", Name);
  // Counts the two leading blanks and the colon with the name. "Slot Implemented(8)" has 19
  // characters, so 22 are used and a Width of 36 leaves 14 blanks.
  UINTN used = 2 + StrLen(Name) + 1;
  // The comparison also keeps the unsigned subtraction from wrapping when a name is longer than
  // its column; the value then follows the colon directly.
  if (used < Width) PrintFormatAt(AtCursor, AtCursor, u"%*s", Width - used, u"");
}
VOID Flag(UINTN Width, const CHAR16 *Name, UINT32 Value, UINT32 Bit) {
  Label(Width, Name);
  PrintFormatAt(AtCursor, AtCursor, u"%E%d%N\r\n", Bits(Value, Bit, Bit));
}
VOID Text(UINTN Width, const CHAR16 *Name, const CHAR16 *Value) {
  Label(Width, Name);
  PrintFormatAt(AtCursor, AtCursor, u"%E%s%N\r\n", Value);
}
// Format must take exactly one 32-bit value and bring its own line end, as nothing is printed
// after it.
VOID Number(UINTN Width, const CHAR16 *Name, const CHAR16 *Format, UINT32 Value) {
  Label(Width, Name);
  PrintFormatAt(AtCursor, AtCursor, Format, Value);
}
// 128 bytes shifted left by Value, "Unknown" above 5.
VOID PayloadSize(UINTN Width, const CHAR16 *Name, UINT32 Value) {
  // Code 0 gives 128 bytes, 2 gives 512 and 5 gives 4096. The field has three bits, so 6 and 7 can
  // occur and print as unknown.
  Label(Width, Name);
  if (Value > 5) PrintFormatAt(AtCursor, AtCursor, u"%EUnknown%N\r\n");
  else PrintFormatAt(AtCursor, AtCursor, u"%E%d bytes%N\r\n", 128U << Value);
}
// Builds a mask with one bit per port type, for OneOf to test: PortSet(PortRoot, PortDownstream)
// is 1 << 4 | 1 << 6 = 0x50.
template <typename... Types>
constexpr UINT32 PortSet(Types... PortTypes) {
  // A fold over | has no value for an empty list, so at least one port type must be given, and
  // each must be below 32.
  return ((1U << PortTypes) | ...);
}
// The range test comes first because a shift by 32 or more is undefined.
BOOLEAN OneOf(UINT32 PortType, UINT32 Set) { return PortType < 32 && ((Set >> PortType) & 1) != 0; }

// Explains the register that the port type itself comes from. For 0x0142 the version is 2, the
// type is 4 (root port) and bit 8 says that a slot is implemented.
VOID ExplainCapability(const PcieRegister &R) {
  constexpr UINTN W = 36;
  Number(W, u"Capability Version(3:0)", u"%E0x%04x%N\r\n", Bits(R.Value, 0, 3));
  // The type field can hold up to 15 but the name table ends at 10, so the comparison keeps the
  // index inside it.
  Text(W, u"Device/PortType(7:4)", R.PortType <= PortEventCollector ? PortTypeNames[R.PortType] : u"Unknown Type");
  // The slot bit is shown just for the two port types that can have a slot below them, the same
  // pair that PrintPcieCapability tests before it explains the slot registers.
  if (OneOf(R.PortType, PortSet(PortRoot, PortDownstream))) Flag(W, u"Slot Implemented(8)", R.Value, 8);
  Number(W, u"Interrupt Message Number(13:9)", u"%E0x%05x%N\r\n", Bits(R.Value, 9, 13));
}

VOID ExplainDeviceCapabilities(const PcieRegister &R) {
  constexpr UINTN W = 44;
  PayloadSize(W, u"Max_Payload_Size Supported(2:0)", Bits(R.Value, 0, 2));
  Number(W, u"Phantom Functions Supported(4:3)", u"%E%d%N\r\n", Bits(R.Value, 3, 4));
  // The bit selects between two tag widths, so the width in bits is printed in place of the raw 0
  // or 1.
  Number(W, u"Extended Tag Field Supported(5)", u"%E%d-bit Tag field supported%N\r\n", Bits(R.Value, 5, 5) ? 8 : 5);
  // Kept in a variable because it decides two separate places: the acceptable latencies here and
  // the function level reset line at the end.
  BOOLEAN endpoint = OneOf(R.PortType, PortSet(PortEndpoint, PortLegacyEndpoint, PortIntegratedEndpoint));
  if (endpoint) {
    UINT32 l0s = Bits(R.Value, 6, 8);
    Label(W, u"Endpoint L0s Acceptable Latency(8:6)");
    // The limit doubles with each code and changes unit at 4: codes 0 to 3 give 64 to 512 ns, 4 to
    // 6 give 1 to 4 us, and 7 means no limit.
    if (l0s < 4) PrintFormatAt(AtCursor, AtCursor, u"%EMaximum of %d ns%N\r\n", 64U << l0s);
    else if (l0s < 7) PrintFormatAt(AtCursor, AtCursor, u"%EMaximum of %d us%N\r\n", 1U << (l0s - 4));
    else PrintFormatAt(AtCursor, AtCursor, u"%ENo limit%N\r\n");
    UINT32 l1 = Bits(R.Value, 9, 11);
    Label(W, u"Endpoint L1 Acceptable Latency(11:9)");
    // Here the unit is microseconds from the start: code 0 gives 1 us, 6 gives 64 us, and 7 means
    // no limit.
    if (l1 < 7) PrintFormatAt(AtCursor, AtCursor, u"%EMaximum of %d us%N\r\n", 1U << l1);
    else PrintFormatAt(AtCursor, AtCursor, u"%ENo limit%N\r\n");
  }
  Flag(W, u"Role-based Error Reporting(15)", R.Value, 15);
  // The captured power limit is what an upstream port was told by the slot above it, so the fields
  // are left out for other port types.
  if (R.PortType == PortUpstream) {
    Number(W, u"Captured Slot Power Limit Value(25:18)", u"%E0x%02x%N\r\n", Bits(R.Value, 18, 25));
    Text(W, u"Captured Slot Power Limit Scale(27:26)", PowerScale[Bits(R.Value, 26, 27)]);
  }
  if (endpoint) Flag(W, u"Function Level Reset Capability(28)", R.Value, 28);
}

VOID ExplainDeviceControl(const PcieRegister &R) {
  constexpr UINTN W = 44;
  Flag(W, u"Correctable Error Reporting Enable(0)", R.Value, 0);
  Flag(W, u"Non-Fatal Error Reporting Enable(1)", R.Value, 1);
  Flag(W, u"Fatal Error Reporting Enable(2)", R.Value, 2);
  Flag(W, u"Unsupported Request Reporting Enable(3)", R.Value, 3);
  Flag(W, u"Enable Relaxed Ordering(4)", R.Value, 4);
  // Uses the same size code as the capability field, so the chosen size can be compared directly
  // with the supported one.
  PayloadSize(W, u"Max_Payload_Size(7:5)", Bits(R.Value, 5, 7));
  Flag(W, u"Extended Tag Field Enable(8)", R.Value, 8);
  Flag(W, u"Phantom Functions Enable(9)", R.Value, 9);
  Flag(W, u"Auxiliary (AUX) Power PM Enable(10)", R.Value, 10);
  Flag(W, u"Enable No Snoop(11)", R.Value, 11);
  PayloadSize(W, u"Max_Read_Request_Size(14:12)", Bits(R.Value, 12, 14));
  // Bit 15 has this meaning for a PCI Express to PCI bridge, so the line is left out for other
  // port types.
  if (R.PortType == PortPcieToPci) Flag(42, u"Bridge Configuration Retry Enable(15)", R.Value, 15);
}

VOID ExplainDeviceStatus(const PcieRegister &R) {
  constexpr UINTN W = 44;
  Flag(W, u"Correctable Error Detected(0)", R.Value, 0);
  Flag(W, u"Non-Fatal Error Detected(1)", R.Value, 1);
  Flag(W, u"Fatal Error Detected(2)", R.Value, 2);
  Flag(W, u"Unsupported Request Detected(3)", R.Value, 3);
  Flag(W, u"AUX Power Detected(4)", R.Value, 4);
  Flag(W, u"Transactions Pending(5)", R.Value, 5);
}

// Code 0 and codes above 3 have no name here and give Otherwise, which lets the capability
// register say "Unknown" and the status register "Reserved".
const CHAR16 *SpeedName(UINT32 Speed, const CHAR16 *Otherwise) {
  return Speed >= 1 && Speed <= 3 ? LinkSpeeds[Speed - 1] : Otherwise;
}

VOID ExplainLinkCapabilities(const PcieRegister &R) {
  constexpr UINTN W = 54;
  Text(W, u"Maximum Link Speed(3:0)", SpeedName(Bits(R.Value, 0, 3), u"Unknown"));
  // The field holds the lane count itself, not an exponent, so 0x10 prints as x16.
  Number(W, u"Maximum Link Width(9:4)", u"%Ex%d%N\r\n", Bits(R.Value, 4, 9));
  Label(W, u"Active State Power Management Support(11:10)");
  // The table holds just the first words and the format adds " Supported", so code 0 reads "Not
  // Supported" and code 3 "L0s and L1 Supported".
  PrintFormatAt(AtCursor, AtCursor, u"%E%s Supported%N\r\n", AspmSupport[Bits(R.Value, 10, 11)]);
  Text(W, u"L0s Exit Latency(14:12)", L0sExitLatency[Bits(R.Value, 12, 14)]);
  Text(W, u"L1 Exit Latency(17:15)", L1ExitLatency[Bits(R.Value, 15, 17)]);
  Flag(W, u"Clock Power Management(18)", R.Value, 18);
  Flag(W, u"Surprise Down Error Reporting Capable(19)", R.Value, 19);
  Flag(W, u"Data Link Layer Link Active Reporting Capable(20)", R.Value, 20);
  Flag(W, u"Link Bandwidth Notification Capability(21)", R.Value, 21);
  Number(W, u"Port Number(31:24)", u"%E0x%02x%N\r\n", Bits(R.Value, 24, 31));
}

VOID ExplainLinkControl(const PcieRegister &R) {
  constexpr UINTN W = 54;
  Text(W, u"Active State Power Management Control(1:0)", AspmControl[Bits(R.Value, 0, 1)]);
  // The boundary is a choice between 64 and 128 bytes; switch ports are left out.
  if (!OneOf(R.PortType, PortSet(PortUpstream, PortDownstream)))
    Number(W, u"Read Completion Boundary (RCB)(3)", u"%E%d byte%N\r\n", Bits(R.Value, 3, 3) ? 128 : 64);
  if (!OneOf(R.PortType, PortSet(PortEndpoint, PortLegacyEndpoint, PortUpstream, PortPcieToPci, PortIntegratedEndpoint, 13,
                          15)))
    Flag(W, u"Link Disable(4)", R.Value, 4);
  Flag(W, u"Common Clock Configuration(6)", R.Value, 6);
  Flag(W, u"Extended Synch(7)", R.Value, 7);
  Flag(W, u"Enable Clock Power Management(8)", R.Value, 8);
  Flag(W, u"Hardware Autonomous Width Disable(9)", R.Value, 9);
  Flag(W, u"Link Bandwidth Management Interrupt Enable(10)", R.Value, 10);
  Flag(W, u"Link Autonomous Bandwidth Interrupt Enable(11)", R.Value, 11);
}

VOID ExplainLinkStatus(const PcieRegister &R) {
  constexpr UINTN W = 54;
  // Speed and width are coded as in the link capabilities register, so what the link negotiated
  // can be held against the maximum printed there.
  Text(W, u"Current Link Speed(3:0)", SpeedName(Bits(R.Value, 0, 3), u"Reserved"));
  Number(W, u"Negotiated Link Width(9:4)", u"%Ex%d%N\r\n", Bits(R.Value, 4, 9));
  Flag(W, u"Link Training(11)", R.Value, 11);
  Flag(W, u"Slot Clock Configuration(12)", R.Value, 12);
  Flag(W, u"Data Link Layer Link Active(13)", R.Value, 13);
  Flag(W, u"Link Bandwidth Management Status(14)", R.Value, 14);
  Flag(W, u"Link Autonomous Bandwidth Status(15)", R.Value, 15);
}

VOID ExplainSlotCapabilities(const PcieRegister &R) {
  constexpr UINTN W = 54;
  Flag(W, u"Attention Button Present(0)", R.Value, 0);
  Flag(W, u"Power Controller Present(1)", R.Value, 1);
  Flag(W, u"MRL Sensor Present(2)", R.Value, 2);
  Flag(W, u"Attention Indicator Present(3)", R.Value, 3);
  Flag(W, u"Power Indicator Present(4)", R.Value, 4);
  Flag(W, u"Hot-Plug Surprise(5)", R.Value, 5);
  Flag(W, u"Hot-Plug Capable(6)", R.Value, 6);
  // Value and scale are printed apart and not multiplied: 0xFA with scale 0.1x means 250 * 0.1 =
  // 25 W.
  Number(W, u"Slot Power Limit Value(14:7)", u"%E0x%02x%N\r\n", Bits(R.Value, 7, 14));
  Text(W, u"Slot Power Limit Scale(16:15)", PowerScale[Bits(R.Value, 15, 16)]);
  Flag(W, u"Electromechanical Interlock Present(17)", R.Value, 17);
  Flag(W, u"No Command Completed Support(18)", R.Value, 18);
  Number(W, u"Physical Slot Number(31:19)", u"%E%d%N\r\n", Bits(R.Value, 19, 31));
}

VOID ExplainSlotControl(const PcieRegister &R) {
  constexpr UINTN W = 54;
  Flag(W, u"Attention Button Pressed Enable(0)", R.Value, 0);
  Flag(W, u"Power Fault Detected Enable(1)", R.Value, 1);
  Flag(W, u"MRL Sensor Changed Enable(2)", R.Value, 2);
  Flag(W, u"Presence Detect Changed Enable(3)", R.Value, 3);
  Flag(W, u"Command Completed Interrupt Enable(4)", R.Value, 4);
  Flag(W, u"Hot-Plug Interrupt Enable(5)", R.Value, 5);
  // A two-bit code shared by both indicators: 1 is on, 2 is blink, 3 is off, and 0 is not a valid
  // state.
  Text(W, u"Attention Indicator Control(7:6)", IndicatorControl[Bits(R.Value, 6, 7)]);
  Text(W, u"Power Indicator Control(9:8)", IndicatorControl[Bits(R.Value, 8, 9)]);
  Label(W, u"Power Controller Control(10)");
  // The sense is inverted: a set bit means that power is off, which is why words are printed and
  // not the bit.
  PrintFormatAt(AtCursor, AtCursor, Bits(R.Value, 10, 10) ? u"%EPower Off%N\r\n" : u"%EPower On%N\r\n");
  Flag(W, u"Electromechanical Interlock Control(11)", R.Value, 11);
  Flag(W, u"Data Link Layer State Changed Enable(12)", R.Value, 12);
}

VOID ExplainSlotStatus(const PcieRegister &R) {
  constexpr UINTN W = 41;
  Flag(W, u"Attention Button Pressed(0)", R.Value, 0);
  Flag(W, u"Power Fault Detected(1)", R.Value, 1);
  Flag(W, u"MRL Sensor Changed(2)", R.Value, 2);
  Flag(W, u"Presence Detect Changed(3)", R.Value, 3);
  Flag(W, u"Command Completed(4)", R.Value, 4);
  // Bits 5, 6 and 7 are present states rather than recorded events, so they are shown in words,
  // unlike the flags around them.
  Label(W, u"MRL Sensor State(5)");
  PrintFormatAt(AtCursor, AtCursor, Bits(R.Value, 5, 5) ? u"%EMRL  Opened%N\r\n" : u"%EMRL  Closed%N\r\n");
  Text(W, u"Presence Detect State(6)", Bits(R.Value, 6, 6) ? u"Card Present in slot" : u"Slot Empty");
  Label(W, u"Electromechanical Interlock Status(7)");
  PrintFormatAt(AtCursor, AtCursor,
                Bits(R.Value, 7, 7) ? u"%EElectromechanical Interlock Engaged%N\r\n"
                                    : u"%EElectromechanical Interlock Disengaged%N\r\n");
  Flag(W, u"Data Link Layer State Changed(8)", R.Value, 8);
}

VOID ExplainRootControl(const PcieRegister &R) {
  constexpr UINTN W = 48;
  Flag(W, u"System Error on Correctable Error Enable(0)", R.Value, 0);
  Flag(W, u"System Error on Non-Fatal Error Enable(1)", R.Value, 1);
  Flag(W, u"System Error on Fatal Error Enable(2)", R.Value, 2);
  Flag(W, u"PME Interrupt Enable(3)", R.Value, 3);
  Flag(W, u"CRS Software Visibility Enable(4)", R.Value, 4);
}

// Needs no column constant, as it has a single line; 48 is the column of the other root registers.
VOID ExplainRootCapabilities(const PcieRegister &R) { Flag(48, u"CRS Software Visibility(0)", R.Value, 0); }

VOID ExplainRootStatus(const PcieRegister &R) {
  constexpr UINTN W = 48;
  // The low half is the ID of the requester, followed in the upper half by the status and pending
  // bits, so the register must be read as 32 bits.
  Number(W, u"PME Requester ID(15:0)", u"%E0x%04x%N\r\n", Bits(R.Value, 0, 15));
  Flag(W, u"PME Status(16)", R.Value, 16);
  Flag(W, u"PME Pending(17)", R.Value, 17);
}

// Printed from top to bottom, by rising offset. The tokens are consecutive from PcieCapId, so a
// row put in the middle needs its text at the matching place. Width must match what the explainer
// reads: with 1 in place of 2, bits 31:16 would show as 0.
constexpr PcieRegisterRow PcieCapRegisterTable[] = {
    {DebugToken::PcieCapId, 0x00, 0, nullptr, RegisterGroup::Header},
    {DebugToken::PcieCapId + 1, 0x01, 0, nullptr, RegisterGroup::Header},
    {DebugToken::PcieCapId + 2, 0x02, 1, ExplainCapability, RegisterGroup::Header},
    {DebugToken::PcieCapId + 3, 0x04, 2, ExplainDeviceCapabilities, RegisterGroup::Device},
    {DebugToken::PcieCapId + 4, 0x08, 1, ExplainDeviceControl, RegisterGroup::Device},
    {DebugToken::PcieCapId + 5, 0x0A, 1, ExplainDeviceStatus, RegisterGroup::Device},
    {DebugToken::PcieCapId + 6, 0x0C, 2, ExplainLinkCapabilities, RegisterGroup::Link},
    {DebugToken::PcieCapId + 7, 0x10, 1, ExplainLinkControl, RegisterGroup::Link},
    {DebugToken::PcieCapId + 8, 0x12, 1, ExplainLinkStatus, RegisterGroup::Link},
    {DebugToken::PcieCapId + 9, 0x14, 2, ExplainSlotCapabilities, RegisterGroup::Slot},
    {DebugToken::PcieCapId + 10, 0x18, 1, ExplainSlotControl, RegisterGroup::Slot},
    {DebugToken::PcieCapId + 11, 0x1A, 1, ExplainSlotStatus, RegisterGroup::Slot},
    {DebugToken::PcieCapId + 12, 0x1C, 1, ExplainRootControl, RegisterGroup::Root},
    {DebugToken::PcieCapId + 13, 0x1E, 1, ExplainRootCapabilities, RegisterGroup::Root},
    {DebugToken::PcieCapId + 14, 0x20, 2, ExplainRootStatus, RegisterGroup::Root},
};

}  // namespace

// Reads and prints one register per table row, then calls the row's explainer if the port type has
// that register group. The FALSE of a break makes PrintPcieDecoding leave out the extended
// capabilities too.
BOOLEAN PrintPcieCapability(const PciConfigView &View, UINT8 Capability) {
  PrintFormatAt(AtCursor, AtCursor, u"\r\nPci Express device capability structure:\r\n");
  // Read ahead of the loop because the port type and slot bit decide what is explained in later
  // rows.
  UINT16 capabilityRegister = View.Read16(Capability + 2U);
  UINT32 portType = Bits(capabilityRegister, 4, 7);
  BOOLEAN slotImplemented = Bits(capabilityRegister, 8, 8) != 0;
  for (const PcieRegisterRow &row : PcieCapRegisterTable) {
    if (ClientBreakRequested()) return FALSE;
    // The sum is made in UINTN, since it can pass 0xFF: a capability at 0xF0 has its slot
    // capabilities at 0x104, which View takes from the extended space.
    UINTN at = Capability + static_cast<UINTN>(row.Offset);
    UINT32 value = row.Width == 0 ? View.Read8(at) : row.Width == 1 ? View.Read16(at) : View.Read32(at);
    // Printed before the group tests, so a register that does not apply to this port still shows
    // its offset and raw value.
    DebugKit::Print(static_cast<UINT16>(row.Token), static_cast<UINT32>(row.Offset), value);
    BOOLEAN explain = row.Explain != nullptr;
    // A slot needs both a port type that can have one and the slot implemented bit; a root port
    // without a slot gets the raw values only.
    if (row.Group == RegisterGroup::Slot)
      explain = explain && OneOf(portType, PortSet(PortRoot, PortDownstream)) && slotImplemented;
    if (row.Group == RegisterGroup::Root) explain = explain && portType == PortRoot;
    // Integrated endpoints and event collectors sit inside the root complex and have no link to
    // describe.
    if (row.Group == RegisterGroup::Link) explain = explain && !OneOf(portType, PortSet(PortIntegratedEndpoint, PortEventCollector));
    if (explain) row.Explain({value, portType});
  }
  return TRUE;
}
