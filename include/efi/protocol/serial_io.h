// Serial I/O protocol with its mode record and control bits.
#pragma once
#include "efi/system_table.h"

// Defines the table for driving a serial port and the record of its current settings. A caller
// sets the line format with SetAttributes and the control lines with SetControl, then moves bytes
// with Write and Read; Mode shows the settings now in effect. Modem and buffer state is fetched
// live through GetControl rather than read from Mode.
#define EFI_SERIAL_IO_PROTOCOL_GUID \
  EFI_GUID_INIT(0xbb25cf6f, 0xf1d4, 0x11d2, 0x9a, 0x0c, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0xfd)
inline constexpr EFI_GUID gEfiSerialIoProtocolGuid = EFI_SERIAL_IO_PROTOCOL_GUID;
#define EFI_SERIAL_IO_PROTOCOL_REVISION 0x00010000U
#define EFI_SERIAL_IO_PROTOCOL_REVISION1p1 0x00010001U

enum EFI_PARITY_TYPE : UINT32 { DefaultParity, NoParity, EvenParity, OddParity, MarkParity, SpaceParity };
enum EFI_STOP_BITS_TYPE : UINT32 { DefaultStopBits, OneStopBit, OneFiveStopBits, TwoStopBits };

// Control bits: the first six are modem lines, the rest states and loopback/flow switches.
#define EFI_SERIAL_DATA_TERMINAL_READY 0x0001U
#define EFI_SERIAL_REQUEST_TO_SEND 0x0002U
#define EFI_SERIAL_CLEAR_TO_SEND 0x0010U
#define EFI_SERIAL_DATA_SET_READY 0x0020U
#define EFI_SERIAL_RING_INDICATE 0x0040U
#define EFI_SERIAL_CARRIER_DETECT 0x0080U
// The two buffer-empty bits and the four input lines above are reported by GetControl only;
// SetControl does not accept them.
#define EFI_SERIAL_INPUT_BUFFER_EMPTY 0x0100U
#define EFI_SERIAL_OUTPUT_BUFFER_EMPTY 0x0200U
#define EFI_SERIAL_HARDWARE_LOOPBACK_ENABLE 0x1000U
#define EFI_SERIAL_SOFTWARE_LOOPBACK_ENABLE 0x2000U
#define EFI_SERIAL_HARDWARE_FLOW_CONTROL_ENABLE 0x4000U

struct SERIAL_IO_MODE {
  // The control bits this device supports, not their present state.
  UINT32 ControlMask;
  UINT32 Timeout;  // microseconds before a Read or Write gives up
  UINT64 BaudRate;
  UINT32 ReceiveFifoDepth;
  UINT32 DataBits;
  UINT32 Parity;    // EFI_PARITY_TYPE
  UINT32 StopBits;  // EFI_STOP_BITS_TYPE
};
static_assert(offsetof(SERIAL_IO_MODE, BaudRate) == 8 && offsetof(SERIAL_IO_MODE, ReceiveFifoDepth) == 16 &&
              offsetof(SERIAL_IO_MODE, StopBits) == 28 && sizeof(SERIAL_IO_MODE) == 32);

struct EFI_SERIAL_IO_PROTOCOL {
  UINT32 Revision;
  EFI_STATUS(EFIAPI *Reset)(EFI_SERIAL_IO_PROTOCOL *This);
  // Zero for the rate, FIFO depth, timeout or data bits, or a Default enumerator, asks for the
  // device's own default.
  EFI_STATUS(EFIAPI *SetAttributes)(EFI_SERIAL_IO_PROTOCOL *This, UINT64 BaudRate, UINT32 ReceiveFifoDepth,
                                    UINT32 Timeout, EFI_PARITY_TYPE Parity, UINT8 DataBits,
                                    EFI_STOP_BITS_TYPE StopBits);
  EFI_STATUS(EFIAPI *SetControl)(EFI_SERIAL_IO_PROTOCOL *This, UINT32 Control);
  EFI_STATUS(EFIAPI *GetControl)(EFI_SERIAL_IO_PROTOCOL *This, UINT32 *Control);
  // *BufferSize is in and out for both transfers: after a timeout it holds the bytes really moved,
  // which may be fewer than asked.
  EFI_STATUS(EFIAPI *Write)(EFI_SERIAL_IO_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer);
  EFI_STATUS(EFIAPI *Read)(EFI_SERIAL_IO_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer);
  SERIAL_IO_MODE *Mode;
  // Revision 1.1
  const EFI_GUID *DeviceTypeGuid;
};
static_assert(offsetof(EFI_SERIAL_IO_PROTOCOL, Reset) == 8 && offsetof(EFI_SERIAL_IO_PROTOCOL, Write) == 40 &&
              offsetof(EFI_SERIAL_IO_PROTOCOL, Mode) == 56 && offsetof(EFI_SERIAL_IO_PROTOCOL, DeviceTypeGuid) == 64 &&
              sizeof(EFI_SERIAL_IO_PROTOCOL) == 72);
