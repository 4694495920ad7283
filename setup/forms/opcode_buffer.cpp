/*
 * Grows a byte buffer of IFR opcodes and finishes it as a forms package. AppendRawOpcode stamps
 * the opcode header and takes room from ReserveOpcodeSpace, which moves Used forward and may move
 * the whole block, so an address returned earlier holds only until the next append.
 * NewFormsPackageBuffer comes first and TakeFormsPackage last, because the lengths are known only
 * at the end.
 */
#include "forms/opcode_buffer.h"

#include "base/memory.h"
#include "base/pool.h"

namespace {
constexpr UINTN kInitialCapacity = 512;
constexpr UINTN kGrowthSlack = 512;
}  // namespace

OpcodeBuffer *NewOpcodeBuffer() {
  OpcodeBuffer *buf = AllocateZeroPoolOf<OpcodeBuffer>();
  if (!buf) return nullptr;
  buf->Buffer = static_cast<UINT8 *>(AllocateZeroPool(kInitialCapacity));
  if (!buf->Buffer) {
    FreePool(buf);
    return nullptr;
  }
  buf->Capacity = kInitialCapacity;
  return buf;
}

VOID FreeOpcodeBuffer(OpcodeBuffer *Buf) {
  if (!Buf) return;
  FreePool(Buf->Buffer);
  FreePool(Buf);
}

OpcodeBuffer *NewFormsPackageBuffer() {
  OpcodeBuffer *buf = NewOpcodeBuffer();
  if (buf && !ReserveOpcodeSpace(buf, 8)) {
    FreeOpcodeBuffer(buf);
    return nullptr;
  }
  return buf;
}

UINT8 *TakeFormsPackage(OpcodeBuffer *Buf, bool Complete) {
  if (!Buf || !Complete || Buf->Used < 8) {
    FreeOpcodeBuffer(Buf);
    return nullptr;
  }
  const UINT32 length = static_cast<UINT32>(Buf->Used);
  // The package header keeps its length in the low 24 bits and its type in the top 8, and that
  // length leaves out the 4-byte total before it. With Used 0x30 the total is 0x30 and the header
  // 0x0200002C.
  const UINT32 header = static_cast<UINT32>(Buf->Used - 4) | static_cast<UINT32>(EFI_HII_PACKAGE_FORMS) << 24;
  CopyMem(Buf->Buffer, &length, 4);
  CopyMem(Buf->Buffer + 4, &header, 4);
  UINT8 *bytes = Buf->Buffer;
  FreePool(Buf);
  return bytes;
}

UINT8 *ReserveOpcodeSpace(OpcodeBuffer *Buf, UINTN Size) {
  if (!Buf || !Buf->Buffer || Size > ~static_cast<UINTN>(0) - Buf->Used - kGrowthSlack - Buf->Capacity) return nullptr;
  // With Capacity 512, Used 500 and Size 21, the 521 bytes do not fit and the new capacity is
  // 1045.
  if (Buf->Capacity < Buf->Used + Size) {
    // A failed reallocation keeps the old buffer: callers see NULL and nothing changes.
    const UINTN capacity = Buf->Capacity + Size + kGrowthSlack;
    UINT8 *grown = static_cast<UINT8 *>(ReallocatePool(Buf->Capacity, capacity, Buf->Buffer));
    if (!grown) return nullptr;
    Buf->Buffer = grown;
    Buf->Capacity = capacity;
  }
  UINT8 *at = Buf->Buffer + Buf->Used;
  Buf->Used += Size;
  return at;
}

UINT8 *AppendRawOpcode(OpcodeBuffer *Buf, VOID *Template, UINT8 OpCode, UINTN Length, UINTN Extra, BOOLEAN Scope) {
  // The IFR header has 7 bits for the length beside the scope bit, so 0x7F is the largest opcode.
  if (!Template || Length < sizeof(EFI_IFR_OP_HEADER) || Length + Extra > 0x7F) return nullptr;
  auto *header = static_cast<EFI_IFR_OP_HEADER *>(Template);
  header->OpCode = OpCode;
  header->Length = static_cast<UINT8>(Length + Extra);
  header->Scope = Scope ? 1 : 0;
  UINT8 *at = ReserveOpcodeSpace(Buf, Length + Extra);
  if (!at) return nullptr;
  CopyMem(at, Template, Length);
  ZeroMem(at + Length, Extra);
  return at;
}
