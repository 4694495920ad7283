// The Serial I/O protocol of a hosted UART; see the header.
#include <cstddef>
#include <cstring>
#include <vector>

#include "efi/protocol/device_path.h"
#include "host/serial.h"
#include "serial_line.h"

namespace host {

namespace {

constexpr uint32_t kMostFifoDepth = 64;
// In microseconds, so 100 seconds.
constexpr uint32_t kMostTimeoutUs = 100000000;
// The control bits a program may set, and every bit the port knows.
constexpr uint32_t kSettableControl = EFI_SERIAL_DATA_TERMINAL_READY | EFI_SERIAL_REQUEST_TO_SEND |
                                      EFI_SERIAL_HARDWARE_LOOPBACK_ENABLE | EFI_SERIAL_SOFTWARE_LOOPBACK_ENABLE |
                                      EFI_SERIAL_HARDWARE_FLOW_CONTROL_ENABLE;
constexpr uint32_t kControlMask = kSettableControl | EFI_SERIAL_CLEAR_TO_SEND | EFI_SERIAL_DATA_SET_READY |
                                  EFI_SERIAL_RING_INDICATE | EFI_SERIAL_CARRIER_DETECT |
                                  EFI_SERIAL_INPUT_BUFFER_EMPTY | EFI_SERIAL_OUTPUT_BUFFER_EMPTY;

constexpr uint64_t kBaudRates[] = {50,   75,   110,  134,  150,   200,   300,   600,    1200,
                                   1800, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// The path: PciRoot(0x0)/Acpi(PNP0501,uid)/Uart(...)/End.
struct PortPath {
  ACPI_HID_DEVICE_PATH root;
  ACPI_HID_DEVICE_PATH port;
  UART_DEVICE_PATH uart;
  EFI_DEVICE_PATH_PROTOCOL end;
} __attribute__((packed));

// Stores the node's size as a little-endian 16-bit length. Whoever walks the path steps by that
// length to the next node, so the nodes in PortPath must lie without padding between them. A
// 19-byte node gets the length bytes 0x13, 0x00.
template <typename Node>
void SetHeader(Node *node, UINT8 type, UINT8 subtype) {
  node->Header.Type = type;
  node->Header.SubType = subtype;
  node->Header.Length[0] = static_cast<UINT8>(sizeof(Node));
  node->Header.Length[1] = static_cast<UINT8>(sizeof(Node) >> 8);
}

}  // namespace

// The state behind one port. The installed protocol and device path point into this object, as
// does the protocol's Mode, so it must stay at one address for as long as they are installed.
struct SerialPort::Impl {
  // Ties the protocol that callers hold to its port: protocol comes first, so a pointer to it is
  // also a pointer to the Instance, and owner leads on to the Impl.
  struct Instance {
    EFI_SERIAL_IO_PROTOCOL protocol;
    Impl *owner;
  };

  Core &core;
  SerialSettings defaults;
  std::unique_ptr<serial::SerialLine> line;
  std::string pty_name;
  Instance instance{};
  SERIAL_IO_MODE mode{};
  // The bits last set by SetControl. They are only remembered and reported; none of them reaches
  // the line.
  uint32_t control = 0;
  PortPath path{};
  EFI_HANDLE handle = nullptr;

  Impl(Core &c, const SerialSettings &s) : core(c), defaults(s) {}

  // Works only for the protocol embedded in an Instance, and only once owner is set.
  static Impl &Of(EFI_SERIAL_IO_PROTOCOL *This) {
    static_assert(offsetof(Instance, protocol) == 0);
    return *reinterpret_cast<Instance *>(This)->owner;
  }

  // Copies the mode into the installed path in place, so that the UART node names the settings in
  // force. The path is not reinstalled.
  void ShowInPath() {
    path.uart.BaudRate = mode.BaudRate;
    path.uart.DataBits = static_cast<UINT8>(mode.DataBits);
    path.uart.Parity = static_cast<UINT8>(mode.Parity);
    path.uart.StopBits = static_cast<UINT8>(mode.StopBits);
  }

  // Time in the core's 100 ns units since Start, against the port's timeout.
  bool TimedOut(uint64_t start) const { return core.Now() - start >= static_cast<uint64_t>(mode.Timeout) * 10; }

  // Input not yet read and the control bits go; the speed, framing and timeout in mode stay as
  // they were.
  static EFI_STATUS EFIAPI Reset(EFI_SERIAL_IO_PROTOCOL *This) {
    if (This == nullptr) return EFI_INVALID_PARAMETER;
    Impl &port = Of(This);
    port.line->DropInput();
    port.control = 0;
    return EFI_SUCCESS;
  }

  // Builds the new mode aside, checks it, has the line apply it and only then stores it, so a
  // refusal by the checks or the line leaves mode and path unchanged. Zero and the Default values
  // are replaced by the port's own settings before the checks. The stop-bit test refuses 1.5 with
  // 8 data bits (true against false) and 2 with 5 data bits (false against true), while one stop
  // bit goes with any size.
  static EFI_STATUS EFIAPI SetAttributes(EFI_SERIAL_IO_PROTOCOL *This, UINT64 BaudRate, UINT32 ReceiveFifoDepth,
                                         UINT32 Timeout, EFI_PARITY_TYPE Parity, UINT8 DataBits,
                                         EFI_STOP_BITS_TYPE StopBits) {
    if (This == nullptr) return EFI_INVALID_PARAMETER;
    Impl &port = Of(This);
    const SerialSettings &d = port.defaults;
    // Copied rather than built empty, so that ControlMask, which no argument sets, carries over.
    SERIAL_IO_MODE next = port.mode;
    next.BaudRate = BaudRate == 0 ? d.baud_rate : BaudRate;
    next.ReceiveFifoDepth = ReceiveFifoDepth == 0 ? d.fifo_depth : ReceiveFifoDepth;
    next.Timeout = Timeout == 0 ? d.timeout_us : Timeout;
    next.Parity = Parity == DefaultParity ? d.parity : Parity;
    next.DataBits = DataBits == 0 ? d.data_bits : DataBits;
    next.StopBits = StopBits == DefaultStopBits ? d.stop_bits : StopBits;
    if (!IsSupportedBaudRate(next.BaudRate) || next.ReceiveFifoDepth > kMostFifoDepth ||
        next.Timeout > kMostTimeoutUs || next.Parity > SpaceParity || next.DataBits < 5 || next.DataBits > 8 ||
        next.StopBits > TwoStopBits)
      return EFI_INVALID_PARAMETER;
    // The UART makes 1.5 stop bits only of 5 data bits, and 2 only of more.
    if ((next.StopBits == OneFiveStopBits) != (next.StopBits != OneStopBit && next.DataBits == 5))
      return EFI_INVALID_PARAMETER;
    if (!port.line->Apply(next)) return EFI_DEVICE_ERROR;
    port.mode = next;
    port.ShowInPath();
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI SetControl(EFI_SERIAL_IO_PROTOCOL *This, UINT32 Control) {
    if (This == nullptr) return EFI_INVALID_PARAMETER;
    // One bit outside the settable set, such as clear to send, refuses the whole request and
    // leaves the stored bits alone.
    if ((Control & ~kSettableControl) != 0) return EFI_UNSUPPORTED;
    // Replaces the whole set: a settable bit missing from Control is cleared.
    Of(This).control = Control;
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI GetControl(EFI_SERIAL_IO_PROTOCOL *This, UINT32 *Control) {
    if (This == nullptr || Control == nullptr) return EFI_INVALID_PARAMETER;
    Impl &port = Of(This);
    // The other end is always there: clear to send, data set ready, carrier.
    *Control = port.control | EFI_SERIAL_CLEAR_TO_SEND | EFI_SERIAL_DATA_SET_READY | EFI_SERIAL_CARRIER_DETECT |
               EFI_SERIAL_OUTPUT_BUFFER_EMPTY;
    // Asked of the line at each call. The output side is reported empty without asking, as the
    // port keeps no output of its own: bytes the line does not take stay with the caller.
    if (!port.line->HasInput()) *Control |= EFI_SERIAL_INPUT_BUFFER_EMPTY;
    return EFI_SUCCESS;
  }

  // Offers the line the rest of the buffer until all of it is taken or time runs out, then puts
  // the count taken into *BufferSize. If 60 of 100 bytes go out before the timeout, the caller
  // gets 60 and EFI_TIMEOUT and can go on from there.
  static EFI_STATUS EFIAPI Write(EFI_SERIAL_IO_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer) {
    if (This == nullptr || BufferSize == nullptr || (*BufferSize != 0 && Buffer == nullptr))
      return EFI_INVALID_PARAMETER;
    Impl &port = Of(This);
    const auto *bytes = static_cast<const uint8_t *>(Buffer);
    size_t sent = 0;
    // Taken once, so the timeout runs from the start of the call and is not renewed by progress.
    const uint64_t start = port.core.Now();
    while (sent < *BufferSize) {
      size_t now = port.line->Send(bytes + sent, *BufferSize - sent);
      sent += now;
      if (now == 0) {
        // The clock is looked at only when the line took nothing, so a transfer that keeps moving
        // is not cut short however long it lasts.
        if (port.TimedOut(start)) break;
        port.core.Poll();
      }
    }
    // A request for zero bytes skips the loop and succeeds.
    EFI_STATUS status = sent == *BufferSize ? EFI_SUCCESS : EFI_TIMEOUT;
    *BufferSize = sent;
    return status;
  }

  // The same loop as Write, with Receive filling the buffer. Bytes that came before a timeout are
  // kept: asked for 10 with 4 arrived, the caller gets those 4, a count of 4 and EFI_TIMEOUT.
  static EFI_STATUS EFIAPI Read(EFI_SERIAL_IO_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer) {
    if (This == nullptr || BufferSize == nullptr || (*BufferSize != 0 && Buffer == nullptr))
      return EFI_INVALID_PARAMETER;
    Impl &port = Of(This);
    auto *bytes = static_cast<uint8_t *>(Buffer);
    size_t got = 0;
    const uint64_t start = port.core.Now();
    while (got < *BufferSize) {
      size_t now = port.line->Receive(bytes + got, *BufferSize - got);
      got += now;
      if (now == 0) {
        // The line has been tried before this test, so input already waiting is delivered even
        // with a timeout of zero.
        if (port.TimedOut(start)) break;
        port.core.Poll();
      }
    }
    EFI_STATUS status = got == *BufferSize ? EFI_SUCCESS : EFI_TIMEOUT;
    *BufferSize = got;
    return status;
  }
};

SerialPort::SerialPort(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SerialPort::~SerialPort() {
  // Uninstalling needs the same handle and interface pointers as the installation, and must come
  // before impl_ frees the memory they point to.
  if (impl_->handle != nullptr)
    impl_->core.BootServices()->UninstallMultipleProtocolInterfaces(impl_->handle, &gEfiSerialIoProtocolGuid,
                                                                     &impl_->instance.protocol,
                                                                     &gEfiDevicePathProtocolGuid, &impl_->path, nullptr);
}

bool SerialPort::IsSupportedBaudRate(uint64_t baud_rate) {
  for (uint64_t rate : kBaudRates)
    if (rate == baud_rate) return true;
  return false;
}

std::unique_ptr<SerialPort> SerialPort::Create(Core &core, const SerialSettings &settings, uint32_t uid,
                                               std::string *error) {
  auto impl = std::make_unique<Impl>(core, settings);
  if (settings.line == SerialSettings::Line::kPty)
    impl->line = serial::MakePtyLine(&impl->pty_name, error);
  else
    impl->line = serial::MakeLoopbackLine();
  // MakePtyLine has already filled *error.
  if (!impl->line) return nullptr;

  EFI_SERIAL_IO_PROTOCOL &protocol = impl->instance.protocol;
  protocol.Revision = EFI_SERIAL_IO_PROTOCOL_REVISION;
  protocol.Reset = Impl::Reset;
  protocol.SetAttributes = Impl::SetAttributes;
  protocol.SetControl = Impl::SetControl;
  protocol.GetControl = Impl::GetControl;
  protocol.Write = Impl::Write;
  protocol.Read = Impl::Read;
  protocol.Mode = &impl->mode;
  // Owner and ControlMask must be set before the SetAttributes call below, which finds the port
  // through the one and carries the other into the new mode.
  impl->instance.owner = impl.get();
  impl->mode.ControlMask = kControlMask;

  SetHeader(&impl->path.root, ACPI_DEVICE_PATH, ACPI_DP);
  // The root's UID stays zero from the path's initialization, which makes it PciRoot(0x0).
  impl->path.root.HID = EISA_PNP_ID(0x0A03);
  SetHeader(&impl->path.port, ACPI_DEVICE_PATH, ACPI_DP);
  impl->path.port.HID = EISA_PNP_ID(0x0501);
  impl->path.port.UID = uid;
  SetHeader(&impl->path.uart, MESSAGING_DEVICE_PATH, MSG_UART_DP);
  impl->path.end = EFI_DEVICE_PATH_PROTOCOL{END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {4, 0}};

  // The defaults are checked as a program's settings would be.
  if (Impl::SetAttributes(&protocol, 0, 0, 0, DefaultParity, 0, DefaultStopBits) != EFI_SUCCESS) {
    *error = "unsupported serial settings (speed, data bits, parity, stop bits, fifo or timeout)";
    return nullptr;
  }
  // The null handle asks for a new one. By now SetAttributes has filled in the mode and the UART
  // node, so whoever is notified of the protocols finds them complete.
  EFI_STATUS status = core.BootServices()->InstallMultipleProtocolInterfaces(
      &impl->handle, &gEfiSerialIoProtocolGuid, &impl->instance.protocol, &gEfiDevicePathProtocolGuid, &impl->path,
      nullptr);
  if (status != EFI_SUCCESS) {
    impl->handle = nullptr;
    *error = "the serial port's protocols could not be installed";
    return nullptr;
  }
  // Moving the pointer leaves the Impl where it is, so the installed pointers stay valid.
  return std::unique_ptr<SerialPort>(new SerialPort(std::move(impl)));
}

EFI_HANDLE SerialPort::handle() const { return impl_->handle; }
// Empty for a loopback port.
const std::string &SerialPort::pty_name() const { return impl_->pty_name; }

}  // namespace host
