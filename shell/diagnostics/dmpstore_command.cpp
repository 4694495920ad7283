// dmpstore: shows, deletes, saves and loads UEFI variables chosen by a name pattern and a
// vendor GUID.
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/string.h"
#include "debug_command.h"
#include "efi/global_variable.h"
#include "efi/protocol/file.h"
#include "shell/client_files.h"
#include "shell/client_library.h"
#include "shell/command_registration.h"
#include "shell/guid_text.h"
#include "support/print.h"
#include "variable_save_file.h"
#include "dmpstore_file.h"

namespace {

// Lists, deletes, saves or restores UEFI variables. DmpstoreCommandMain turns the flags into a
// Selection and picks one path: WalkVariables goes over the firmware's variables to show, delete
// or save them, while LoadVariables goes over a save file and sets what it holds. Both filter
// through Selected and raise the shared Found flag, which decides at the end whether a "no match"
// message is due. The walk first collects all names and only then handles them, so deleting cannot
// disturb the enumeration.
const ArgSpec DmpstoreFlags[] = {{u"-d", ArgSwitch},    {u"-l", ArgValue},     {u"-s", ArgValue},
                                 {u"-all", ArgSwitch},  {u"-guid", ArgValue},  {u"-sfo", ArgSwitch},
                                 {nullptr, ArgTableEnd}};

constexpr const CHAR16 *Name = u"dmpstore";

// Loading has no mode here because it walks the save file and not the firmware's variables.
enum class WalkMode { Show, Delete, Save };

// Which variables a run handles.
struct Selection {
  const CHAR16 *Pattern;  // null: every name
  const EFI_GUID *Guid;   // null: every vendor
  // Switches the output to the comma-separated lines; not set for a load or save, as the command
  // refuses -sfo with -l or -s.
  BOOLEAN Sfo;
};

bool Selected(const Selection &Choice, const CHAR16 *Variable, const EFI_GUID &Guid) {
  if (Choice.Guid != nullptr && !(*Choice.Guid == Guid)) return false;
  if (Choice.Pattern == nullptr) return true;
  EFI_UNICODE_COLLATION_PROTOCOL *collation = gCommandSupport.Collation;
  // MetaiMatch ignores case and knows wildcards, so "boot*" selects "Boot0001". Without a
  // collation protocol a pattern selects nothing, which keeps a patterned delete from widening to
  // every variable.
  return collation != nullptr && collation->MetaiMatch(collation, Variable, Choice.Pattern);
}

// The attribute bits as text ("NV+RT+BS"), a pool string.
CHAR16 *VariableAttributesText(UINT32 Attributes) {
  struct Part {
    UINT32 bit;
    const CHAR16 *text;
  };
  BOOLEAN runtime = (Attributes & EFI_VARIABLE_RUNTIME_ACCESS) != 0;
  const Part parts[] = {
      {EFI_VARIABLE_NON_VOLATILE, u"NV"},
      {runtime ? EFI_VARIABLE_RUNTIME_ACCESS : EFI_VARIABLE_BOOTSERVICE_ACCESS, runtime ? u"RT+BS" : u"BS"},
      {EFI_VARIABLE_HARDWARE_ERROR_RECORD, u"HR"},
      {EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS, u"AW"},
      {EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS, u"AT"},
  };
  CHAR16 *text = nullptr;
  for (const Part &part : parts) {
    if ((Attributes & part.bit) == 0) continue;
    // The longer text is a separate allocation, so the old one is freed whether or not this
    // succeeded. Out of memory gives the caller null, not a partial list.
    CHAR16 *longer = AppendFormatted(text, text == nullptr ? u"%s" : u"+%s", part.text);
    FreePool(text);
    if (longer == nullptr) return nullptr;
    text = longer;
  }
  return text != nullptr ? text : StrDuplicate(u"Invalid");
}

// The name and GUID of one enumerated variable; the name lives right behind it.
struct VariableKey {
  LIST_ENTRY Link;
  EFI_GUID Guid;
  // The name starts sizeof(VariableKey) bytes after the node's start, so a node must be allocated
  // with room for it and never copied as a plain struct, which would leave the name behind.
  const CHAR16 *Name() const { return reinterpret_cast<const CHAR16 *>(this + 1); }
};
using VariableKeyList = List<VariableKey, &VariableKey::Link>;

// Owns the nodes of one enumeration and frees them at the end of its scope. Copying is disabled
// because two owners would free the same nodes twice.
class VariableKeys {
 public:
  VariableKeys() = default;
  VariableKeys(const VariableKeys &) = delete;
  VariableKeys &operator=(const VariableKeys &) = delete;
  ~VariableKeys() {
    for (VariableKey &key : list_) {
      VariableKeyList::Remove(key);
      FreePool(&key);
    }
  }
  const VariableKeyList &Keys() const { return list_; }

  // Every variable's name and GUID, the last enumerated first. 0; 21 on a break; 7 when
  // the enumeration fails (what was read so far stays).
  SHELL_STATUS Collect() {
    UINTN capacity = 128 * sizeof(CHAR16);
    // The zeroed buffer begins as an empty name, which asks GetNextVariableName for the first
    // variable. After that, name and guid carry the previous result into the next call and must
    // stay untouched between passes.
    PoolPtr<CHAR16> name(static_cast<CHAR16 *>(AllocateZeroPool(capacity)));
    if (!name) return SHELL_DEVICE_ERROR;
    EFI_GUID guid{};
    for (;;) {
      if (ClientBreakRequested()) return SHELL_ABORTED;
      // The call overwrites size, so each pass has to offer the full capacity again.
      UINTN size = capacity;
      EFI_STATUS status = gRT->GetNextVariableName(&size, name.Get(), &guid);
      // Retrying only when a larger size is reported guarantees progress; a "too small" answer
      // without one falls through to the error return instead of looping forever.
      if (status == EFI_BUFFER_TOO_SMALL && size > capacity) {
        // The old contents are copied along because the retry still needs the previous name as its
        // input.
        auto *grown = static_cast<CHAR16 *>(ReallocatePool(capacity, size, name.Get()));
        if (grown == nullptr) return SHELL_DEVICE_ERROR;
        (void)name.Release();
        // ReallocatePool has already freed the old buffer, so name had to release it first or this
        // Reset would free it a second time.
        name.Reset(grown);
        capacity = size;
        continue;
      }
      if (status == EFI_NOT_FOUND) return SHELL_SUCCESS;
      if (EFI_ERROR(status)) return SHELL_DEVICE_ERROR;
      UINTN length = StrnLen(name.Get(), capacity / sizeof(CHAR16));
      // No terminator within the buffer, so the name cannot be trusted as a string; the first
      // buffer of 128 characters holds names of up to 127.
      if (length == capacity / sizeof(CHAR16)) return SHELL_DEVICE_ERROR;
      UINTN nameBytes = (length + 1) * sizeof(CHAR16);
      // Node and name share one allocation: "BootOrder" has 9 characters and adds (9 + 1) * 2 = 20
      // bytes.
      auto *key = static_cast<VariableKey *>(AllocateZeroPool(sizeof(VariableKey) + nameBytes));
      if (key == nullptr) return SHELL_DEVICE_ERROR;
      key->Guid = guid;
      CopyMem(key + 1, name.Get(), nameBytes);
      // Inserting at the head reverses the order: A, B, C is walked as C, B, A.
      list_.InsertHead(*key);
    }
  }

 private:
  VariableKeyList list_;
};

// Two hexadecimal digits per byte, as a pool text.
CHAR16 *HexTextOf(const UINT8 *Data, UINTN Size) {
  // Keeps (Size * 2 + 1) * sizeof(CHAR16) from overflowing. With a 64-bit UINTN the largest Size
  // is 2^62 - 1, which needs 2^64 - 2 bytes.
  if (Size > (~static_cast<UINTN>(0) / sizeof(CHAR16) - 1) / 2) return nullptr;
  auto *text = static_cast<CHAR16 *>(AllocateZeroPool((Size * 2 + 1) * sizeof(CHAR16)));
  if (text == nullptr) return nullptr;
  static const CHAR16 Digits[] = u"0123456789abcdef";
  for (UINTN i = 0; i < Size; ++i) {
    // The high half comes first, so 0x3F becomes "3f". The zeroed allocation supplies the
    // terminator, and a Size of 0 gives an empty text.
    text[2 * i] = Digits[Data[i] >> 4];
    text[2 * i + 1] = Digits[Data[i] & 0xF];
  }
  return text;
}

VOID ShowVariable(const Selection &Choice, const VariableKey &Key, UINT32 Attributes, const UINT8 *Data, UINTN Size) {
  if (Choice.Sfo) {
    // If the text cannot be allocated, the line is still printed, with an empty data field.
    PoolPtr<CHAR16> hex(HexTextOf(Data, Size));
    DebugKit::Print(DebugToken::SfoVariable, Key.Name(), &Key.Guid, Attributes, static_cast<UINT32>(Size),
                    hex ? hex.Get() : u"");
    return;
  }
  PoolPtr<CHAR16> attributes(VariableAttributesText(Attributes));
  const CHAR16 *guidName = nullptr;
  // A GUID the shell has a name for is printed by that name. The two tokens take different
  // argument types, text against a GUID pointer, so token and argument must change together.
  if (gClient.Shell != nullptr && !EFI_ERROR(gClient.Shell->GetGuidName(&Key.Guid, &guidName)) && guidName != nullptr)
    DebugKit::Print(DebugToken::VariableNamed, attributes.Get(), guidName, Key.Name(), static_cast<UINT32>(Size));
  else
    DebugKit::Print(DebugToken::VariableFound, attributes.Get(), &Key.Guid, Key.Name(), static_cast<UINT32>(Size));
  PrintHexDump(2, 0, Size, Data);
}

EFI_STATUS DeleteVariable(const Selection &Choice, const VariableKey &Key, UINT32 Attributes) {
  // A data size of zero deletes the variable; the attributes are the ones just read, since
  // SetVariable can reject a mismatch with the stored ones.
  EFI_STATUS status = gRT->SetVariable(Key.Name(), &Key.Guid, Attributes, 0, nullptr);
  // With -sfo a failed delete prints no line and shows only in the returned status.
  if (!Choice.Sfo)
    DebugKit::Print(DebugToken::VariableDeleted, &Key.Guid, Key.Name(), status);
  else if (!EFI_ERROR(status))
    DebugKit::Print(DebugToken::SfoNameAndGuid, Key.Name(), &Key.Guid);
  return status;
}

// One chosen variable, read and then shown, deleted or added to the save image.
EFI_STATUS HandleVariable(WalkMode Mode, const Selection &Choice, const VariableKey &Key, VariableSaveImage *Save) {
  UINTN size = 0;
  UINT32 attributes = 0;
  // The call with no buffer only asks for the size; the second one fetches the data. If the
  // variable grew in between, the second call fails and that error is returned.
  EFI_STATUS status = gRT->GetVariable(Key.Name(), &Key.Guid, &attributes, &size, nullptr);
  PoolPtr<UINT8> data;
  if (status == EFI_BUFFER_TOO_SMALL) {
    // At least one byte is requested, so a null result means out of memory and not an empty
    // variable.
    data.Reset(static_cast<UINT8 *>(AllocateZeroPool(size == 0 ? 1 : size)));
    if (!data) return EFI_OUT_OF_RESOURCES;
    status = gRT->GetVariable(Key.Name(), &Key.Guid, &attributes, &size, data.Get());
  }
  if (EFI_ERROR(status)) return status;
  switch (Mode) {
    case WalkMode::Show:
      ShowVariable(Choice, Key, attributes, data.Get(), size);
      return EFI_SUCCESS;
    case WalkMode::Delete:
      return DeleteVariable(Choice, Key, attributes);
    case WalkMode::Save: {
      PoolPtr<CHAR16> text(VariableAttributesText(attributes));
      DebugKit::Print(DebugToken::VariableFound, text.Get(), &Key.Guid, Key.Name(), static_cast<UINT32>(size));
      // Save is non-null in this mode only. The record goes into memory; SaveVariables writes the
      // file after the walk.
      return Save->Append(Key.Name(), Key.Guid, attributes, data.Get(), size);
    }
  }
  return EFI_SUCCESS;
}

// Every chosen variable, from the last one enumerated back to the first. The result is
// the failure of the first-enumerated variable that failed, else the enumeration's.
SHELL_STATUS WalkVariables(WalkMode Mode, const Selection &Choice, VariableSaveImage *Save, BOOLEAN *Found) {
  VariableKeys keys;
  SHELL_STATUS result = keys.Collect();
  // Only a break drops the collected list. After any other enumeration failure the names read so
  // far are still handled, and the failure stays in result unless a variable's own failure
  // replaces it.
  if (result == SHELL_ABORTED) return result;
  for (VariableKey &key : keys.Keys()) {
    // A break here does not undo anything: variables already deleted stay deleted.
    if (ClientBreakRequested()) return SHELL_ABORTED;
    if (!Selected(Choice, key.Name(), key.Guid)) continue;
    *Found = TRUE;
    EFI_STATUS status = HandleVariable(Mode, Choice, key, Save);
    if (EFI_ERROR(status)) result = VariableFailureStatus(status);
  }
  return result;
}

SHELL_STATUS LoadVariables(const CHAR16 *File, const Selection &Choice, BOOLEAN *Found) {
  DmpstoreFile file;
  SHELL_STATUS status = file.OpenForLoad(File);
  if (status != SHELL_SUCCESS) return status;
  PoolPtr<UINT8> bytes;
  UINTN size = 0;
  status = file.ReadAll(&bytes, &size);
  if (status == SHELL_VOLUME_CORRUPTED) DebugKit::Print(DebugToken::IncorrectFileFormat, Name);
  if (status != SHELL_SUCCESS) return status;
  LoadedVariableList variables;
  // The whole file is parsed before the first SetVariable, so a malformed file changes no
  // variable.
  EFI_STATUS read = ReadVariableSaveFile(bytes.Get(), size, variables);
  if (EFI_ERROR(read)) {
    DebugKit::Print(DebugToken::IncorrectFileFormat, Name);
    return read == EFI_OUT_OF_RESOURCES ? SHELL_OUT_OF_RESOURCES : SHELL_VOLUME_CORRUPTED;
  }
  SHELL_STATUS result = SHELL_SUCCESS;
  for (LoadedVariableNode &node : variables) {
    if (!Selected(Choice, node.Name, node.Guid)) continue;
    PoolPtr<CHAR16> attributes(VariableAttributesText(node.Attributes));
    DebugKit::Print(DebugToken::VariableFound, attributes.Get(), &node.Guid, node.Name, node.DataSize);
    *Found = TRUE;
    EFI_STATUS set = gRT->SetVariable(node.Name, &node.Guid, node.Attributes, node.DataSize, node.Data);
    if (EFI_ERROR(set)) {
      DebugKit::Print(DebugToken::CannotSetVariable, Name, node.Name, set);
      // The first failure is kept and the remaining variables are still set, unlike WalkVariables,
      // where a later failure replaces an earlier one.
      if (result == SHELL_SUCCESS) result = VariableFailureStatus(set);
    }
  }
  FreeLoadedVariables(variables);
  return result;
}

SHELL_STATUS SaveVariables(const CHAR16 *File, const Selection &Choice, BOOLEAN *Found) {
  DmpstoreFile file;
  // This comes before the walk, so a target that fails here ends the run before any variable is
  // read.
  SHELL_STATUS status = file.PrepareSave(File);
  if (status != SHELL_SUCCESS) return status;
  VariableSaveImage image;
  status = WalkVariables(WalkMode::Save, Choice, &image, Found);
  // Only a complete walk replaces the file; nothing chosen leaves it empty.
  if (status != SHELL_SUCCESS) return status;
  return file.Commit(image.Bytes(), image.Size());
}

// The shown texts are passed separately from the tested flags, so the message can name the pair in
// another order: -s and -l are reported as -l and -s.
BOOLEAN Conflict(const CommandArgs &Args, const CHAR16 *First, const CHAR16 *Second, const CHAR16 *Shown1,
                 const CHAR16 *Shown2) {
  if (!Args.Has(First) || !Args.Has(Second)) return FALSE;
  DebugKit::Print(DebugToken::FlagsConflict, Name, Shown1, Shown2);
  return TRUE;
}

// Runs only after a successful run that chose nothing. Choice.Guid is null only with -all, so a
// plain "dmpstore Foo" takes the branch for both name and GUID, with the global variable GUID.
VOID ReportNothingFound(const Selection &Choice) {
  if (Choice.Pattern != nullptr && Choice.Guid == nullptr) {
    if (Choice.Sfo)
      DebugKit::Print(DebugToken::SfoName, Choice.Pattern);
    else
      DebugKit::Print(DebugToken::NoMatchName, Name, Choice.Pattern);
  } else if (Choice.Pattern != nullptr) {
    DebugKit::Print(DebugToken::NoMatchGuidName, Name, Choice.Guid, Choice.Pattern);
  } else if (Choice.Guid == nullptr) {
    DebugKit::Print(Choice.Sfo ? DebugToken::SfoEmpty : DebugToken::NoMatch, Name);
  } else if (Choice.Sfo) {
    DebugKit::Print(DebugToken::SfoGuid, Choice.Guid);
  } else {
    DebugKit::Print(DebugToken::NoMatchGuid, Name, Choice.Guid);
  }
}

}  // namespace

SHELL_STATUS EFIAPI DmpstoreCommandMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!DebugKit::Start({Name, DmpstoreFlags}, args, &status)) return status;
  if (args.Count() > 1) {
    DebugKit::Print(DebugToken::TooManyArguments, Name);
    return SHELL_INVALID_PARAMETER;
  }
  BOOLEAN loadOrSave = args.Has(u"-l") || args.Has(u"-s");
  if (Conflict(args, u"-all", u"-guid", u"-all", u"-guid") || Conflict(args, u"-s", u"-l", u"-l", u"-s"))
    return SHELL_INVALID_PARAMETER;
  if (loadOrSave && (args.Has(u"-d") || args.Has(u"-sfo"))) {
    DebugKit::Print(DebugToken::FlagsConflict, Name, u"-l or -s", args.Has(u"-d") ? u"-d" : u"-sfo");
    return SHELL_INVALID_PARAMETER;
  }
  EFI_GUID guid = gEfiGlobalVariableGuid;
  // Guid points at the local guid, so the GUID parsed from -guid below takes effect without
  // assigning choice again. A missing name leaves Pattern null, which selects every name.
  Selection choice{args.At(1), &guid, args.Has(u"-sfo") ? TRUE : FALSE};
  if (args.Has(u"-all")) {
    choice.Guid = nullptr;
  } else if (args.Has(u"-guid")) {
    const CHAR16 *text = args.Value(u"-guid");
    if (!GuidFromText(text, &guid)) {
      // text is null when -guid came without a value; the flag itself is then shown as the bad
      // argument.
      DebugKit::Print(DebugToken::InvalidArgument, Name, text != nullptr ? text : u"-guid");
      return SHELL_INVALID_PARAMETER;
    }
  }
  static const CHAR16 *const FileFlags[] = {u"-s", u"-l"};
  for (const CHAR16 *flag : FileFlags) {
    if (!args.Has(flag) || args.Value(flag) != nullptr) continue;
    DebugKit::Print(DebugToken::MissingFlagValue, Name, flag);
    return SHELL_INVALID_PARAMETER;
  }
  // Printed after the last argument check, so a refused command line gives its error without a
  // table header.
  if (choice.Sfo) DebugKit::Print(DebugToken::SfoHeader, Name);

  BOOLEAN found = FALSE;
  if (args.Has(u"-s"))
    status = SaveVariables(args.Value(u"-s"), choice, &found);
  else if (args.Has(u"-l"))
    status = LoadVariables(args.Value(u"-l"), choice, &found);
  else
    status = WalkVariables(args.Has(u"-d") ? WalkMode::Delete : WalkMode::Show, choice, nullptr, &found);
  // Once something was chosen, the status stands as it is, including a failure on one of the
  // variables.
  if (found) return status;
  if (status == SHELL_OUT_OF_RESOURCES) DebugKit::Print(DebugToken::NoMemory, Name);
  if (status != SHELL_SUCCESS) return status;
  // Success with nothing chosen becomes SHELL_NOT_FOUND. This holds for -s too, even though the
  // empty image has been committed by then.
  ReportNothingFound(choice);
  return SHELL_NOT_FOUND;
}
