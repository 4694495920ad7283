// Packet buffers: a packet is a list of byte ranges ("entries") over storage that one or
// more packets share, so headers go in front, fragments are cut out and received frames
// are wrapped without copying payload.
//
// A packet lives while its RefCount is above 0; its storage (the vector) while the
// vector's RefCount is. Storage that belongs to somebody else (a received frame, a
// caller's buffers, a parent packet's vector) has a Free routine, called exactly once
// when the last packet over it dies. Every routine that cannot allocate returns null and
// keeps nothing it took; offsets out of range give null or 0, never an access outside
// the entries.
#pragma once
#include "base/list.h"
#include "efi/status.h"

constexpr UINT32 kPacketBufferSignature = 0x6675626E;  // "nbuf"
constexpr UINT32 kPacketVectorSignature = 0x6365766E;  // "nvec"
constexpr UINT32 kPacketQueueSignature = 0x7571626E;   // "nbqu"
constexpr UINT32 kPacketProtocolDataSize = 64;
// PacketVector.Flags: block 0 belongs to the vector although a Free routine is set.
constexpr UINT32 kVectorOwnsFirstBlock = 0x1;

typedef VOID (*PacketFreeRoutine)(VOID *Argument);

struct PacketBlock {
  UINT32 Length;
  UINT8 *Bytes;
};

struct PacketBlockOp {
  UINT8 *BlockHead;  // the bounds this entry may use
  UINT8 *BlockTail;
  UINT8 *Head;  // the data in use: BlockHead <= Head <= Tail <= BlockTail
  UINT8 *Tail;
  UINT32 Size;  // Tail - Head
};

// One piece of a caller's data; the layout of the fragment tables of the UEFI network
// protocols.
struct PacketFragment {
  UINT32 Length;
  UINT8 *Bytes;
};
static_assert(sizeof(PacketFragment) == 16);

struct PacketVector {
  UINT32 Signature;
  INTN RefCount;
  PacketFreeRoutine Free;
  VOID *Argument;
  UINT32 Flags;
  UINT32 Length;
  UINT32 BlockCount;
  PacketBlock Blocks[1];
};

struct PacketBuffer {
  UINT32 Signature;
  INTN RefCount;
  LIST_ENTRY Link;
  UINT8 *NetworkHeader;
  UINT8 *TransportHeader;
  UINT8 *ExtraHeader;
  alignas(8) UINT8 ProtocolData[kPacketProtocolDataSize];  // scratch of the layer holding the packet
  PacketVector *Vector;
  UINT32 BlockOpCount;
  UINT32 TotalSize;
  PacketBlockOp BlockOps[1];
};

struct PacketQueue {
  UINT32 Signature;
  INTN RefCount;
  LIST_ENTRY Link;
  LIST_ENTRY Packets;  // linked through PacketBuffer.Link
  UINT32 ByteCount;
  UINT32 PacketCount;
};

// A packet with BlockOpCount zeroed entries and, unless BlockCount is 0, a vector of
// BlockCount zeroed blocks (RefCount 1, no Free routine).
PacketBuffer *AllocatePacketStructure(UINT32 BlockCount, UINT32 BlockOpCount);
// One block of Length fresh bytes, all of it tail space.
PacketBuffer *AllocatePacketBuffer(UINT32 Length);
// Turns Length bytes at the front of an empty single-entry packet into head space.
inline VOID ReservePacketHead(PacketBuffer *Packet, UINT32 Length) {
  Packet->BlockOps[0].Head += Length;
  Packet->BlockOps[0].Tail += Length;
}
VOID FreePacketBuffer(PacketBuffer *Packet);
VOID FreePacketVector(PacketVector *Vector);
// The Free routine of packets cut from another: Argument is the parent's vector.
VOID ReleaseParentVector(VOID *Argument);

// The data byte at Offset (and the entry holding it); null when Offset >= TotalSize.
UINT8 *GetPacketByte(PacketBuffer *Packet, UINT32 Offset, UINT32 *Index);
// Grows the data by Length bytes at the front or the back; the first new byte, or null
// when the chosen entry lacks the room.
UINT8 *AllocatePacketSpace(PacketBuffer *Packet, UINT32 Length, BOOLEAN FromHead);
// Removes up to Length bytes from the front or the back; the bytes removed.
UINT32 TrimPacketBuffer(PacketBuffer *Packet, UINT32 Length, BOOLEAN FromHead);
// Copies up to Length bytes from data offset Offset; the bytes copied.
UINT32 CopyPacketData(PacketBuffer *Packet, UINT32 Offset, UINT32 Length, UINT8 *Destination);
// A single-block copy with HeadSpace bytes reserved in front.
PacketBuffer *DuplicatePacketBuffer(PacketBuffer *Packet, UINT32 HeadSpace);
// A new record over the same storage.
PacketBuffer *ClonePacketBuffer(PacketBuffer *Packet);
// Length bytes from Offset shown without copying, behind HeadSpace fresh bytes.
PacketBuffer *GetPacketFragment(PacketBuffer *Packet, UINT32 Offset, UINT32 Length, UINT32 HeadSpace);
// One {Size, Head} row per non-empty entry; EFI_BUFFER_TOO_SMALL when *Count is short.
EFI_STATUS BuildPacketFragmentTable(PacketBuffer *Packet, PacketFragment *Table, UINT32 *Count);
// A packet over a caller's fragments, with HeadSpace bytes in front; the first
// HeadLength bytes are gathered into the head block when the first fragment is shorter.
// Free(Argument) is called when the packet's storage dies (never when this fails).
PacketBuffer *PacketBufferFromFragments(PacketFragment *Fragments, UINT32 FragmentCount, UINT32 HeadSpace,
                                        UINT32 HeadLength, PacketFreeRoutine Free, VOID *Argument);
// One packet over the data of every packet of a list (a pool list head); the list and
// its packets are freed with it.
PacketBuffer *PacketBufferFromList(LIST_ENTRY *List);
// The same over a list kept elsewhere, with its own Free routine.
PacketBuffer *PacketBufferOverList(LIST_ENTRY *List, PacketFreeRoutine Free, VOID *Argument);
// Unlinks and frees every packet of the list.
VOID FreePacketBufferList(LIST_ENTRY *List);
// Copies up to Length bytes from the front of the queue without removing them.
UINT32 CopyPacketQueueFront(PacketQueue *Queue, UINT32 Length, UINT8 *Destination);

// The 16-bit ones'-complement sum (not its complement) of bytes read as 16-bit words in
// memory order; an odd last byte is a word of its own.
UINT16 ChecksumBlock(const UINT8 *Bytes, UINT32 Length);
// The same sum over the packet's data.
UINT16 ChecksumPacketBuffer(PacketBuffer *Packet);
// Adds two ones'-complement sums.
UINT16 AddChecksums(UINT16 A, UINT16 B);
