// MTFTPv4 protocol and its service binding, with the TFTP packet forms.
#pragma once
#include "efi/protocol/service_binding.h"

// Describes a TFTP client service: the packets it exchanges, the settings of an instance, and the
// token that carries one transfer. A client creates a child through the service binding, calls
// Configure, then passes a token to ReadFile, WriteFile or ReadDirectory. The token names the
// file, supplies a buffer or callbacks for the data, and receives the final status. Wire packets
// are byte-packed, while the other structures use natural alignment, and the asserts hold both to
// their expected offsets.
#define EFI_MTFTP4_SERVICE_BINDING_PROTOCOL_GUID \
  EFI_GUID_INIT(0x2fe800be, 0x8f01, 0x4aa6, 0x94, 0x6b, 0xd7, 0x13, 0x88, 0xe1, 0x83, 0x3f)
inline constexpr EFI_GUID gEfiMtftp4ServiceBindingProtocolGuid = EFI_MTFTP4_SERVICE_BINDING_PROTOCOL_GUID;
#define EFI_MTFTP4_PROTOCOL_GUID \
  EFI_GUID_INIT(0x78247c57, 0x63db, 0x4708, 0x99, 0xc2, 0xa8, 0xb4, 0xa9, 0xa6, 0x1f, 0x6b)
inline constexpr EFI_GUID gEfiMtftp4ProtocolGuid = EFI_MTFTP4_PROTOCOL_GUID;

// These are host-order values, but OpCode is stored in network order. DATA travels as bytes 00 03,
// which a little-endian CPU loads as 0x0300, so swap before comparing.
#define EFI_MTFTP4_OPCODE_RRQ 1
#define EFI_MTFTP4_OPCODE_WRQ 2
#define EFI_MTFTP4_OPCODE_DATA 3
#define EFI_MTFTP4_OPCODE_ACK 4
#define EFI_MTFTP4_OPCODE_ERROR 5
#define EFI_MTFTP4_OPCODE_OACK 6
#define EFI_MTFTP4_OPCODE_DIR 7
// DATA8 and ACK8 carry 64-bit block numbers in place of the 16-bit ones of DATA and ACK.
#define EFI_MTFTP4_OPCODE_DATA8 8
#define EFI_MTFTP4_OPCODE_ACK8 9

// Values for ErrorCode in an ERROR packet, also in network order on the wire; they are not
// EFI_STATUS codes.
#define EFI_MTFTP4_ERRORCODE_NOT_DEFINED 0
#define EFI_MTFTP4_ERRORCODE_FILE_NOT_FOUND 1
#define EFI_MTFTP4_ERRORCODE_ACCESS_VIOLATION 2
#define EFI_MTFTP4_ERRORCODE_DISK_FULL 3
#define EFI_MTFTP4_ERRORCODE_ILLEGAL_OPERATION 4
#define EFI_MTFTP4_ERRORCODE_UNKNOWN_TRANSFER_ID 5
#define EFI_MTFTP4_ERRORCODE_FILE_ALREADY_EXISTS 6
#define EFI_MTFTP4_ERRORCODE_NO_SUCH_USER 7
#define EFI_MTFTP4_ERRORCODE_REQUEST_DENIED 8

// Packets as on the wire (network byte order), byte-packed.
#pragma pack(push, 1)
struct EFI_MTFTP4_REQ_HEADER {
  UINT16 OpCode;
  // Only the start of the text: the file name, the mode and any option and value strings follow
  // one another, each ended by a zero byte.
  UINT8 Filename[1];
};
struct EFI_MTFTP4_OACK_HEADER {
  UINT16 OpCode;
  // Start of the accepted options, stored as zero-terminated name and value strings in turn.
  UINT8 Data[1];
};
struct EFI_MTFTP4_DATA_HEADER {
  UINT16 OpCode;
  // Sixteen bits, in network order, so the largest number it can hold is 65535.
  UINT16 Block;
  UINT8 Data[1];
};
struct EFI_MTFTP4_ACK_HEADER {
  UINT16 OpCode;
  UINT16 Block[1];
};
struct EFI_MTFTP4_DATA8_HEADER {
  UINT16 OpCode;
  // Packing puts this 8-byte field at offset 2. Keep access through the packed type, because an
  // ordinary UINT64 pointer would promise an alignment it lacks.
  UINT64 Block;
  UINT8 Data[1];
};
struct EFI_MTFTP4_ACK8_HEADER {
  UINT16 OpCode;
  UINT64 Block[1];
};
struct EFI_MTFTP4_ERROR_HEADER {
  UINT16 OpCode;
  UINT16 ErrorCode;
  UINT8 ErrorMessage[1];
};
// Every variant starts with OpCode at offset 0, so read that first and then choose the member it
// calls for. Check the packet length as well, since the union says nothing about how many bytes
// arrived.
union EFI_MTFTP4_PACKET {
  UINT16 OpCode;
  EFI_MTFTP4_REQ_HEADER Rrq;
  EFI_MTFTP4_REQ_HEADER Wrq;
  EFI_MTFTP4_OACK_HEADER Oack;
  EFI_MTFTP4_DATA_HEADER Data;
  EFI_MTFTP4_ACK_HEADER Ack;
  EFI_MTFTP4_DATA8_HEADER Data8;
  EFI_MTFTP4_ACK8_HEADER Ack8;
  EFI_MTFTP4_ERROR_HEADER Error;
};
#pragma pack(pop)
// The 11 bytes come from the largest fixed part, DATA8: 2 + 8 + 1. This is not a maximum packet
// size, so never use it to size a receive buffer.
static_assert(offsetof(EFI_MTFTP4_DATA_HEADER, Data) == 4 && offsetof(EFI_MTFTP4_DATA8_HEADER, Block) == 2 &&
              offsetof(EFI_MTFTP4_DATA8_HEADER, Data) == 10 && offsetof(EFI_MTFTP4_ERROR_HEADER, ErrorMessage) == 4 &&
              sizeof(EFI_MTFTP4_PACKET) == 11);

// One option as two zero-terminated strings; numbers are text too, such as "blksize" with "1024".
struct EFI_MTFTP4_OPTION {
  UINT8 *OptionStr;
  UINT8 *ValueStr;
};
static_assert(sizeof(EFI_MTFTP4_OPTION) == 16);

struct EFI_MTFTP4_CONFIG_DATA {
  BOOLEAN UseDefaultSetting;
  EFI_IPv4_ADDRESS StationIp;
  EFI_IPv4_ADDRESS SubnetMask;
  UINT16 LocalPort;
  EFI_IPv4_ADDRESS GatewayIp;
  EFI_IPv4_ADDRESS ServerIp;
  UINT16 InitialServerPort;
  UINT16 TryCount;
  UINT16 TimeoutValue;  // seconds
};
// Addresses are byte arrays with alignment 1, so StationIp directly follows the BOOLEAN at 1.
// SubnetMask ends at 9, and one padding byte brings LocalPort to 10.
static_assert(offsetof(EFI_MTFTP4_CONFIG_DATA, StationIp) == 1 && offsetof(EFI_MTFTP4_CONFIG_DATA, LocalPort) == 10 &&
              offsetof(EFI_MTFTP4_CONFIG_DATA, GatewayIp) == 12 && offsetof(EFI_MTFTP4_CONFIG_DATA, ServerIp) == 16 &&
              offsetof(EFI_MTFTP4_CONFIG_DATA, InitialServerPort) == 20 &&
              offsetof(EFI_MTFTP4_CONFIG_DATA, TimeoutValue) == 24 && sizeof(EFI_MTFTP4_CONFIG_DATA) == 26);

// "Optoins" is the standard's own spelling of these two members.
struct EFI_MTFTP4_MODE_DATA {
  EFI_MTFTP4_CONFIG_DATA ConfigData;
  UINT8 SupportedOptionCount;
  // An array of string pointers with SupportedOptionCount entries, not a single text block.
  UINT8 **SupportedOptoins;
  UINT8 UnsupportedOptionCount;
  UINT8 **UnsupportedOptoins;
};
static_assert(offsetof(EFI_MTFTP4_MODE_DATA, SupportedOptionCount) == 26 &&
              offsetof(EFI_MTFTP4_MODE_DATA, SupportedOptoins) == 32 &&
              offsetof(EFI_MTFTP4_MODE_DATA, UnsupportedOptionCount) == 40 &&
              offsetof(EFI_MTFTP4_MODE_DATA, UnsupportedOptoins) == 48 && sizeof(EFI_MTFTP4_MODE_DATA) == 56);

// Replaces the matching Configure values for one request, leaving the instance's own settings as
// they are.
struct EFI_MTFTP4_OVERRIDE_DATA {
  EFI_IPv4_ADDRESS GatewayIp;
  EFI_IPv4_ADDRESS ServerIp;
  UINT16 ServerPort;
  UINT16 TryCount;
  UINT16 TimeoutValue;
};
static_assert(offsetof(EFI_MTFTP4_OVERRIDE_DATA, ServerPort) == 8 && sizeof(EFI_MTFTP4_OVERRIDE_DATA) == 14);

// Declared ahead because the callback types take pointers to these structures, while the token in
// turn holds those callbacks.
struct EFI_MTFTP4_PROTOCOL;
struct EFI_MTFTP4_TOKEN;

// Called for each packet that arrives. Returning anything but EFI_SUCCESS aborts the transfer.
typedef EFI_STATUS(EFIAPI *EFI_MTFTP4_CHECK_PACKET)(EFI_MTFTP4_PROTOCOL *This, EFI_MTFTP4_TOKEN *Token,
                                                    UINT16 PacketLen, EFI_MTFTP4_PACKET *Paket);
typedef EFI_STATUS(EFIAPI *EFI_MTFTP4_TIMEOUT_CALLBACK)(EFI_MTFTP4_PROTOCOL *This, EFI_MTFTP4_TOKEN *Token);
// Supplies the next block of an upload when the token has no Buffer; the callback reports the
// block's size through Length.
typedef EFI_STATUS(EFIAPI *EFI_MTFTP4_PACKET_NEEDED)(EFI_MTFTP4_PROTOCOL *This, EFI_MTFTP4_TOKEN *Token,
                                                     UINT16 *Length, VOID **Buffer);

// State of one transfer, owned by the caller. With an Event set, the token and all it points to
// must outlive the call, until the event is signalled.
struct EFI_MTFTP4_TOKEN {
  EFI_STATUS Status;
  EFI_EVENT Event;  // NULL: the call blocks
  EFI_MTFTP4_OVERRIDE_DATA *OverrideData;
  UINT8 *Filename;
  // NULL selects "octet", the binary mode.
  UINT8 *ModeStr;
  UINT32 OptionCount;
  EFI_MTFTP4_OPTION *OptionList;
  // In and out: the size of Buffer going in, the number of bytes transferred coming back, so set
  // it again before reusing the token.
  UINT64 BufferSize;
  // May be NULL if callbacks handle the data: CheckPacket takes it on a read, PacketNeeded
  // provides it on a write.
  VOID *Buffer;
  VOID *Context;
  EFI_MTFTP4_CHECK_PACKET CheckPacket;
  EFI_MTFTP4_TIMEOUT_CALLBACK TimeoutCallback;
  EFI_MTFTP4_PACKET_NEEDED PacketNeeded;
};
static_assert(offsetof(EFI_MTFTP4_TOKEN, Event) == 8 && offsetof(EFI_MTFTP4_TOKEN, Filename) == 24 &&
              offsetof(EFI_MTFTP4_TOKEN, OptionCount) == 40 && offsetof(EFI_MTFTP4_TOKEN, OptionList) == 48 &&
              offsetof(EFI_MTFTP4_TOKEN, BufferSize) == 56 && offsetof(EFI_MTFTP4_TOKEN, Context) == 72 &&
              offsetof(EFI_MTFTP4_TOKEN, CheckPacket) == 80 && offsetof(EFI_MTFTP4_TOKEN, PacketNeeded) == 96 &&
              sizeof(EFI_MTFTP4_TOKEN) == 104);

struct EFI_MTFTP4_PROTOCOL {
  EFI_STATUS(EFIAPI *GetModeData)(EFI_MTFTP4_PROTOCOL *This, EFI_MTFTP4_MODE_DATA *ModeData);
  // NULL resets the instance and aborts its pending work.
  EFI_STATUS(EFIAPI *Configure)(EFI_MTFTP4_PROTOCOL *This, EFI_MTFTP4_CONFIG_DATA *MtftpConfigData);
  // *Packet is pool memory the caller frees.
  EFI_STATUS(EFIAPI *GetInfo)(EFI_MTFTP4_PROTOCOL *This, EFI_MTFTP4_OVERRIDE_DATA *OverrideData, UINT8 *Filename,
                              UINT8 *ModeStr, UINT8 OptionCount, EFI_MTFTP4_OPTION *OptionList,
                              UINT32 *PacketLength, EFI_MTFTP4_PACKET **Packet);
  // Allocates the array returned through OptionList; the caller frees it.
  EFI_STATUS(EFIAPI *ParseOptions)(EFI_MTFTP4_PROTOCOL *This, UINT32 PacketLen, EFI_MTFTP4_PACKET *Packet,
                                   UINT32 *OptionCount, EFI_MTFTP4_OPTION **OptionList);
  EFI_STATUS(EFIAPI *ReadFile)(EFI_MTFTP4_PROTOCOL *This, EFI_MTFTP4_TOKEN *Token);
  EFI_STATUS(EFIAPI *WriteFile)(EFI_MTFTP4_PROTOCOL *This, EFI_MTFTP4_TOKEN *Token);
  EFI_STATUS(EFIAPI *ReadDirectory)(EFI_MTFTP4_PROTOCOL *This, EFI_MTFTP4_TOKEN *Token);
  // Drives the network stack by hand, useful while waiting on a token's event at a raised pace.
  EFI_STATUS(EFIAPI *Poll)(EFI_MTFTP4_PROTOCOL *This);
};
static_assert(offsetof(EFI_MTFTP4_PROTOCOL, GetInfo) == 16 && offsetof(EFI_MTFTP4_PROTOCOL, ReadFile) == 32 &&
              offsetof(EFI_MTFTP4_PROTOCOL, Poll) == 56 && sizeof(EFI_MTFTP4_PROTOCOL) == 64);
