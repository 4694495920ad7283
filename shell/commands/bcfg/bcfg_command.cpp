// bcfg: parses the command line into one operation and runs it.
#include "base/guards.h"
#include "base/pool.h"
#include "bcfg_command.h"
#include "shell/number_text.h"
#include "support/collation.h"

namespace {

const ArgSpec BcfgFlags[] = {{u"-v", ArgSwitch}, {u"-opt", ArgValueList}, {nullptr, ArgTableEnd}};

// CompareTextCaseless takes the addresses of the text pointers; these are the parameters' own
// copies, so the caller's pointers cannot change.
BOOLEAN SameWord(const CHAR16 *Text, const CHAR16 *Keyword) { return CompareTextCaseless(&Text, &Keyword) == 0; }

// Positions, option numbers and handles are typed in hexadecimal, "0x" or not.
BOOLEAN ReadHexNumber(const CHAR16 *Text, UINT64 *Value) {
  return Text != nullptr && TextToUint64(Text, Value, TRUE, FALSE) == EFI_SUCCESS;
}

// Walks the words after the target; returns 0 when the operation can run.
class WordWalk {
 public:
  // The command name counts as word 0 and the target as word 1. For "bcfg boot rm 2", Args.Count()
  // is 3 and total_ is 4.
  WordWalk(const CommandArgs &Args, BcfgOperation &Op) : args_(Args), op_(Op), total_(Args.Count() + 1) {}

  SHELL_STATUS Run() {
    // Keyword moves at past the word and its operands whenever it succeeds, which is what ends
    // this loop. With -opt and a target alone the loop does not run, and the type set beforehand
    // stands.
    for (UINT64 at = 2; at < total_;) {
      const CHAR16 *word = args_.At(at);
      SHELL_STATUS status = Keyword(word, &at);
      if (status != SHELL_SUCCESS) return status;
    }
    return SHELL_SUCCESS;
  }

 private:
  SHELL_STATUS Keyword(const CHAR16 *Word, UINT64 *At) {
    if (SameWord(Word, u"dump")) {
      op_.Type = BcfgType::Dump;
      // Three words are the command, the target and dump itself, so dump accepts nothing beside
      // it.
      if (total_ > 3) return Report(BcfgToken::TooManyArguments);
      ++*At;
      return SHELL_SUCCESS;
    }
    // Placed after the dump branch, so -v is refused with every other keyword.
    if (op_.Verbose) return Invalid(u"-v (without dump)");
    if (SameWord(Word, u"add") || SameWord(Word, u"addp") || SameWord(Word, u"addh")) {
      op_.Type = SameWord(Word, u"add") ? BcfgType::Add : SameWord(Word, u"addp") ? BcfgType::Addp : BcfgType::Addh;
      // For add at word 2, words 3, 4 and 5 must exist: position, file or handle, and description.
      if (!Needs(*At, 3)) return Report(BcfgToken::TooFewArguments);
      // Read with Number, not Position, because an insertion may lie past the end; BcfgAdd then
      // appends.
      SHELL_STATUS status = Number(*At + 1, &op_.Number1);
      if (status == SHELL_SUCCESS && op_.Type == BcfgType::Addh) status = Number(*At + 2, &op_.HandleIndex);
      if (status != SHELL_SUCCESS) return status;
      if (op_.Type != BcfgType::Addh) op_.FileName = args_.At(*At + 2);
      op_.Description = args_.At(*At + 3);
      *At += 4;
      return SHELL_SUCCESS;
    }
    if (SameWord(Word, u"rm")) {
      op_.Type = BcfgType::Remove;
      if (!Needs(*At, 1)) return Report(BcfgToken::TooFewArguments);
      SHELL_STATUS status = Position(*At + 1, &op_.Number1);
      *At += 2;
      return status;
    }
    if (SameWord(Word, u"mv")) {
      op_.Type = BcfgType::Move;
      if (!Needs(*At, 2)) return Report(BcfgToken::TooFewArguments);
      SHELL_STATUS status = Position(*At + 1, &op_.Number1);
      if (status == SHELL_SUCCESS) status = Position(*At + 2, &op_.Number2);
      // Moving an entry onto its own position is refused.
      if (status == SHELL_SUCCESS && op_.Number2 == op_.Number1) status = TooLarge();
      *At += 3;
      return status;
    }
    if (SameWord(Word, u"mod") || SameWord(Word, u"modf") || SameWord(Word, u"modp") || SameWord(Word, u"modh")) {
      op_.Type = SameWord(Word, u"mod")    ? BcfgType::Modify
                 : SameWord(Word, u"modf") ? BcfgType::ModifyFile
                 : SameWord(Word, u"modp") ? BcfgType::ModifyPartition
                                           : BcfgType::ModifyHandle;
      if (!Needs(*At, 2)) return Report(BcfgToken::TooFewArguments);
      SHELL_STATUS status = Position(*At + 1, &op_.Number1);
      if (status != SHELL_SUCCESS) return status;
      const CHAR16 *value = args_.At(*At + 2);
      // The third word means a description, a file name or a handle number, depending on the
      // keyword; only the field that belongs to the type is filled.
      if (op_.Type == BcfgType::Modify) op_.Description = value;
      if (op_.Type == BcfgType::ModifyFile || op_.Type == BcfgType::ModifyPartition) op_.FileName = value;
      if (op_.Type == BcfgType::ModifyHandle) status = Number(*At + 2, &op_.HandleIndex);
      *At += 3;
      return status;
    }
    return Invalid(Word);
  }

  // Whether More words follow word At. With total_ 4 and At 2, one more is there and two are not.
  BOOLEAN Needs(UINT64 At, UINT64 More) const { return At + More < total_; }

  SHELL_STATUS Report(UINT16 Token) {
    BcfgKit::Print(Token, BcfgName);
    return SHELL_INVALID_PARAMETER;
  }
  SHELL_STATUS Invalid(const CHAR16 *What) {
    BcfgKit::Print(BcfgToken::InvalidArgument, BcfgName, What);
    return SHELL_INVALID_PARAMETER;
  }
  SHELL_STATUS TooLarge() {
    BcfgKit::Print(BcfgToken::NumberTooLarge, BcfgName, static_cast<UINT32>(op_.Count));
    return SHELL_INVALID_PARAMETER;
  }
  SHELL_STATUS Number(UINT64 At, UINT64 *Value) {
    const CHAR16 *text = args_.At(At);
    return ReadHexNumber(text, Value) ? SHELL_SUCCESS : Invalid(text);
  }
  // A position of an existing order entry.
  SHELL_STATUS Position(UINT64 At, UINT64 *Value) {
    SHELL_STATUS status = Number(At, Value);
    // Positions count from 0, so with three entries 2 is the last one accepted, and an empty order
    // accepts none.
    if (status == SHELL_SUCCESS && *Value >= op_.Count) return TooLarge();
    return status;
  }

  const CommandArgs &args_;
  // Refers to the caller's operation, so what the walk fills in is there for RunOperation
  // afterwards.
  BcfgOperation &op_;
  UINT64 total_;  // positional words with the command name
};

SHELL_STATUS RunOperation(const BcfgOperation &Op) {
  switch (Op.Type) {
    case BcfgType::Dump:
      return BcfgDump(Op);
    case BcfgType::Add:
    case BcfgType::Addp:
    case BcfgType::Addh:
      return BcfgAdd(Op);
    case BcfgType::Remove:
      return BcfgRemove(Op);
    case BcfgType::Move:
      return BcfgMove(Op);
    case BcfgType::OptionalData:
      return BcfgOptionalData(Op);
    case BcfgType::Modify:
    case BcfgType::ModifyFile:
    case BcfgType::ModifyPartition:
    case BcfgType::ModifyHandle:
      return BcfgModify(Op);
    case BcfgType::None:
      break;
  }
  return SHELL_SUCCESS;
}

}  // namespace

// Collects the flags, checks the word count and the target, reads the current order, then lets
// WordWalk fill in the operation and RunOperation carry it out. The order must be read before the
// walk, because positions are checked against its count. Nothing is run until the whole line has
// been parsed.
SHELL_STATUS EFIAPI BcfgCommandMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!BcfgKit::Start({BcfgName, BcfgFlags}, args, &status)) return status;

  BcfgOperation op;
  op.Verbose = args.Has(u"-v");
  BOOLEAN withOpt = args.Has(u"-opt");
  // Only noted here and acted on after the target check, so one run can report both a missing -opt
  // value and a bad target.
  BOOLEAN optMissing = FALSE;
  if (withOpt) {
    op.OptData = args.Value(u"-opt");
    op.Type = BcfgType::OptionalData;
    if (op.OptData == nullptr) {
      BcfgKit::Print(BcfgToken::MissingFlagValue, BcfgName, u"-opt");
      optMissing = TRUE;
    }
  }
  // With -opt the command and a target are enough; otherwise a keyword must follow them.
  if (args.Count() + 1 < (withOpt ? 2u : 3u)) {
    BcfgKit::Print(BcfgToken::TooFewArguments, BcfgName);
    return SHELL_INVALID_PARAMETER;
  }
  const CHAR16 *target = args.At(1);
  if (SameWord(target, u"driver")) {
    op.Target = BcfgTarget::Driver;
  } else if (SameWord(target, u"boot")) {
    op.Target = BcfgTarget::Boot;
  } else {
    BcfgKit::Print(BcfgToken::NoTarget, BcfgName);
    return SHELL_INVALID_PARAMETER;
  }
  if (optMissing) return SHELL_INVALID_PARAMETER;

  const CHAR16 *orderName = LoadOptionOrderName(KindOf(op.Target));
  EFI_STATUS read = ReadLoadOptionOrder(KindOf(op.Target), &op.Order, &op.Count);
  // Takes ownership at once, so the buffer is freed on every return below. op.Order only borrows
  // it and stays valid while the operation runs.
  PoolPtr<UINT16> order(op.Order);
  // Lack of memory is returned without a message; any other read failure names the order variable.
  if (read == EFI_OUT_OF_RESOURCES) return SHELL_OUT_OF_RESOURCES;
  if (EFI_ERROR(read)) {
    BcfgKit::Print(BcfgToken::CannotRead, BcfgName, orderName);
    return SHELL_INVALID_PARAMETER;
  }

  status = WordWalk(args, op).Run();
  if (status != SHELL_SUCCESS) return status;
  return RunOperation(op);
}
