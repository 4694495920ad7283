// The script stack and the for-index variables the processor substitutes.
#include <string>

#include "base/pool.h"
#include "base/string.h"
#include "script_fixture.h"

namespace {

class ScriptVariablesTest : public ScriptFixture {
 protected:
  std::u16string Replace(const std::u16string &line) {
    // Replacing can make the text longer than this copy, so the call gets the pointer's address,
    // and the helper reads and frees whatever text points to afterwards.
    CHAR16 *text = StrDuplicate(line.c_str());
    EXPECT_EQ(ReplaceForLoopVariables(&text), EFI_SUCCESS);
    std::u16string result(text);
    FreePool(text);
    return result;
  }
};

TEST_F(ScriptVariablesTest, NothingWithoutAScript) {
  EXPECT_FALSE(ScriptIsRunning());
  // Setting a variable needs a record to hang it on and is refused, while replacing still succeeds
  // and leaves the text as it was.
  EXPECT_EQ(SetScriptVariable(u"%a", u"x"), EFI_NOT_READY);
  EXPECT_EQ(Replace(u"echo %a"), u"echo %a");
  UINTN number = 7;
  EXPECT_FALSE(CurrentScriptLine(&number));
}

TEST_F(ScriptVariablesTest, VariablesAreReplacedUnlessEscaped) {
  PushScript({u"echo"});
  ASSERT_EQ(SetScriptVariable(u"%a", u"first"), EFI_SUCCESS);
  ASSERT_EQ(SetScriptVariable(u"%B", u"a longer value"), EFI_SUCCESS);
  // Case matters, so %A stays although %a is set, and ^%a keeps its caret. The line grows from 20
  // to 38 characters, more than its own copy needed.
  EXPECT_EQ(Replace(u"echo %a-%a %B ^%a %A"), u"echo first-first a longer value ^%a %A");
  // A new value replaces the old one.
  ASSERT_EQ(SetScriptVariable(u"%a", u"2"), EFI_SUCCESS);
  EXPECT_EQ(Replace(u"%a"), u"2");
}

TEST_F(ScriptVariablesTest, NamesCompareExactly) {
  PushScript({u"echo"});
  ASSERT_EQ(SetScriptVariable(u"%a", u"x"), EFI_SUCCESS);
  EXPECT_TRUE(ScriptVariableExists(u"%a"));
  EXPECT_FALSE(ScriptVariableExists(u"%A"));
  EXPECT_FALSE(RemoveScriptVariable(u"%A"));
  EXPECT_TRUE(RemoveScriptVariable(u"%a"));
  EXPECT_FALSE(ScriptVariableExists(u"%a"));
}

TEST_F(ScriptVariablesTest, NestedScriptsHaveTheirOwnRecords) {
  ScriptRecord &outer = PushScript({u"echo outer", u"echo second"});
  ASSERT_EQ(SetScriptVariable(u"%a", u"outer"), EFI_SUCCESS);
  ScriptRecord &inner = PushScript({u"echo inner"});
  EXPECT_EQ(GetActiveScript(), &inner);
  EXPECT_FALSE(ScriptVariableExists(u"%a"));
  UINTN number = 0;
  EXPECT_TRUE(CurrentScriptLine(&number));
  EXPECT_EQ(number, 1u);

  // A null argument pops: the top record is freed and the one below it is returned, so inner must
  // not be used after this.
  EXPECT_EQ(PushPopScript(nullptr), &outer);
  EXPECT_TRUE(ScriptVariableExists(u"%a"));
  // The list is circular, so the head's back link is the last line, number 2.
  outer.CurrentLine = outer.Lines.BackLink;
  EXPECT_TRUE(CurrentScriptLine(&number));
  EXPECT_EQ(number, 2u);
  // Past the end there is no current line.
  outer.CurrentLine = &outer.Lines;
  // The list head is no line record, which is why it can serve as the position past the end.
  EXPECT_FALSE(CurrentScriptLine(&number));
  EXPECT_EQ(PushPopScript(nullptr), nullptr);
  EXPECT_EQ(PushPopScript(nullptr), nullptr);  // an empty stack stays empty
}

TEST_F(ScriptVariablesTest, FreeingARecordFreesWhatHangsOnIt) {
  ScriptRecord &script = PushScript({u"for %a in x", u"endfor"});
  ScriptLine *line = CurrentLineOf(script);
  line->LoopState = static_cast<ForLoopRecord *>(AllocateZeroPool(64));
  script.Argc = 2;
  // The array and its strings come from the pool because popping the record frees them; the unused
  // slots stay null.
  script.Argv = static_cast<CHAR16 **>(AllocateZeroPool(ScriptArgumentSlots * sizeof(CHAR16 *)));
  script.Argv[0] = StrDuplicate(u"t.nsh");
  script.Argv[1] = StrDuplicate(u"x");
  script.Name = StrDuplicate(u"fs0:\\t.nsh");
  ASSERT_EQ(SetScriptVariable(u"%a", u"x"), EFI_SUCCESS);
  // The fixture checks that popping left no block behind.
  EXPECT_EQ(PushPopScript(nullptr), nullptr);
}

}  // namespace
