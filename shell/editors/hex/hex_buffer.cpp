// The byte buffer: its lines, removing and inserting bytes, and reading and saving files.
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"
#include "editors/text_buffer.h"
#include "editors/widgets.h"
#include "efi/protocol/file.h"
#include "hex_editor.h"
#include "shell/client_files.h"
#include "shell/client_library.h"
#include "support/print.h"

// Holds the bytes being edited in one global buffer with a 1-based line and byte cursor, and
// loads, changes and saves them there. Loading reads the whole file into a new pool block before
// HexTakeBytes puts it in place of the old one, so a failed read leaves the buffer as it was.
// Deleting and inserting shift the tail in place and then set the cursor again from a byte offset.
// Saving passes the bytes to WriteFileSafely through a callback and clears Modified only after
// that succeeds.
HexBuffer gHex;

namespace {

VOID MoveToOffset(UINT64 Offset) {
  HexMoveCursor(Offset / HexLineBytes + 1, Offset % HexLineBytes + 1, FALSE);
}

// Reads all of an open file of Size bytes.
EFI_STATUS ReadWhole(SHELL_FILE_HANDLE Handle, UINT8 *Data, UINT64 Size) {
  UINT64 done = 0;
  while (done < Size) {
    // piece goes in as the bytes still wanted and comes back as the bytes read, so short reads
    // just take another round.
    UINTN piece = static_cast<UINTN>(Size - done);
    EFI_STATUS status = ClientReadFile(Handle, &piece, Data + done);
    if (EFI_ERROR(status)) return status;
    // The file ended before the size its info gave; without this test the loop would never finish.
    if (piece == 0) return EFI_LOAD_ERROR;
    done += piece;
  }
  return EFI_SUCCESS;
}

// Reads Name into Data/Size; an absent file is created and removed again to see that it can be.
EFI_STATUS ReadFileBytes(const CHAR16 *Name, UINT8 **Data, UINTN *Size, BOOLEAN *ReadOnly) {
  *Data = nullptr;
  *Size = 0;
  *ReadOnly = FALSE;
  if (Name == nullptr) return EFI_INVALID_PARAMETER;
  SHELL_FILE_HANDLE handle = nullptr;
  EFI_STATUS status = ClientOpenByName(Name, &handle, EFI_FILE_MODE_READ, 0);
  if (status == EFI_NOT_FOUND) {
    status = ClientOpenByName(Name, &handle, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE, 0);
    if (EFI_ERROR(status)) return status;
    status = ClientDeleteFile(&handle);
    // A delete can end in a warning, which EFI_ERROR does not catch, so anything but EFI_SUCCESS
    // counts as a failure here.
    if (status != EFI_SUCCESS) return EFI_ERROR(status) ? status : EFI_ACCESS_DENIED;
    // Success with null data and size 0: a new file starts as an empty buffer.
    return EFI_SUCCESS;
  }
  if (EFI_ERROR(status)) return status;
  if (handle == nullptr) return EFI_LOAD_ERROR;
  PoolPtr<EFI_FILE_INFO> info(ClientGetFileInfo(handle));
  if (!info) {
    ClientCloseFile(&handle);
    return EFI_LOAD_ERROR;
  }
  if (info->Attribute & EFI_FILE_DIRECTORY) {
    ClientCloseFile(&handle);
    return EFI_INVALID_PARAMETER;
  }
  *ReadOnly = (info->Attribute & EFI_FILE_READ_ONLY) != 0;
  const UINT64 size = info->FileSize;
  // The same limit as in HexInsertClipboard, whose subtraction of the buffer size from it
  // therefore cannot wrap for a loaded file.
  if (size > static_cast<UINTN>(-1) / 2) {
    ClientCloseFile(&handle);
    return EFI_OUT_OF_RESOURCES;
  }
  // An empty file still gets one byte, so that null can only mean a failed allocation.
  UINT8 *data = static_cast<UINT8 *>(AllocatePool(size > 0 ? static_cast<UINTN>(size) : 1));
  if (data == nullptr) {
    ClientCloseFile(&handle);
    return EFI_OUT_OF_RESOURCES;
  }
  status = ReadWhole(handle, data, size);
  ClientCloseFile(&handle);
  if (EFI_ERROR(status)) {
    FreePool(data);
    return EFI_LOAD_ERROR;
  }
  *Data = data;
  *Size = static_cast<UINTN>(size);
  return EFI_SUCCESS;
}

EFI_STATUS WriteHexBytes(TextWriter &Writer) { return gHex.Size == 0 ? EFI_SUCCESS : Writer.Write(gHex.Data, gHex.Size); }

}  // namespace

// One more than the number of full lines, so there is a last line to type on even when the buffer
// is empty or ends on a line boundary.
UINT64 HexLineCount() { return gHex.Size / HexLineBytes + 1; }

UINT64 HexLineLength(UINT64 Line) {
  if (Line < HexLineCount()) return HexLineBytes;
  return Line == HexLineCount() ? gHex.Size % HexLineBytes : 0;
}

UINT64 HexCursorOffset() { return (gHex.Line - 1) * HexLineBytes + gHex.Byte - 1; }

// Capacity doubles from at least 64: going from 100 to hold 250 bytes gives 400. On FALSE the
// buffer is unchanged; on TRUE Data may have moved, so pointers into it must be taken again.
BOOLEAN HexReserve(UINTN Size) {
  if (Size <= gHex.Capacity) return TRUE;
  UINTN capacity = gHex.Capacity < 64 ? 64 : gHex.Capacity;
  while (capacity < Size) {
    if (capacity > static_cast<UINTN>(-1) / 2) return FALSE;
    capacity *= 2;
  }
  UINT8 *data = static_cast<UINT8 *>(AllocateZeroPool(capacity));
  if (data == nullptr) return FALSE;
  if (gHex.Size > 0) CopyMem(data, gHex.Data, gHex.Size);
  FreePool(gHex.Data);
  gHex.Data = data;
  gHex.Capacity = capacity;
  return TRUE;
}

EFI_STATUS HexDeleteBytes(UINT64 Offset, UINT64 Count, UINT8 *Out) {
  if (gHex.Size == 0) return EFI_SUCCESS;
  // Count is tested first so that Size - Count cannot go below zero.
  if (Count > gHex.Size || Offset > gHex.Size - Count) return EFI_LOAD_ERROR;
  const UINT64 cursor = HexCursorOffset();
  if (Out != nullptr) CopyMem(Out, gHex.Data + Offset, static_cast<UINTN>(Count));
  // Source and target overlap, so this relies on CopyMem handling that as memmove does.
  CopyMem(gHex.Data + Offset, gHex.Data + Offset + Count, static_cast<UINTN>(gHex.Size - Offset - Count));
  gHex.Size -= static_cast<UINTN>(Count);
  UINT64 target = cursor;
  // Keeps the cursor on the same byte where it can: after removing 4 bytes at offset 10, a cursor
  // at 20 goes to 16, one at 12 goes to 10 and one at 5 stays.
  if (cursor >= Offset + Count) {
    target = cursor - Count;
  } else if (cursor >= Offset) {
    target = Offset;
  }
  MoveToOffset(target);
  return EFI_SUCCESS;
}

EFI_STATUS HexInsertClipboard() {
  if (gHex.Clipboard == nullptr || gHex.ClipboardSize == 0) {
    SetStatusText(u"Nothing to Paste");
    return EFI_SUCCESS;
  }
  if (gHex.ClipboardSize > static_cast<UINTN>(-1) / 2 - gHex.Size) return EFI_OUT_OF_RESOURCES;
  if (!HexReserve(gHex.Size + gHex.ClipboardSize)) return EFI_OUT_OF_RESOURCES;
  const UINT64 at = HexCursorOffset();
  // The tail has to move up before the clipboard is copied in, or its first bytes would be
  // overwritten. The cursor must not be beyond Size.
  CopyMem(gHex.Data + at + gHex.ClipboardSize, gHex.Data + at, static_cast<UINTN>(gHex.Size - at));
  CopyMem(gHex.Data + at, gHex.Clipboard, gHex.ClipboardSize);
  gHex.Size += gHex.ClipboardSize;
  MoveToOffset(at + gHex.ClipboardSize);
  gHex.Modified = TRUE;
  return EFI_SUCCESS;
}

EFI_STATUS LoadHexFile(const CHAR16 *Name, BOOLEAN Quiet) {
  UINT8 *data = nullptr;
  UINTN size = 0;
  BOOLEAN readOnly = FALSE;
  EFI_STATUS status = ReadFileBytes(Name, &data, &size, &readOnly);
  // The name is copied before gHex is touched, so running out of memory here also leaves the old
  // file loaded.
  CHAR16 *copy = EFI_ERROR(status) ? nullptr : StrDuplicate(Name);
  if (!EFI_ERROR(status) && copy == nullptr) status = EFI_OUT_OF_RESOURCES;
  if (EFI_ERROR(status)) {
    FreePool(data);
    CHAR16 message[300];
    FormatTextBuffer(message, sizeof message, u"Read error on file %s: %r", Name != nullptr ? Name : u"", status);
    SetStatusText(message);
    return status;
  }
  FreePool(gHex.FileName);
  gHex.FileName = copy;
  gHex.ReadOnly = readOnly;
  HexTakeBytes(data, size, HexKindFile, Quiet);
  return EFI_SUCCESS;
}

// Takes ownership of Data, which must be a pool block of at least Size bytes. Quiet keeps the
// status text and the selection as they are.
VOID HexTakeBytes(UINT8 *Data, UINTN Size, UINT32 Kind, BOOLEAN Quiet) {
  FreePool(gHex.Data);
  gHex.Data = Data;
  gHex.Size = gHex.Capacity = Size;
  gHex.Kind = Kind;
  gHex.Line = gHex.Byte = 1;
  gHex.HighNibble = TRUE;
  gHex.DisplayRow = 2;
  gHex.LowVisible = 1;
  if (!Quiet) {
    CHAR16 message[48];
    FormatTextBuffer(message, sizeof message, u"%ld Lines Read", HexLineCount());
    SetStatusText(message);
    gHex.SelectStart = gHex.SelectEnd = 0;
  }
  gHex.Modified = FALSE;
  gHexEditor.RedrawScreen = TRUE;
}

EFI_STATUS SaveHexFile(const CHAR16 *Name) {
  const BOOLEAN own = gHex.FileName != nullptr && StriCmp(Name, gHex.FileName) == 0;
  UINT64 attributes = 0;
  BOOLEAN exists = FALSE;
  SHELL_FILE_HANDLE handle = nullptr;
  if (!EFI_ERROR(ClientOpenByName(Name, &handle, EFI_FILE_MODE_READ, 0)) && handle != nullptr) {
    PoolPtr<EFI_FILE_INFO> info(ClientGetFileInfo(handle));
    ClientCloseFile(&handle);
    if (!info) {
      SetStatusText(u"Write File Failed");
      return EFI_LOAD_ERROR;
    }
    if (info->Attribute & EFI_FILE_DIRECTORY) {
      SetStatusText(u"Directory Can Not Be Saved");
      return EFI_LOAD_ERROR;
    }
    if (own) {
      // Reached only when the file exists, so an unmodified buffer whose file has gone is still
      // written out.
      if (!gHex.Modified) return EFI_SUCCESS;
      if (gHex.ReadOnly) {
        SetStatusText(u"Read Only File Can Not Be Saved");
        return EFI_SUCCESS;
      }
    }
    attributes = info->Attribute & ~EFI_FILE_READ_ONLY;
    exists = TRUE;
  }
  EFI_STATUS status = WriteFileSafely(Name, attributes, exists, WriteHexBytes);
  // EFI_OUT_OF_RESOURCES is passed on unchanged because it makes the editor's loop end; other
  // errors let editing go on.
  if (EFI_ERROR(status)) return status == EFI_OUT_OF_RESOURCES ? status : EFI_LOAD_ERROR;
  gHex.Modified = FALSE;
  CHAR16 message[48];
  FormatTextBuffer(message, sizeof message, u"%ld Lines Wrote", HexLineCount());
  SetStatusText(message);
  // Saving under another name makes that name the current file.
  if (!own) {
    CHAR16 *copy = StrDuplicate(Name);
    if (copy == nullptr) return EFI_OUT_OF_RESOURCES;
    FreePool(gHex.FileName);
    gHex.FileName = copy;
  }
  gHex.ReadOnly = FALSE;
  return EFI_SUCCESS;
}
