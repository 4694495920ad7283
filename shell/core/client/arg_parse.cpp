// Argument parsing against flag tables.
#include "shell/arg_parse.h"

#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"
#include "shell/client_library.h"
#include "shell/command_registration.h"
#include "shell/legacy_shell.h"
#include "shell/number_text.h"

// Turns an argument vector into a list of ParsedArg entries and answers lookups on it.
// ParseArgList feeds the items one by one to a ParseRun, which starts flags that match the table,
// gathers their values in a pending entry and adds the other items as numbered positionals.
// Entries go in at the head, so the list runs from the last argument to the first, and positionals
// are found by their stored Position instead of their place. The lookups return pointers into the
// list, which stay valid until FreeParsedArgs.
const ArgSpec EmptyArgTable[] = {{nullptr, ArgTableEnd}};

namespace {

BOOLEAN EqualsCaseless(const CHAR16 *First, const CHAR16 *Second) { return CompareCommandNames(First, Second) == 0; }

// Whether the first StrLen(Prefix) characters of Text equal Prefix, exactly or caselessly.
BOOLEAN BeginsWithCaseless(const CHAR16 *Text, const CHAR16 *Prefix) {
  UINTN length = StrLen(Prefix);
  if (StrnLen(Text, length) < length) return FALSE;
  // The exact comparison comes first because the caseless one needs a terminated copy of the
  // beginning of Text, and so an allocation.
  if (StrnCmp(Text, Prefix, length) == 0) return TRUE;
  PoolPtr<CHAR16> head(static_cast<CHAR16 *>(AllocateZeroPool((length + 1) * sizeof(CHAR16))));
  if (!head) return FALSE;
  CopyMem(head.Get(), Text, length * sizeof(CHAR16));
  return EqualsCaseless(head.Get(), Prefix);
}

BOOLEAN EntryMatches(const ParsedArg &Entry, const CHAR16 *Flag) {
  // A null Name marks a positional entry, which no flag can match.
  if (Entry.Name == nullptr) return FALSE;
  // A prefixed entry keeps the whole item as its Name, so "-n5" is found by the flag "-n".
  if (Entry.Kind == ArgPrefixed) return BeginsWithCaseless(Entry.Name, Flag);
  return EqualsCaseless(Entry.Name, Flag);
}

const ParsedArg *FindOption(const LIST_ENTRY *List, const CHAR16 *Flag) {
  if (List == nullptr || Flag == nullptr) return nullptr;
  for (const ParsedArg &entry : ParsedArgList(const_cast<LIST_ENTRY *>(List))) {
    if (EntryMatches(entry, Flag)) return &entry;
  }
  return nullptr;
}

// The row an item names, or null.
const ArgSpec *MatchRow(const ArgSpec *Table, const CHAR16 *Item) {
  // The first matching row wins, so a prefixed row hides later rows whose names begin with its
  // own.
  for (const ArgSpec *row = Table; row != nullptr && row->Kind != ArgTableEnd && row->Name != nullptr; ++row) {
    if (row->Kind == ArgPrefixed ? BeginsWithCaseless(Item, row->Name) : EqualsCaseless(Item, row->Name)) return row;
  }
  return nullptr;
}

VOID FreeEntry(ParsedArg *Entry) {
  if (Entry == nullptr) return;
  FreePool(Entry->Name);
  FreePool(Entry->Value);
  FreePool(Entry);
}

// Appends Item to the pending entry's value, after one blank unless it is the first.
EFI_STATUS AppendValue(ParsedArg &Entry, UINTN *ValueSize, const CHAR16 *Item) {
  // Sizes are in bytes, and StrSize counts the terminator, so there is always room for the blank.
  // "ab" takes 0 + 6 + 2 = 8 bytes; adding "c" makes 8 + 4 + 2 = 14, enough for "ab c".
  UINTN newSize = *ValueSize + StrSize(Item) + sizeof(CHAR16);
  CHAR16 *grown = static_cast<CHAR16 *>(ReallocatePool(*ValueSize, newSize, Entry.Value));
  if (grown == nullptr) return EFI_OUT_OF_RESOURCES;
  UINTN count = newSize / sizeof(CHAR16);
  if (*ValueSize != 0) StrCat(grown, count, u" ");
  StrCat(grown, count, Item);
  Entry.Value = grown;
  *ValueSize = newSize;
  return EFI_SUCCESS;
}

// Holds the state between items. The run owns the pending entry until InsertPending passes it to
// the list, so a run that stops early frees it in the destructor.
class ParseRun {
 public:
  explicit ParseRun(LIST_ENTRY *Head) : list_(Head) {}
  ~ParseRun() { FreeEntry(pending_); }

  EFI_STATUS Item(const ArgSpec *Table, const CHAR16 *Item, BOOLEAN SignedNumbers, CHAR16 **Problem);
  VOID Finish() { InsertPending(); }

 private:
  // An entry is inserted even when it still expects values, so a flag at the end of the line
  // without its value is present with a null Value.
  VOID InsertPending() {
    if (pending_ != nullptr) list_.InsertHead(*pending_);
    pending_ = nullptr;
    expected_ = 0;
  }
  EFI_STATUS StartFlag(const CHAR16 *Item, ArgKind Kind);
  EFI_STATUS AddPositional(const CHAR16 *Item);

  ParsedArgList list_;
  ParsedArg *pending_ = nullptr;
  UINTN expected_ = 0;  // values still expected by the pending entry; ~0 for a value list
  UINTN valueSize_ = 0;
  UINT64 nextPosition_ = 0;
};

EFI_STATUS ParseRun::StartFlag(const CHAR16 *Item, ArgKind Kind) {
  // A new flag closes the one before it, whether or not that one got all its values.
  InsertPending();
  ParsedArg *entry = AllocateZeroPoolOf<ParsedArg>();
  if (entry == nullptr) return EFI_OUT_OF_RESOURCES;
  entry->Name = StrDuplicate(Item);
  if (entry->Name == nullptr) {
    FreeEntry(entry);
    return EFI_OUT_OF_RESOURCES;
  }
  entry->Kind = Kind;
  entry->Position = FlagPosition;
  // A size of 0 tells AppendValue that the next value is the first and takes no blank before it.
  valueSize_ = 0;
  switch (Kind) {
    case ArgValue:
    case ArgSignedTime: expected_ = 1; break;
    case ArgTwoValues: expected_ = 2; break;
    // All bits set means no limit: the list takes values until the next flag or the end of the
    // arguments.
    case ArgValueList: expected_ = ~static_cast<UINTN>(0); break;
    default:
      // The other kinds take no separate value, so the entry is complete and goes straight into
      // the list.
      list_.InsertHead(*entry);
      return EFI_SUCCESS;
  }
  pending_ = entry;
  return EFI_SUCCESS;
}

EFI_STATUS ParseRun::AddPositional(const CHAR16 *Item) {
  // A caret keeps an item that begins with a flag character from being read as a flag: "^-x"
  // becomes the positional "-x". Values added to a pending flag keep their caret.
  if (Item[0] == u'^' && (Item[1] == u'+' || Item[1] == u'/' || Item[1] == u'-')) ++Item;
  ParsedArg *entry = AllocateZeroPoolOf<ParsedArg>();
  if (entry == nullptr) return EFI_OUT_OF_RESOURCES;
  entry->Value = StrDuplicate(Item);
  if (entry->Value == nullptr) {
    FreeEntry(entry);
    return EFI_OUT_OF_RESOURCES;
  }
  entry->Kind = ArgPositional;
  entry->Position = nextPosition_++;
  list_.InsertHead(*entry);
  return EFI_SUCCESS;
}

EFI_STATUS ParseRun::Item(const ArgSpec *Table, const CHAR16 *Item, BOOLEAN SignedNumbers, CHAR16 **Problem) {
  // These two are accepted whatever the table holds, in this exact spelling.
  if (StrCmp(Item, u"-?") == 0 || StrCmp(Item, u"-b") == 0) return StartFlag(Item, ArgSwitch);
  // The table is tried before the pending entry, so an item that names a flag starts that flag
  // even where a value was expected.
  if (const ArgSpec *row = MatchRow(Table, Item)) return StartFlag(Item, row->Kind);

  // Colons count as part of a number only while a signed time is pending, so "-1:30" can be its
  // value when SignedNumbers is set.
  if (pending_ != nullptr && !LooksLikeFlag(Item, SignedNumbers, pending_->Kind == ArgSignedTime)) {
    if (EFI_ERROR(AppendValue(*pending_, &valueSize_, Item))) return EFI_OUT_OF_RESOURCES;
    // A flag with two values counts 2, 1, 0 and is inserted after the second; a value list is
    // never counted down.
    if (expected_ != ~static_cast<UINTN>(0) && --expected_ == 0) InsertPending();
    return EFI_SUCCESS;
  }
  if (LooksLikeFlag(Item, SignedNumbers, FALSE)) {
    // The copy belongs to the caller.
    if (Problem != nullptr) *Problem = StrDuplicate(Item);
    return EFI_VOLUME_CORRUPTED;
  }
  return AddPositional(Item);
}

}  // namespace

BOOLEAN LooksLikeFlag(const CHAR16 *Text, BOOLEAN SignedNumbers, BOOLEAN ColonsAllowed) {
  if (Text == nullptr) return FALSE;
  if (Text[0] == u'/') return TRUE;
  if (Text[0] != u'-' && Text[0] != u'+') return FALSE;
  // With SignedNumbers, "-5" is a number and not a flag; without it, anything after '-' or '+' is
  // a flag. A leading '/' makes a flag in both cases.
  return !(SignedNumbers && CheckNumberSyntax(Text + 1, FALSE, FALSE, ColonsAllowed));
}

EFI_STATUS ParseArgList(const ArgSpec *Table, LIST_ENTRY **List, CHAR16 **Problem, CHAR16 *const *Argv, UINTN Argc,
                        BOOLEAN SignedNumbers) {
  if (List == nullptr) return EFI_INVALID_PARAMETER;
  LIST_ENTRY *head = AllocateZeroPoolOf<LIST_ENTRY>();
  *List = head;
  if (head == nullptr) return EFI_OUT_OF_RESOURCES;
  InitializeListHead(head);

  EFI_STATUS status = EFI_SUCCESS;
  {
    // The block ends the run before the cleanup below: a pending entry is not in the list yet, so
    // FreeParsedArgs would not reach it.
    ParseRun run(head);
    for (UINTN i = 0; i < Argc && !EFI_ERROR(status); ++i) {
      if (Argv[i] != nullptr) status = run.Item(Table, Argv[i], SignedNumbers, Problem);
    }
    if (!EFI_ERROR(status)) run.Finish();
  }
  if (EFI_ERROR(status)) {
    FreeParsedArgs(head);
    *List = nullptr;
    return status;
  }
  if (HasOption(head, u"-b")) {
    if (gClient.Shell != nullptr) {
      gClient.Shell->EnablePageBreak();
    } else if (gClient.LegacyEnvironment != nullptr) {
      gClient.LegacyEnvironment->EnablePageBreak(1, FALSE);
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS ParseCommandArgs(const ArgSpec *Table, LIST_ENTRY **List, CHAR16 **Problem, BOOLEAN SignedNumbers) {
  if (List == nullptr) return EFI_INVALID_PARAMETER;
  *List = nullptr;
  CHAR16 **argv = nullptr;
  UINTN argc = 0;
  // The current shell interface is preferred, and the legacy one serves only when it is absent.
  if (gClient.ShellParameters != nullptr) {
    argv = gClient.ShellParameters->Argv;
    argc = gClient.ShellParameters->Argc;
  } else if (gClient.LegacyInterface != nullptr) {
    argv = gClient.LegacyInterface->Argv;
    argc = gClient.LegacyInterface->Argc;
  } else {
    return EFI_NOT_FOUND;
  }
  // No arguments is a success with a null list, which the lookup functions accept as empty.
  if (argc == 0) return EFI_SUCCESS;
  return ParseArgList(Table, List, Problem, argv, argc, SignedNumbers);
}

UINTN CountPositionalArgs(const LIST_ENTRY *List) {
  if (List == nullptr) return 0;
  UINTN count = 0;
  for (const ParsedArg &entry : ParsedArgList(const_cast<LIST_ENTRY *>(List))) {
    if (entry.Name == nullptr) ++count;
  }
  return count;
}

const CHAR16 *GetPositionalArg(const LIST_ENTRY *List, UINT64 Position) {
  if (List == nullptr) return nullptr;
  for (const ParsedArg &entry : ParsedArgList(const_cast<LIST_ENTRY *>(List))) {
    if (entry.Name == nullptr && entry.Position == Position) return entry.Value;
  }
  return nullptr;
}

// For a prefixed flag the value is the rest of the item itself: "-n" on "-n5" gives "5". Null can
// mean an absent flag or one without a value; HasOption tells them apart.
const CHAR16 *GetOptionValue(const LIST_ENTRY *List, const CHAR16 *Flag) {
  const ParsedArg *entry = FindOption(List, Flag);
  if (entry == nullptr) return nullptr;
  if (entry->Kind == ArgPrefixed) return entry->Name + StrLen(Flag);
  return entry->Value;
}

BOOLEAN HasOption(const LIST_ENTRY *List, const CHAR16 *Flag) { return FindOption(List, Flag) != nullptr; }

VOID FreeParsedArgs(LIST_ENTRY *List) {
  if (List == nullptr) return;
  for (ParsedArg &entry : ParsedArgList(List)) {
    // The entry is unlinked while its links are still valid, then freed; the head that
    // ParseArgList allocated goes last.
    ParsedArgList::Remove(entry);
    FreeEntry(&entry);
  }
  FreePool(List);
}
