// The memory file between the two sides of a pipe.
#include "base/container_of.h"
#include "base/memory.h"
#include "base/pool.h"
#include "shell/console_files.h"

namespace {

// Keeps what one side of a pipe writes in a growing memory buffer, behind the file protocol, so
// that the other side can read it back. Both sides share a single Position: after writing, it has
// to be set back before the data can be read. Each write moves Position and makes it the new End,
// and reads and seeks stop at End. The Unicode flag given at creation decides whether bytes are
// stored as they come or narrowed to 8-bit text. Closing frees the buffer and the record together.
constexpr UINT64 GrowthSlack = 1024;

struct PipeMemoryFile {
  EFI_FILE_PROTOCOL File;
  UINT8 *Buffer;
  UINT64 Position;
  // Bytes allocated, not bytes used; End never passes it, because a write reserves its room first.
  UINT64 BufferSize;
  BOOLEAN Unicode;
  UINT64 End;  // end of the data
};

PipeMemoryFile *PipeOf(EFI_FILE_PROTOCOL *This) { return ContainerOf(This, &PipeMemoryFile::File); }

// Makes the buffer hold at least Needed bytes, with room to spare.
EFI_STATUS Reserve(PipeMemoryFile &Pipe, UINT64 Needed) {
  if (Needed <= Pipe.BufferSize) return EFI_SUCCESS;
  // The slack saves a reallocation on every small write: needing 12 bytes allocates 1036, and the
  // next 1024 bytes fit without another.
  UINT64 size = Needed + GrowthSlack;
  UINT8 *grown = static_cast<UINT8 *>(ReallocatePool(Pipe.BufferSize, size, Pipe.Buffer));
  if (grown == nullptr) return EFI_OUT_OF_RESOURCES;
  // Buffer and BufferSize change only after the allocation worked, so a failed write leaves the
  // earlier data readable.
  Pipe.Buffer = grown;
  Pipe.BufferSize = size;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PipeOpen(EFI_FILE_PROTOCOL *, EFI_FILE_PROTOCOL **, const CHAR16 *, UINT64, UINT64) {
  return EFI_NOT_FOUND;
}
EFI_STATUS EFIAPI PipeSuccess(EFI_FILE_PROTOCOL *) { return EFI_SUCCESS; }
EFI_STATUS EFIAPI PipeNoGetInfo(EFI_FILE_PROTOCOL *, const EFI_GUID *, UINTN *, VOID *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI PipeNoSetInfo(EFI_FILE_PROTOCOL *, const EFI_GUID *, UINTN, const VOID *) {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI PipeClose(EFI_FILE_PROTOCOL *This) {
  PipeMemoryFile *pipe = PipeOf(This);
  FreePool(pipe->Buffer);
  FreePool(pipe);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PipeGetPosition(EFI_FILE_PROTOCOL *This, UINT64 *Position) {
  if (Position == nullptr) return EFI_INVALID_PARAMETER;
  *Position = PipeOf(This)->Position;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PipeSetPosition(EFI_FILE_PROTOCOL *This, UINT64 Position) {
  PipeMemoryFile *pipe = PipeOf(This);
  // A position equal to End is accepted and the next read then returns 0 bytes; anything further
  // is refused.
  if (Position > pipe->End) return EFI_INVALID_PARAMETER;
  pipe->Position = Position;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PipeRead(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer) {
  if (BufferSize == nullptr) return EFI_INVALID_PARAMETER;
  PipeMemoryFile *pipe = PipeOf(This);
  // Position can lie beyond End in a new UCS-2 pipe, where it is 2 and End is 0. The comparison
  // keeps the unsigned subtraction from wrapping to a huge count.
  UINT64 available = pipe->End > pipe->Position ? pipe->End - pipe->Position : 0;
  // A short read is a success: with 6 bytes left, a request for 10 returns 6, and the following
  // one returns 0, which marks the end.
  UINTN n = *BufferSize < available ? *BufferSize : available;
  if (n != 0 && Buffer == nullptr) return EFI_INVALID_PARAMETER;
  CopyMem(Buffer, pipe->Buffer + pipe->Position, n);
  pipe->Position += n;
  *BufferSize = n;
  return EFI_SUCCESS;
}

// UCS-2 pipes store the bytes as written; 8-bit pipes store the text of BufferSize bytes
// (up to a NUL within them) narrowed, with a NUL behind it that the next write overwrites.
EFI_STATUS EFIAPI PipeWrite(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, const VOID *Buffer) {
  if (BufferSize == nullptr || (Buffer == nullptr && *BufferSize != 0)) return EFI_INVALID_PARAMETER;
  PipeMemoryFile *pipe = PipeOf(This);
  if (pipe->Unicode) {
    if (EFI_ERROR(Reserve(*pipe, pipe->Position + *BufferSize))) return EFI_OUT_OF_RESOURCES;
    CopyMem(pipe->Buffer + pipe->Position, Buffer, *BufferSize);
    pipe->Position += *BufferSize;
  } else {
    const CHAR16 *text = static_cast<const CHAR16 *>(Buffer);
    UINTN count = *BufferSize / sizeof(CHAR16);
    UINTN length = 0;
    while (length < count && text[length] != 0) ++length;
    // The extra byte is for the NUL. Writing "hi" at position 0 reserves 3 bytes and stores 'h',
    // 'i' and 0, but moves Position only to 2, so the NUL is not part of the data.
    if (EFI_ERROR(Reserve(*pipe, pipe->Position + length + 1))) return EFI_OUT_OF_RESOURCES;
    for (UINTN i = 0; i < length; ++i) pipe->Buffer[pipe->Position + i] = static_cast<UINT8>(text[i]);
    pipe->Buffer[pipe->Position + length] = 0;
    pipe->Position += length;
  }
  // A write also cuts off what lay behind it: after seeking to 2 in 100 bytes of data, writing 10
  // bytes to a UCS-2 pipe leaves End at 12.
  pipe->End = pipe->Position;
  return EFI_SUCCESS;
}

}  // namespace

EFI_FILE_PROTOCOL *CreatePipeMemoryFile(BOOLEAN Unicode) {
  PipeMemoryFile *pipe = AllocateZeroPoolOf<PipeMemoryFile>();
  if (pipe == nullptr) return nullptr;
  pipe->File = EFI_FILE_PROTOCOL{EFI_FILE_PROTOCOL_REVISION,
                                 PipeOpen,
                                 PipeClose,
                                 PipeSuccess,
                                 PipeRead,
                                 PipeWrite,
                                 PipeGetPosition,
                                 PipeSetPosition,
                                 PipeNoGetInfo,
                                 PipeNoSetInfo,
                                 PipeSuccess,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
  pipe->Unicode = Unicode;
  if (Unicode) {
    pipe->Buffer = static_cast<UINT8 *>(AllocateZeroPool(sizeof(CHAR16)));
    if (pipe->Buffer == nullptr) {
      FreePool(pipe);
      return nullptr;
    }
    // The bytes FF FE are the little-endian UCS-2 byte order mark, and writing starts behind them.
    // End is still 0, so the pipe reads as empty until the first write moves End past the mark.
    pipe->Buffer[0] = 0xFF;
    pipe->Buffer[1] = 0xFE;
    pipe->Position = 2;
    pipe->BufferSize = 2;
  }
  return &pipe->File;
}
