// Evaluating one statement of an if condition.
#include "if_condition.h"

#include "base/char_class.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"
#include "script_commands.h"
#include "shell/client_files.h"
#include "shell/client_library.h"
#include "shell/command_registration.h"
#include "shell/number_text.h"
#include "support/collation.h"
#include "support/print.h"

namespace {

bool IsWord(const CHAR16 *Word, const CHAR16 *Keyword) { return CompareCommandNames(Word, Keyword) == 0; }

enum class FunctionForm {
  Other,      // the word is not this function
  Malformed,  // the name alone, or no closing parenthesis
  Call,       // Name(Argument)
};

// Whether Word calls the function Name: its name, blanks allowed, "(", blanks allowed,
// the argument. With CloseAtEnd the ")" must be the word's last character; otherwise
// the first ")" ends the argument. *Argument is a pool copy of the argument.
FunctionForm MatchFunction(const CHAR16 *Word, const CHAR16 *Name, bool CloseAtEnd, CHAR16 **Argument) {
  const CHAR16 *walker = Word;
  if (!MatchLeadingKeyword(&walker, Name)) return FunctionForm::Other;
  if (*walker == u'\0') return FunctionForm::Malformed;
  // A word that merely begins with the name is an ordinary word ("isinteger").
  if (!MatchLeadingKeyword(&walker, u"(")) return FunctionForm::Other;
  UINTN rest = StrLen(walker);
  const CHAR16 *close = nullptr;
  if (!CloseAtEnd) {
    close = StrChr(walker, u')');
  } else if (rest > 0 && walker[rest - 1] == u')') {
    close = walker + rest - 1;
  }
  if (close == nullptr) return FunctionForm::Malformed;
  UINTN length = static_cast<UINTN>(close - walker);
  CHAR16 *argument = AllocateZeroPoolOf<CHAR16>(length + 1);
  if (argument == nullptr) return FunctionForm::Malformed;
  CopyMem(argument, walker, length * sizeof(CHAR16));
  *Argument = argument;
  return FunctionForm::Call;
}

// The outcome of trying the condition functions on a statement.
enum class Tried { NotAFunction, Evaluated, Malformed };

// "profile": whether Name stands in "profiles" between two ';'.
bool ProfileListed(const CHAR16 *Name) {
  const CHAR16 *profiles = ClientGetEnv(u"profiles");
  if (profiles == nullptr || Name[0] == u'\0') return false;
  PoolPtr<CHAR16> wanted(AppendFormatted(nullptr, u";%s;", Name));
  return wanted && StrStr(profiles, wanted.Get()) != nullptr;
}

// "available": a plain file by that name, or one found under "cwd" or "path".
bool FileAvailable(const CHAR16 *Name) {
  if (!EFI_ERROR(CheckPlainFileName(Name))) return true;
  PoolPtr<CHAR16> found(SearchFileOnPath(Name));
  return found && !EFI_ERROR(CheckPlainFileName(found.Get()));
}

Tried TryConditionFunctions(const CHAR16 *const *Words, UINTN Count, BOOLEAN *Result) {
  const CHAR16 *word = Words[0];
  CHAR16 *raw = nullptr;
  FunctionForm form = MatchFunction(word, u"isint", true, &raw);
  PoolPtr<CHAR16> argument(raw);
  if (form == FunctionForm::Call) {
    *Result = IsConditionNumber(argument.Get());
    return Tried::Evaluated;
  }
  if (form == FunctionForm::Malformed) {
    ScriptKit::Print(ScriptToken::SyntaxAnalyzing, u"isint");
    return Tried::Malformed;
  }

  static constexpr const CHAR16 *ExistNames[] = {u"exists", u"exist"};
  for (const CHAR16 *name : ExistNames) {
    form = MatchFunction(word, name, true, argument.Receive());
    if (form == FunctionForm::Other) continue;
    if (form == FunctionForm::Malformed && IsWord(word, name) && Count == 2) {
      // The name as the one word after the function's.
      argument.Reset(StrDuplicate(Words[1]));
      form = argument ? FunctionForm::Call : FunctionForm::Malformed;
    }
    if (form == FunctionForm::Malformed) {
      ScriptKit::Print(ScriptToken::SyntaxAnalyzing, u"exist(s)");
      return Tried::Malformed;
    }
    *Result = !EFI_ERROR(ProbeFileName(argument.Get()));
    return Tried::Evaluated;
  }

  struct NamedCheck {
    const CHAR16 *Name;
    bool (*Check)(const CHAR16 *Argument);
  };
  static constexpr NamedCheck Checks[] = {{u"available", FileAvailable}, {u"profile", ProfileListed}};
  for (const NamedCheck &check : Checks) {
    form = MatchFunction(word, check.Name, true, argument.Receive());
    if (form == FunctionForm::Call) {
      *Result = check.Check(argument.Get());
      return Tried::Evaluated;
    }
    if (form == FunctionForm::Malformed) {
      ScriptKit::Print(ScriptToken::SyntaxAnalyzing, check.Name);
      return Tried::Malformed;
    }
  }
  return Tried::NotAFunction;
}

enum class ItemForm { Plain, ErrorCode, Malformed };

// An item of a comparison in *Item: an error-code function's text, or the word itself.
// Malformed (after its message) when the word is a malformed function.
ItemForm TakeItem(const CHAR16 *Word, PoolPtr<CHAR16> *Item) {
  struct ErrorCodeFunction {
    const CHAR16 *Name;
    UINT64 Bits;
  };
  static constexpr ErrorCodeFunction Functions[] = {
      {u"efierror", 0x8000000000000000ULL}, {u"pierror", 0xA000000000000000ULL}, {u"oemerror", 0xC000000000000000ULL}};
  for (const ErrorCodeFunction &function : Functions) {
    CHAR16 *raw = nullptr;
    FunctionForm form = MatchFunction(Word, function.Name, false, &raw);
    PoolPtr<CHAR16> argument(raw);
    if (form == FunctionForm::Other) continue;
    if (form == FunctionForm::Malformed || !IsConditionNumber(argument.Get())) {
      ScriptKit::Print(ScriptToken::SyntaxAnalyzing, function.Name);
      return ItemForm::Malformed;
    }
    Item->Reset(AppendFormatted(nullptr, u"0x%Lx", TextToNumberOrMax(argument.Get()) | function.Bits));
    return ItemForm::ErrorCode;
  }
  Item->Reset(StrDuplicate(Word));
  return ItemForm::Plain;
}

enum class Operator { Gt, Lt, Eq, Ne, Ge, Le, Ugt, Ult, Uge, Ule, None };

Operator TakeOperator(const CHAR16 *Word) {
  struct Row {
    const CHAR16 *Text;
    Operator Op;
  };
  static constexpr Row Rows[] = {{u"gt", Operator::Gt},   {u"lt", Operator::Lt},   {u"eq", Operator::Eq},
                                 {u"ne", Operator::Ne},   {u"ge", Operator::Ge},   {u"le", Operator::Le},
                                 {u"==", Operator::Eq},   {u"ugt", Operator::Ugt}, {u"ult", Operator::Ult},
                                 {u"uge", Operator::Uge}, {u"ule", Operator::Ule}};
  for (const Row &row : Rows) {
    if (IsWord(Word, row.Text)) return row.Op;
  }
  return Operator::None;
}

// The order of two texts: negative, zero or positive.
INTN CompareTexts(const CHAR16 *First, const CHAR16 *Second, bool CaseInsensitive) {
  if (CaseInsensitive) return CompareTextCaseless(&First, &Second);
  return StrCmp(First, Second);
}

UINT64 NumberValue(const CHAR16 *Text) {
  if (Text[0] == u'-') return 0 - TextToNumberOrMax(Text + 1);
  return TextToNumberOrMax(Text);
}

BOOLEAN Compare(const CHAR16 *First, Operator Op, const CHAR16 *Second, ConditionFlags Flags) {
  if (Flags.ForceString || !IsConditionNumber(First) || !IsConditionNumber(Second)) {
    INTN order = CompareTexts(First, Second, Flags.CaseInsensitive);
    switch (Op) {
      case Operator::Gt:
      case Operator::Ugt: return order > 0;
      case Operator::Lt:
      case Operator::Ult: return order < 0;
      case Operator::Eq: return order == 0;
      case Operator::Ne: return order != 0;
      case Operator::Ge:
      case Operator::Uge: return order >= 0;
      case Operator::Le:
      case Operator::Ule: return order <= 0;
      case Operator::None: return FALSE;
    }
    return FALSE;
  }
  UINT64 first = NumberValue(First);
  UINT64 second = NumberValue(Second);
  INT64 signed_first = static_cast<INT64>(first);
  INT64 signed_second = static_cast<INT64>(second);
  switch (Op) {
    case Operator::Gt: return signed_first > signed_second;
    case Operator::Lt: return signed_first < signed_second;
    case Operator::Ge: return signed_first >= signed_second;
    case Operator::Le: return signed_first <= signed_second;
    case Operator::Ugt: return first > second;
    case Operator::Ult: return first < second;
    case Operator::Uge: return first >= second;
    case Operator::Ule: return first <= second;
    case Operator::Eq: return first == second;
    case Operator::Ne: return first != second;
    case Operator::None: return FALSE;
  }
  return FALSE;
}

// "item binop item". Every malformed part prints its message before the statement fails.
EFI_STATUS EvaluateComparison(const CHAR16 *const *Words, UINTN Count, ConditionFlags Flags, BOOLEAN *Result) {
  if (Count < 3) {
    ScriptKit::Print(ScriptToken::SyntaxAnalyzing, Words[0]);
    return EFI_INVALID_PARAMETER;
  }
  bool valid = true;
  PoolPtr<CHAR16> first;
  ItemForm first_form = TakeItem(Words[0], &first);
  if (first_form == ItemForm::Malformed) {
    valid = false;
  } else if (first_form == ItemForm::Plain && Count != 3) {
    // A plain first item makes a statement of exactly three words.
    ScriptKit::Print(ScriptToken::SyntaxAfter, Words[2]);
    valid = false;
  }
  Operator op = TakeOperator(Words[1]);
  if (op == Operator::None) {
    ScriptKit::Print(ScriptToken::NoBinaryOperator, Words[1]);
    valid = false;
  }
  PoolPtr<CHAR16> second;
  if (TakeItem(Words[2], &second) == ItemForm::Malformed) valid = false;
  if (!valid) return EFI_INVALID_PARAMETER;
  if (!first || !second) return EFI_OUT_OF_RESOURCES;
  *Result = Compare(first.Get(), op, second.Get(), Flags);
  return EFI_SUCCESS;
}

}  // namespace

BOOLEAN MatchLeadingKeyword(const CHAR16 **Text, const CHAR16 *Keyword) {
  UINTN length = StrLen(Keyword);
  if (StrniCmp(*Text, Keyword, length) != 0) return FALSE;
  const CHAR16 *walker = *Text + length;
  while (IsBlank(*walker)) ++walker;
  *Text = walker;
  return TRUE;
}

BOOLEAN IsConditionNumber(const CHAR16 *Text) {
  // Decimal or "0x" only: "bad" is a word, not the hexadecimal number 0xBAD.
  return Text != nullptr && CheckNumberSyntax(Text, FALSE, FALSE, FALSE) && TextIsNumber(Text, FALSE);
}

EFI_STATUS EvaluateStatement(const CHAR16 *const *Words, UINTN Count, ConditionFlags Flags, BOOLEAN *Result) {
  if (Count == 0) return EFI_INVALID_PARAMETER;
  // "not" is a word of its own: "notes" is an item like any other.
  bool negate = IsWord(Words[0], u"not");
  if (negate) {
    ++Words;
    --Count;
    if (Count == 0) {
      ScriptKit::Print(ScriptToken::SyntaxAnalyzing, u"not");
      return EFI_INVALID_PARAMETER;
    }
  }
  BOOLEAN result = FALSE;
  EFI_STATUS status = EFI_SUCCESS;
  switch (TryConditionFunctions(Words, Count, &result)) {
    case Tried::Evaluated: break;
    case Tried::Malformed: status = EFI_INVALID_PARAMETER; break;
    case Tried::NotAFunction: status = EvaluateComparison(Words, Count, Flags, &result); break;
  }
  if (EFI_ERROR(status)) return status;
  *Result = negate ? !result : result;
  return EFI_SUCCESS;
}
