// File protocol (revision 2, with the asynchronous Ex members), open modes and attributes.
#pragma once
#include "efi/system_table.h"

// Gives access to files and directories through handles that are themselves instances of this
// table. Open on a directory handle yields a new handle, reads and writes move that handle's own
// position, and Close or Delete ends its life. The Ex members do the same work through a token and
// exist only from revision 2, so check Revision before calling them.
#define EFI_FILE_PROTOCOL_REVISION 0x00010000ULL
#define EFI_FILE_PROTOCOL_REVISION2 0x00020000ULL
#define EFI_FILE_PROTOCOL_LATEST_REVISION EFI_FILE_PROTOCOL_REVISION2

// Open modes: READ, READ|WRITE or READ|WRITE|CREATE.
#define EFI_FILE_MODE_READ 0x0000000000000001ULL
#define EFI_FILE_MODE_WRITE 0x0000000000000002ULL
// Opens the file if it exists and creates it otherwise; the Attributes argument of Open matters
// only in this mode.
#define EFI_FILE_MODE_CREATE 0x8000000000000000ULL

// File attributes (EFI_FILE_INFO.Attribute and the Attributes of Open).
#define EFI_FILE_READ_ONLY 0x0000000000000001ULL
#define EFI_FILE_HIDDEN 0x0000000000000002ULL
#define EFI_FILE_SYSTEM 0x0000000000000004ULL
#define EFI_FILE_RESERVED 0x0000000000000008ULL
#define EFI_FILE_DIRECTORY 0x0000000000000010ULL
#define EFI_FILE_ARCHIVE 0x0000000000000020ULL
// The union of the settable bits, 0x01+0x02+0x04+0x10+0x20 = 0x37; the reserved bit 0x08 is left
// out.
#define EFI_FILE_VALID_ATTR 0x0000000000000037ULL

// The request of an asynchronous Ex call; Event is signalled when Status is final.
struct EFI_FILE_IO_TOKEN {
  // With a null event the Ex call completes before it returns.
  EFI_EVENT Event;
  EFI_STATUS Status;
  // Holds the requested byte count going in and the count actually transferred when done, so reset
  // it before reusing the token.
  UINTN BufferSize;
  VOID *Buffer;
};
static_assert(sizeof(EFI_FILE_IO_TOKEN) == 32 && offsetof(EFI_FILE_IO_TOKEN, Status) == 8 &&
              offsetof(EFI_FILE_IO_TOKEN, BufferSize) == 16 && offsetof(EFI_FILE_IO_TOKEN, Buffer) == 24);

struct EFI_FILE_PROTOCOL {
  UINT64 Revision;
  EFI_STATUS(EFIAPI *Open)(EFI_FILE_PROTOCOL *This, EFI_FILE_PROTOCOL **NewHandle, const CHAR16 *FileName,
                           UINT64 OpenMode, UINT64 Attributes);
  EFI_STATUS(EFIAPI *Close)(EFI_FILE_PROTOCOL *This);
  // Closes the handle even when the file could not be deleted; do not use it afterwards in either
  // case.
  EFI_STATUS(EFIAPI *Delete)(EFI_FILE_PROTOCOL *This);
  // On a directory each call returns one entry as an EFI_FILE_INFO, and a size of 0 marks the end.
  // If the buffer is too small for the entry, BufferSize receives the size needed.
  EFI_STATUS(EFIAPI *Read)(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer);
  EFI_STATUS(EFIAPI *Write)(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, const VOID *Buffer);
  EFI_STATUS(EFIAPI *GetPosition)(EFI_FILE_PROTOCOL *This, UINT64 *Position);
  // All bits set moves to the end of the file. A directory accepts only 0, which restarts its
  // listing.
  EFI_STATUS(EFIAPI *SetPosition)(EFI_FILE_PROTOCOL *This, UINT64 Position);
  EFI_STATUS(EFIAPI *GetInfo)(EFI_FILE_PROTOCOL *This, const EFI_GUID *InformationType, UINTN *BufferSize,
                              VOID *Buffer);
  EFI_STATUS(EFIAPI *SetInfo)(EFI_FILE_PROTOCOL *This, const EFI_GUID *InformationType, UINTN BufferSize,
                              const VOID *Buffer);
  EFI_STATUS(EFIAPI *Flush)(EFI_FILE_PROTOCOL *This);
  // Revision 2
  EFI_STATUS(EFIAPI *OpenEx)(EFI_FILE_PROTOCOL *This, EFI_FILE_PROTOCOL **NewHandle, const CHAR16 *FileName,
                             UINT64 OpenMode, UINT64 Attributes, EFI_FILE_IO_TOKEN *Token);
  EFI_STATUS(EFIAPI *ReadEx)(EFI_FILE_PROTOCOL *This, EFI_FILE_IO_TOKEN *Token);
  EFI_STATUS(EFIAPI *WriteEx)(EFI_FILE_PROTOCOL *This, EFI_FILE_IO_TOKEN *Token);
  EFI_STATUS(EFIAPI *FlushEx)(EFI_FILE_PROTOCOL *This, EFI_FILE_IO_TOKEN *Token);
};
// A revision 1 table ends at offset 88, where OpenEx begins, so new members may only be added at
// the end.
static_assert(offsetof(EFI_FILE_PROTOCOL, Open) == 8 && offsetof(EFI_FILE_PROTOCOL, Read) == 32 &&
              offsetof(EFI_FILE_PROTOCOL, SetPosition) == 56 && offsetof(EFI_FILE_PROTOCOL, GetInfo) == 64 &&
              offsetof(EFI_FILE_PROTOCOL, Flush) == 80 && offsetof(EFI_FILE_PROTOCOL, OpenEx) == 88 &&
              offsetof(EFI_FILE_PROTOCOL, FlushEx) == 112 && sizeof(EFI_FILE_PROTOCOL) == 120);

typedef EFI_FILE_PROTOCOL *EFI_FILE_HANDLE;
