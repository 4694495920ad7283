// bcfg -opt: new optional data for an option (a file's bytes or a quoted text), or a hot
// key "Key####" that boots it.
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"
#include "bcfg_command.h"
#include "efi/global_variable.h"
#include "efi/protocol/file.h"
#include "shell/client_files.h"
#include "shell/number_text.h"
#include "support/print.h"
#include "support/variable.h"

namespace {

constexpr UINT32 KeyAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

const CHAR16 *SkipBlanks(const CHAR16 *Text) {
  while (*Text == u' ') ++Text;
  return Text;
}

// Reads the number at the start of *Text (decimal, or hexadecimal with "0x" or letters)
// that fits Maximum; with NeedsBlank it must be followed by a blank. *Text then points at
// the next word.
BOOLEAN TakeNumber(const CHAR16 **Text, UINT64 Maximum, BOOLEAN NeedsBlank, UINT64 *Value) {
  const CHAR16 *start = SkipBlanks(*Text);
  if (*start == 0 || TextToUint64(start, Value, FALSE, TRUE) != EFI_SUCCESS || *Value > Maximum) return FALSE;
  const CHAR16 *end = start;
  while (*end != 0 && *end != u' ') ++end;
  if (NeedsBlank && *end != u' ') return FALSE;
  *Text = SkipBlanks(end);
  return TRUE;
}

// The file's bytes (pool) and their count; any other result is the command's status.
SHELL_STATUS ReadWholeFile(const CHAR16 *Name, PoolPtr<UINT8> *Data, UINTN *Size) {
  SHELL_FILE_HANDLE file = nullptr;
  EFI_STATUS status = ClientOpenByName(Name, &file, EFI_FILE_MODE_READ, 0);
  if (EFI_ERROR(status)) {
    BcfgKit::Print(status == EFI_NOT_FOUND ? BcfgToken::FileNotFound : BcfgToken::CannotOpenFile, BcfgName, Name);
    return SHELL_INVALID_PARAMETER;
  }
  UINT64 size = 0;
  SHELL_STATUS result = SHELL_SUCCESS;
  if (EFI_ERROR(ClientGetFileSize(file, &size))) {
    BcfgKit::Print(BcfgToken::CannotRead, BcfgName, Name);
    result = SHELL_INVALID_PARAMETER;
  } else {
    // One byte more than the file, so that an empty file still gives a block. Optional
    // data lives in a variable: a file of 4 GiB or more cannot be one.
    if (size < 0xFFFFFFFFU) Data->Reset(static_cast<UINT8 *>(AllocateZeroPool(static_cast<UINTN>(size) + 1)));
    UINTN read = static_cast<UINTN>(size);
    if (!*Data) {
      BcfgKit::Print(BcfgToken::NoMemory, BcfgName);
      result = SHELL_OUT_OF_RESOURCES;
    } else if (EFI_ERROR(ClientReadFile(file, &read, Data->Get())) || read != size) {
      BcfgKit::Print(BcfgToken::CannotRead, BcfgName, Name);
      result = SHELL_INVALID_PARAMETER;
    } else {
      *Size = read;
    }
  }
  ClientCloseFile(&file);
  return result;
}

// Keeps the option's description and path and puts Data behind them.
SHELL_STATUS ReplaceOptionalData(const BcfgOperation &Op, UINT16 Number, const UINT8 *Data, UINTN Size) {
  const LoadOptionKind kind = KindOf(Op.Target);
  CHAR16 name[LoadOptionNameLength];
  FormatLoadOptionName(kind, Number, name);
  PoolPtr<VOID> stored;
  UINTN storedSize = 0;
  EFI_STATUS status = ReadVariableToPool(name, &gEfiGlobalVariableGuid, stored.Receive(), &storedSize);
  if (status == EFI_OUT_OF_RESOURCES) return SHELL_OUT_OF_RESOURCES;
  if (EFI_ERROR(status)) {
    BcfgKit::Print(BcfgToken::CannotSet, BcfgName, name);
    return SHELL_INVALID_PARAMETER;
  }
  LoadOptionView view;
  if (EFI_ERROR(ParseLoadOptionData(stored.Get(), storedSize, &view))) {
    BcfgKit::Print(BcfgToken::VariableCorrupt, BcfgName, name);
    return SHELL_INVALID_PARAMETER;
  }
  const UINTN kept = storedSize - view.OptionalDataSize;
  PoolPtr<UINT8> updated(static_cast<UINT8 *>(AllocatePool(kept + Size)));
  if (!updated) {
    BcfgKit::Print(BcfgToken::CannotSet, BcfgName, name);
    return SHELL_INVALID_PARAMETER;
  }
  CopyMem(updated.Get(), stored.Get(), kept);
  if (Size != 0) CopyMem(updated.Get() + kept, Data, Size);
  if (EFI_ERROR(SetLoadOptionVariable(kind, name, kept + Size, updated.Get()))) {
    BcfgKit::Print(BcfgToken::CannotSet, BcfgName, name);
    return SHELL_INVALID_PARAMETER;
  }
  return SHELL_SUCCESS;
}

// The quoted text between the quotes, as UCS-2 with its NUL.
SHELL_STATUS QuotedData(const CHAR16 *Word, PoolPtr<UINT8> *Data, UINTN *Size) {
  UINTN length = StrLen(Word);
  if (length < 2 || Word[length - 1] != u'"') {
    BcfgKit::Print(BcfgToken::InvalidArgument, BcfgName, Word);
    return SHELL_INVALID_PARAMETER;
  }
  UINTN characters = length - 2;
  Data->Reset(static_cast<UINT8 *>(AllocateZeroPool((characters + 1) * sizeof(CHAR16))));
  if (!*Data) {
    BcfgKit::Print(BcfgToken::AllocationFailed, BcfgName);
    return SHELL_OUT_OF_RESOURCES;
  }
  CopyMem(Data->Get(), Word + 1, characters * sizeof(CHAR16));
  *Size = (characters + 1) * sizeof(CHAR16);
  return SHELL_SUCCESS;
}

SHELL_STATUS AddHotKey(const BcfgOperation &Op, UINT16 Number, const CHAR16 *Text) {
  if (Op.Target != BcfgTarget::Boot) {
    BcfgKit::Print(BcfgToken::HotKeyNeedsBoot, BcfgName);
    return SHELL_INVALID_PARAMETER;
  }
  const CHAR16 *walk = Text;
  UINT64 keyData = 0;
  if (!TakeNumber(&walk, 0xFFFFFFFFU, TRUE, &keyData)) {
    BcfgKit::Print(BcfgToken::InvalidArgument, BcfgName, walk);
    return SHELL_INVALID_PARAMETER;
  }
  const UINTN keys = static_cast<UINTN>(keyData >> 30) & 3;
  // KeyData, BootOptionCrc, BootOption, then a scan code and a character per key.
  UINT8 record[10 + 4 * 3] = {};
  const UINTN recordSize = 10 + 4 * keys;
  for (UINTN i = 0; i < keys; ++i) {
    UINT64 scanCode = 0;
    UINT64 character = 0;
    if (!TakeNumber(&walk, 0xFFFF, TRUE, &scanCode) || !TakeNumber(&walk, 0xFFFF, FALSE, &character)) {
      BcfgKit::Print(BcfgToken::InvalidArgument, BcfgName, walk);
      return SHELL_INVALID_PARAMETER;
    }
    CopyMem(record + 10 + 4 * i, &scanCode, 2);
    CopyMem(record + 12 + 4 * i, &character, 2);
  }

  CHAR16 bootName[LoadOptionNameLength];
  FormatLoadOptionName(LoadOptionBoot, Number, bootName);
  UINT32 crc = 0;
  PoolPtr<VOID> boot;
  UINTN bootSize = 0;
  if (!EFI_ERROR(ReadVariableToPool(bootName, &gEfiGlobalVariableGuid, boot.Receive(), &bootSize)) &&
      EFI_ERROR(gBS->CalculateCrc32(boot.Get(), bootSize, &crc)))
    crc = 0;
  UINT32 keyData32 = static_cast<UINT32>(keyData);
  CopyMem(record, &keyData32, 4);
  CopyMem(record + 4, &crc, 4);
  CopyMem(record + 8, &Number, 2);

  for (UINT32 k = 0; k <= 0xFFFF; ++k) {
    CHAR16 keyName[16];
    FormatTextBuffer(keyName, sizeof keyName, u"Key%04x", k);
    UINTN size = 0;
    if (gRT->GetVariable(keyName, &gEfiGlobalVariableGuid, nullptr, &size, nullptr) != EFI_NOT_FOUND) continue;
    if (EFI_ERROR(gRT->SetVariable(keyName, &gEfiGlobalVariableGuid, KeyAttributes, recordSize, record))) {
      BcfgKit::Print(BcfgToken::CannotSet, BcfgName, keyName);
      return SHELL_INVALID_PARAMETER;
    }
    return SHELL_SUCCESS;
  }
  BcfgKit::Print(BcfgToken::NoFreeKeyNumber, BcfgName);
  return SHELL_INVALID_PARAMETER;
}

}  // namespace

SHELL_STATUS BcfgOptionalData(const BcfgOperation &Op) {
  const CHAR16 *walk = Op.OptData;
  UINT64 index = 0;
  if (!TakeNumber(&walk, 0xFFFF, TRUE, &index) || index >= Op.Count) {
    BcfgKit::Print(BcfgToken::InvalidArgument, BcfgName, u"Option Index");
    return SHELL_INVALID_PARAMETER;
  }
  const UINT16 number = Op.Order[index];
  PoolPtr<UINT8> data;
  UINTN size = 0;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (*walk == u'"') {
    status = QuotedData(walk, &data, &size);
  } else if (StrChr(walk, u' ') == nullptr) {
    status = ReadWholeFile(walk, &data, &size);
  } else {
    return AddHotKey(Op, number, walk);
  }
  if (status != SHELL_SUCCESS) return status;
  return ReplaceOptionalData(Op, number, data.Get(), size);
}
