// setvar: shows one UEFI variable, or writes it from typed data items.
#include "base/globals.h"
#include "base/guards.h"
#include "base/string.h"
#include "debug_command.h"
#include "efi/global_variable.h"
#include "shell/guid_text.h"
#include "setvar_data.h"

namespace {

// Shows a UEFI variable when only its name is given, and writes it when data items follow.
// SetvarCommandMain parses the flags twice: DebugKit::Start fills the CommandArgs used for
// lookups, and RawArgs keeps the list in which a repeated flag can be seen. The namespace is the
// global variable GUID unless -guid replaces it. WriteVariable first settles the attributes, then
// has BuildData join the converted items into one buffer, and calls SetVariable last.
const ArgSpec SetvarFlags[] = {
    {u"-guid", ArgValue}, {u"-bs", ArgSwitch}, {u"-rt", ArgSwitch}, {u"-nv", ArgSwitch}, {nullptr, ArgTableEnd}};

constexpr const CHAR16 *Name = u"setvar";

// The parsed list itself, to see a flag typed twice.
class RawArgs {
 public:
  ~RawArgs() { FreeParsedArgs(list_); }
  EFI_STATUS Parse() {
    CHAR16 *problem = nullptr;
    EFI_STATUS status = ParseCommandArgs(SetvarFlags, &list_, &problem, FALSE);
    // The problem text is dropped because the caller looks only at the status.
    FreePool(problem);
    return status;
  }
  // The first flag given twice, or null.
  const CHAR16 *RepeatedFlag() const {
    // The name returned comes out of the parsed list, so use it while this object lives.
    if (list_ == nullptr) return nullptr;
    ParsedArgList entries(list_);
    for (ParsedArg &entry : entries) {
      if (entry.Name == nullptr) continue;
      // Each named entry is compared with those after it: for -bs -rt -bs the first entry meets
      // the third and -bs is returned.
      for (ParsedArg *later = entries.Next(entry); later != nullptr; later = entries.Next(*later))
        if (later->Name != nullptr && StriCmp(later->Name, entry.Name) == 0) return entry.Name;
    }
    return nullptr;
  }

 private:
  LIST_ENTRY *list_ = nullptr;
};

SHELL_STATUS ShowVariable(const CHAR16 *Variable, const EFI_GUID &Guid) {
  UINTN size = 0;
  // Asked with size 0 to learn the length: EFI_BUFFER_TOO_SMALL is the expected answer and sets
  // size for the allocation.
  EFI_STATUS status = gRT->GetVariable(Variable, &Guid, nullptr, &size, nullptr);
  PoolPtr<UINT8> data;
  if (status == EFI_BUFFER_TOO_SMALL) {
    data.Reset(static_cast<UINT8 *>(AllocatePool(size == 0 ? 1 : size)));
    status = data ? gRT->GetVariable(Variable, &Guid, nullptr, &size, data.Get()) : EFI_OUT_OF_RESOURCES;
  }
  if (EFI_ERROR(status)) {
    DebugKit::Print(DebugToken::CannotGet, Name, &Guid, Variable);
    return SHELL_ACCESS_DENIED;
  }
  DebugKit::Print(DebugToken::VariableLine, &Guid, Variable, static_cast<UINT32>(size));
  // If the first call succeeded with size 0, data is still null, and this loop does not run.
  for (UINTN i = 0; i < size; ++i) PrintFormatAt(AtCursor, AtCursor, u"%02x ", data[i]);
  PrintFormatAt(AtCursor, AtCursor, u"\r\n");
  return SHELL_SUCCESS;
}

// Every item converted before anything is written: an invalid one leaves the variable alone.
EFI_STATUS BuildData(const CommandArgs &Args, PoolPtr<UINT8> *Data, UINTN *Total) {
  *Total = 0;
  // First pass, measuring only. For =0x1234 =Sab both items report 2 bytes, so Total becomes 4;
  // the second pass writes 34 12 at offset 0 and 61 62 at offset 2.
  for (UINT64 at = 2; at <= Args.Count(); ++at) {
    const CHAR16 *item = Args.At(at);
    if (item[0] != u'=') {
      DebugKit::Print(DebugToken::InvalidArgument, Name, item);
      return EFI_INVALID_PARAMETER;
    }
    UINTN size = 0;
    EFI_STATUS status = ConvertSetvarData(item + 1, nullptr, &size);
    // With a null buffer a valid item answers EFI_BUFFER_TOO_SMALL, even one of zero bytes, so any
    // other status means the item is invalid.
    if (status != EFI_BUFFER_TOO_SMALL) {
      DebugKit::Print(DebugToken::InvalidArgument, Name, item + 1);
      return status;
    }
    // An unsigned sum smaller than one of its parts has wrapped around.
    if (*Total + size < *Total) return EFI_OUT_OF_RESOURCES;
    *Total += size;
  }
  // At least one byte is requested, so that a null result can only mean lack of memory and not an
  // empty value.
  Data->Reset(static_cast<UINT8 *>(AllocatePool(*Total == 0 ? 1 : *Total)));
  if (!*Data) return EFI_OUT_OF_RESOURCES;
  UINTN offset = 0;
  for (UINT64 at = 2; at <= Args.Count(); ++at) {
    // Goes in as the room left and comes back as the bytes written, which moves the offset.
    UINTN size = *Total - offset;
    EFI_STATUS status = ConvertSetvarData(Args.At(at) + 1, Data->Get() + offset, &size);
    if (EFI_ERROR(status)) return status;
    offset += size;
  }
  return EFI_SUCCESS;
}

// An existing variable keeps its attributes, because UEFI refuses a SetVariable whose attributes
// differ from the stored ones; the flags count only when the variable could not be read.
SHELL_STATUS WriteVariable(const CommandArgs &Args, const CHAR16 *Variable, const EFI_GUID &Guid) {
  UINT32 attributes = 0;
  UINTN size = 0;
  EFI_STATUS status = gRT->GetVariable(Variable, &Guid, &attributes, &size, nullptr);
  if (status == EFI_BUFFER_TOO_SMALL) {
    // The old contents are not used; the full read is made to get the attributes from a call that
    // succeeds.
    PoolPtr<UINT8> old(static_cast<UINT8 *>(AllocatePool(size == 0 ? 1 : size)));
    status = old ? gRT->GetVariable(Variable, &Guid, &attributes, &size, old.Get()) : EFI_OUT_OF_RESOURCES;
  }
  if (EFI_ERROR(status)) {
    // A new variable: its attributes come from the flags.
    attributes = 0;
    if (Args.Has(u"-bs")) attributes |= EFI_VARIABLE_BOOTSERVICE_ACCESS;
    // UEFI requires boot-service access together with runtime access, so -rt sets both.
    if (Args.Has(u"-rt")) attributes |= EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
    if (Args.Has(u"-nv")) attributes |= EFI_VARIABLE_NON_VOLATILE;
  }
  PoolPtr<UINT8> data;
  UINTN total = 0;
  status = BuildData(Args, &data, &total);
  // A total of 0, as from a lone "=", makes SetVariable delete the variable.
  if (!EFI_ERROR(status)) status = gRT->SetVariable(Variable, &Guid, attributes, total, data.Get());
  // A bad item arrives here too, so this message follows the one BuildData printed.
  if (EFI_ERROR(status)) {
    DebugKit::Print(DebugToken::CannotSet, Name, &Guid, Variable);
    return SHELL_ACCESS_DENIED;
  }
  return SHELL_SUCCESS;
}

}  // namespace

SHELL_STATUS EFIAPI SetvarCommandMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!DebugKit::Start({Name, SetvarFlags}, args, &status)) return status;
  RawArgs raw;
  if (EFI_ERROR(raw.Parse())) return SHELL_OUT_OF_RESOURCES;
  if (const CHAR16 *repeated = raw.RepeatedFlag()) {
    DebugKit::Print(DebugToken::DuplicateFlag, Name, repeated);
    return SHELL_INVALID_PARAMETER;
  }
  const CHAR16 *variable = args.At(1);
  if (variable == nullptr) {
    DebugKit::Print(DebugToken::TooFewArguments, Name);
    return SHELL_INVALID_PARAMETER;
  }
  EFI_GUID guid = gEfiGlobalVariableGuid;
  if (args.Has(u"-guid")) {
    const CHAR16 *text = args.Value(u"-guid");
    if (!GuidFromText(text, &guid)) {
      // Without a value to quote, the flag itself is named in the message.
      DebugKit::Print(DebugToken::InvalidArgument, Name, text != nullptr ? text : u"-guid");
      return SHELL_INVALID_PARAMETER;
    }
  }
  if (args.Count() == 1) return ShowVariable(variable, guid);
  return WriteVariable(args, variable, guid);
}
