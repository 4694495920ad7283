// sermode: shows the attributes of the serial ports, or sets those of one.
#include "base/globals.h"
#include "base/guards.h"
#include "debug_command.h"
#include "efi/protocol/serial_io.h"
#include "shell/handle_info.h"
#include "shell/number_text.h"

namespace {

// Shows the attributes of serial ports or changes those of one, by the number of arguments: none
// lists every port, one lists the port with that handle number, five set it. Both paths take their
// handles from SerialHandles and match them through IndexFromHandle, so listing and setting number
// the ports alike. SetSerialMode converts its arguments before it looks for a port, and the
// driver's answer to SetAttributes picks the message and exit status. The handle buffer belongs to
// a PoolPtr in whichever function asked for it.
constexpr const CHAR16 *Name = u"sermode";

// The letters follow the order of EFI_PARITY_TYPE, so the value is the index: EvenParity is 2 and
// gives E. A value past SpaceParity would read beyond the letters and becomes U.
CHAR16 ParityLetter(UINT32 Parity) {
  static const CHAR16 Letters[] = u"DNEOMS";
  return Parity <= SpaceParity ? Letters[Parity] : u'U';
}

// Indexed by EFI_STOP_BITS_TYPE, not by a count of bits: value 2 is "1.5" and value 3 is "2".
const CHAR16 *StopBitsText(UINT32 StopBits) {
  static const CHAR16 *const Texts[] = {u"Default", u"1", u"1.5", u"2"};
  return StopBits <= TwoStopBits ? Texts[StopBits] : u"Unknown";
}

// The Serial I/O handles, or null after message 594.
EFI_HANDLE *SerialHandles(UINTN *Count) {
  EFI_HANDLE *handles = nullptr;
  // On success LocateHandleBuffer has allocated the array and the caller must free it. The failure
  // message is printed here, so callers just return their status.
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiSerialIoProtocolGuid, nullptr, Count, &handles))) {
    DebugKit::Print(DebugToken::NoSerialPorts, Name);
    return nullptr;
  }
  return handles;
}

// Every port, or only the one of the handle number Only (with OnlyOne).
SHELL_STATUS ShowSerialModes(UINT64 Only, BOOLEAN OnlyOne) {
  UINTN count = 0;
  PoolPtr<EFI_HANDLE> handles(SerialHandles(&count));
  if (!handles) return SHELL_INVALID_PARAMETER;
  BOOLEAN shown = FALSE;
  for (UINTN i = 0; i < count; ++i) {
    UINT64 number = IndexFromHandle(handles[i]);
    if (OnlyOne && number != Only) continue;
    EFI_SERIAL_IO_PROTOCOL *serial = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(handles[i], &gEfiSerialIoProtocolGuid, reinterpret_cast<VOID **>(&serial))) ||
        serial == nullptr) {
      DebugKit::Print(DebugToken::NoSerialPorts, Name);
      return SHELL_NOT_FOUND;
    }
    const SERIAL_IO_MODE *mode = serial->Mode;
    DebugKit::Print(DebugToken::SerialMode, static_cast<UINT32>(number), reinterpret_cast<UINTN>(handles[i]), mode->BaudRate,
                    static_cast<UINT32>(ParityLetter(mode->Parity)), mode->DataBits, StopBitsText(mode->StopBits));
    shown = TRUE;
  }
  // Still FALSE here when a single port was asked for and no serial handle carried that number.
  if (shown) return SHELL_SUCCESS;
  DebugKit::Print(DebugToken::NoSuchSerialPort, Name);
  return SHELL_NOT_FOUND;
}

// Accepts exactly one letter in either case; the position in Letters is the enum value, so the
// order must stay that of EFI_PARITY_TYPE. "o" and "O" both give 3, OddParity.
BOOLEAN ReadParity(const CHAR16 *Text, EFI_PARITY_TYPE *Parity) {
  static const CHAR16 Letters[] = u"dneoms";
  if (Text[0] == u'\0' || Text[1] != u'\0') return FALSE;
  for (UINT32 i = 0; Letters[i] != u'\0'; ++i) {
    if (Text[0] != Letters[i] && Text[0] != Letters[i] - (u'a' - u'A')) continue;
    *Parity = static_cast<EFI_PARITY_TYPE>(i);
    return TRUE;
  }
  return FALSE;
}

// Takes the user's notation rather than the enum value: 15 means 1.5 stop bits, while 3, the enum
// value of TwoStopBits, is refused.
BOOLEAN ReadStopBits(UINT64 Value, EFI_STOP_BITS_TYPE *StopBits) {
  switch (Value) {
    case 0: *StopBits = DefaultStopBits; return TRUE;
    case 1: *StopBits = OneStopBit; return TRUE;
    case 2: *StopBits = TwoStopBits; return TRUE;
    case 15: *StopBits = OneFiveStopBits; return TRUE;
    default: return FALSE;
  }
}

SHELL_STATUS SetSerialMode(const CommandArgs &Args) {
  UINT64 number = 0;
  if (EFI_ERROR(TextToUint64(Args.At(1), &number, TRUE, FALSE))) {
    DebugKit::Print(DebugToken::InvalidArgument, Name, Args.At(1));
    return SHELL_INVALID_PARAMETER;
  }
  UINT64 baudRate = TextToNumberOrMax(Args.At(2));
  EFI_PARITY_TYPE parity = DefaultParity;
  if (!ReadParity(Args.At(3), &parity)) {
    DebugKit::Print(DebugToken::InvalidArgument, Name, Args.At(3));
    return SHELL_INVALID_PARAMETER;
  }
  UINT64 dataBits = TextToNumberOrMax(Args.At(4));
  // This also keeps the later cast to UINT8 lossless: without it 264 would reach the driver as 8.
  if (dataBits != 4 && dataBits != 7 && dataBits != 8) {
    DebugKit::Print(DebugToken::InvalidArgument, Name, Args.At(4));
    return SHELL_INVALID_PARAMETER;
  }
  EFI_STOP_BITS_TYPE stopBits = DefaultStopBits;
  if (!ReadStopBits(TextToNumberOrMax(Args.At(5)), &stopBits)) {
    DebugKit::Print(DebugToken::InvalidArgument, Name, Args.At(5));
    return SHELL_INVALID_PARAMETER;
  }
  UINTN count = 0;
  PoolPtr<EFI_HANDLE> handles(SerialHandles(&count));
  if (!handles) return SHELL_INVALID_PARAMETER;
  for (UINTN i = 0; i < count; ++i) {
    if (IndexFromHandle(handles[i]) != number) continue;
    EFI_SERIAL_IO_PROTOCOL *serial = nullptr;
    // Leaving the loop leads to the same NotSerialHandle message as a number that matched nothing.
    if (EFI_ERROR(gBS->HandleProtocol(handles[i], &gEfiSerialIoProtocolGuid, reinterpret_cast<VOID **>(&serial))) ||
        serial == nullptr)
      break;
    // SetAttributes sets everything in one call, so the FIFO depth and timeout, which the command
    // does not take, are passed back from the current mode to stay as they are.
    EFI_STATUS status = serial->SetAttributes(serial, baudRate, serial->Mode->ReceiveFifoDepth, serial->Mode->Timeout,
                                              parity, static_cast<UINT8>(dataBits), stopBits);
    // The driver answers this for a value it does not support, hence an exit status apart from
    // that of the other failures.
    if (status == EFI_INVALID_PARAMETER) {
      DebugKit::Print(DebugToken::SerialSettingUnsupported, Name, static_cast<UINT32>(number));
      return SHELL_UNSUPPORTED;
    }
    if (status == EFI_DEVICE_ERROR) {
      DebugKit::Print(DebugToken::SerialDeviceError, Name, static_cast<UINT32>(number));
      return SHELL_ACCESS_DENIED;
    }
    if (EFI_ERROR(status)) {
      DebugKit::Print(DebugToken::SerialModeNotSet, Name, static_cast<UINT32>(number));
      return SHELL_ACCESS_DENIED;
    }
    DebugKit::Print(DebugToken::SerialModeSet, static_cast<UINT32>(number));
    return SHELL_SUCCESS;
  }
  DebugKit::Print(DebugToken::NotSerialHandle, Name, static_cast<UINT32>(number));
  return SHELL_INVALID_PARAMETER;
}

}  // namespace

SHELL_STATUS EFIAPI SermodeCommandMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!DebugKit::Start({Name}, args, &status)) return status;
  UINTN count = args.Count();
  if (count == 0) return ShowSerialModes(0, FALSE);
  if (count == 1) {
    UINT64 number = 0;
    if (EFI_ERROR(TextToUint64(args.At(1), &number, TRUE, FALSE))) {
      DebugKit::Print(DebugToken::InvalidArgument, Name, args.At(1));
      return SHELL_INVALID_PARAMETER;
    }
    return ShowSerialModes(number, TRUE);
  }
  // Setting needs all five values: handle number, baud rate, parity, data bits and stop bits. Two
  // to four arguments are therefore too few, not a partial change.
  if (count < 5) {
    DebugKit::Print(DebugToken::TooFewArguments, Name);
    return SHELL_INVALID_PARAMETER;
  }
  if (count > 5) {
    DebugKit::Print(DebugToken::TooManyArguments, Name);
    return SHELL_INVALID_PARAMETER;
  }
  return SetSerialMode(args);
}
