// Matching for/endfor, labels and if/else/endif across a script's lines.
#include <string>
#include <vector>

#include "../../../shell/commands/script/tag_matching.h"
#include "script_fixture.h"

namespace {

// The first flag moves one line past the match, the second leaves the current line where it is,
// and the third searches for a label instead of the closing tag. With all three off, the current
// line becomes the match itself.
constexpr TagSearch FindOnly{FALSE, TRUE, FALSE};
constexpr TagSearch Move{FALSE, FALSE, FALSE};
constexpr TagSearch MovePast{TRUE, FALSE, FALSE};
constexpr TagSearch Goto{FALSE, FALSE, TRUE};

class TagMatchingTest : public ScriptFixture {
 protected:
  void StandOn(ScriptRecord &script, UINT64 number) { script.CurrentLine = LineLink(script, number); }
};

const std::vector<std::u16string> NestedLoops = {
    u"for %a in x y",     // 1
    u"  echo %a",         // 2
    u"  FOR %b run (1 2)",  // 3
    u"    :inner",        // 4
    u"  EndFor",          // 5
    u"endfor",            // 6
    u":after",            // 7
    u"echo end",          // 8
};

TEST_F(TagMatchingTest, ForFindsItsOwnEndfor) {
  ScriptRecord &script = PushScript(NestedLoops);
  StandOn(script, 1);
  // First visit: find only, the line stays.
  EXPECT_TRUE(MoveToMatchingTag(NextScriptLine, u"endfor", u"for", nullptr, script, FindOnly));
  EXPECT_EQ(CurrentNumber(script), 1u);
  // Loop finished: past the matching endfor (the nested pair is counted).
  EXPECT_TRUE(MoveToMatchingTag(NextScriptLine, u"endfor", u"for", nullptr, script, MovePast));
  EXPECT_EQ(CurrentNumber(script), 7u);

  StandOn(script, 3);
  EXPECT_TRUE(MoveToMatchingTag(NextScriptLine, u"endfor", u"for", nullptr, script, MovePast));
  EXPECT_EQ(CurrentNumber(script), 6u);
}

TEST_F(TagMatchingTest, EndforGoesBackToItsFor) {
  ScriptRecord &script = PushScript(NestedLoops);
  StandOn(script, 6);
  EXPECT_TRUE(MoveToMatchingTag(PreviousScriptLine, u"for", u"endfor", nullptr, script, Move));
  EXPECT_EQ(CurrentNumber(script), 1u);
  StandOn(script, 5);
  EXPECT_TRUE(MoveToMatchingTag(PreviousScriptLine, u"for", u"endfor", nullptr, script, Move));
  EXPECT_EQ(CurrentNumber(script), 3u);
}

TEST_F(TagMatchingTest, UnmatchedTagLeavesTheLine) {
  ScriptRecord &script = PushScript({u"for %a in x", u"echo %a"});
  // The search fails before anything moves, even with the flag that steps past the match.
  EXPECT_FALSE(MoveToMatchingTag(NextScriptLine, u"endfor", u"for", nullptr, script, MovePast));
  EXPECT_EQ(CurrentNumber(script), 1u);
}

TEST_F(TagMatchingTest, LoopFinishedAtTheLastLineEndsTheScript) {
  ScriptRecord &script = PushScript({u"for %a in x", u"endfor"});
  EXPECT_TRUE(MoveToMatchingTag(NextScriptLine, u"endfor", u"for", nullptr, script, MovePast));
  // One past the last line is the list head, the same position that marks a script with no current
  // line. The search still reports success, since the tag was found.
  EXPECT_EQ(script.CurrentLine, &script.Lines);
}

TEST_F(TagMatchingTest, GotoSkipsLabelsInsideLaterLoops) {
  ScriptRecord &script = PushScript({u"goto inner", u"for %a in x", u":inner", u"endfor", u":inner"});
  EXPECT_TRUE(MoveToMatchingTag(NextScriptLine, u"endfor", u"for", u":inner", script, Goto));
  EXPECT_EQ(CurrentNumber(script), 5u);
}

TEST_F(TagMatchingTest, GotoInsideALoopFindsALabelAfterIt) {
  ScriptRecord &script = PushScript(NestedLoops);
  StandOn(script, 2);
  EXPECT_TRUE(MoveToMatchingTag(NextScriptLine, u"endfor", u"for", u":AFTER", script, Goto));
  EXPECT_EQ(CurrentNumber(script), 7u);
}

TEST_F(TagMatchingTest, GotoWrapsToTheTopAndStopsBeforeItself) {
  ScriptRecord &script = PushScript({u":top", u"echo x", u"goto top", u"echo y"});
  StandOn(script, 3);
  EXPECT_TRUE(MoveToMatchingTag(NextScriptLine, u"endfor", u"for", u":top", script, Goto));
  EXPECT_EQ(CurrentNumber(script), 1u);

  ScriptRecord &other = PushScript({u"echo x", u"goto nowhere", u"echo y"});
  StandOn(other, 2);
  // After wrapping, the search ends at the line it started from; without that stop a missing label
  // would send it round for ever.
  EXPECT_FALSE(MoveToMatchingTag(NextScriptLine, u"endfor", u"for", u":nowhere", other, Goto));
  EXPECT_EQ(CurrentNumber(other), 2u);
}

const std::vector<std::u16string> NestedIfs = {
    u"if a == b then",  // 1
    u"  if c == d then",  // 2
    u"  else",          // 3
    u"  endif",         // 4
    u"else",            // 5
    u"  echo else",     // 6
    u"endif",           // 7
    u"echo after",      // 8
};

TEST_F(TagMatchingTest, FalseConditionSkipsPastTheMatchingElse) {
  ScriptRecord &script = PushScript(NestedIfs);
  EXPECT_TRUE(SkipToElseOrEndif(script));
  EXPECT_EQ(CurrentNumber(script), 6u);  // the line after the outer else
  StandOn(script, 2);
  EXPECT_TRUE(SkipToElseOrEndif(script));
  EXPECT_EQ(CurrentNumber(script), 4u);  // the line after the inner else
}

TEST_F(TagMatchingTest, WithoutElseTheSkipEndsAfterEndif) {
  ScriptRecord &script = PushScript({u"if a == b then", u"echo in", u"ENDIF", u"echo after"});
  EXPECT_TRUE(SkipToElseOrEndif(script));
  EXPECT_EQ(CurrentNumber(script), 4u);
  // From the last line nothing follows: nothing moves.
  EXPECT_FALSE(SkipToElseOrEndif(script));
  EXPECT_EQ(CurrentNumber(script), 4u);
}

TEST_F(TagMatchingTest, NestedElseDoesNotStopTheSkip) {
  ScriptRecord &script = PushScript({u"if a == b then", u"  if x == y then", u"  else", u"  endif", u"endif", u"echo"});
  EXPECT_TRUE(SkipToElseOrEndif(script));
  EXPECT_EQ(CurrentNumber(script), 6u);
}

TEST_F(TagMatchingTest, ElseFindsItsIfBackwardsAndItsEndifForwards) {
  ScriptRecord &script = PushScript(NestedIfs);
  StandOn(script, 5);
  // An else is checked twice going back: once counting endif, to find the if it belongs to, and
  // once counting else, to see that this if has no earlier else.
  EXPECT_TRUE(MoveToMatchingTag(PreviousScriptLine, u"if", u"endif", nullptr, script, FindOnly));
  EXPECT_TRUE(MoveToMatchingTag(PreviousScriptLine, u"if", u"else", nullptr, script, FindOnly));
  EXPECT_TRUE(MoveToMatchingTag(NextScriptLine, u"endif", u"if", nullptr, script, Move));
  // A plain move stops on the endif itself, not on the line after it.
  EXPECT_EQ(CurrentNumber(script), 7u);

  // A second else of the same if has no if of its own.
  ScriptRecord &twice = PushScript({u"if a == a then", u"else", u"else", u"endif"});
  StandOn(twice, 3);
  EXPECT_FALSE(MoveToMatchingTag(PreviousScriptLine, u"if", u"else", nullptr, twice, FindOnly));
}

TEST_F(TagMatchingTest, OnlyTheFirstWordCounts) {
  // "endfor" in an echo, or a word that merely begins like a tag, is no tag.
  ScriptRecord &script = PushScript({u"for %a in x", u"echo endfor", u"endforx", u"\t endfor  # end"});
  EXPECT_TRUE(MoveToMatchingTag(NextScriptLine, u"endfor", u"for", nullptr, script, MovePast));
  EXPECT_EQ(script.CurrentLine, &script.Lines);
}

// Every line's search, asked twice (the second answer is the remembered one), against a
// plain count walked here: up from 1, the opening tag adds one, the closing one takes one
// away, the first line where the count is 0 is the match.
TEST_F(TagMatchingTest, EveryLineOfANestFindsWhatACountFinds) {
  const std::vector<std::u16string> lines = {
      u"if a == a then", u"  if b == b then", u"    echo 1", u"  else", u"    if c == c then", u"    endif",
      u"  endif",        u"else",             u"  ENDIF",    u"endif",  u"endif",          u"if x == y then",
      u"  else",         u"echo end"};
  ScriptRecord &script = PushScript(lines);
  auto word = [&lines](size_t index) {
    std::u16string text = lines[index];
    size_t start = text.find_first_not_of(u' ');
    // For a line of one word find gives npos; the length is then huge and substr cuts it at the
    // end of the text.
    std::u16string first = text.substr(start, text.find(u' ', start) - start);
    for (char16_t &c : first) c = static_cast<char16_t>(c >= u'A' && c <= u'Z' ? c + 32 : c);
    return first;
  };
  struct Search {
    bool forward;
    const char16_t *closing;
    const char16_t *opening;
  };
  const Search searches[] = {{true, u"endif", u"if"}, {false, u"if", u"endif"}, {false, u"if", u"else"}};
  for (const Search &search : searches) {
    for (size_t from = 0; from < lines.size(); ++from) {
      // Line numbers start at 1, so 0 can stand for no match.
      UINT64 expected = 0;
      int count = 1;
      for (size_t at = from; expected == 0;) {
        // The edge is tested before the step, because at is unsigned and would wrap below 0.
        if (search.forward ? at + 1 >= lines.size() : at == 0) break;
        at = search.forward ? at + 1 : at - 1;
        if (word(at) == search.opening) {
          ++count;
        } else if (word(at) == search.closing && count > 0) {
          --count;
        }
        if (count == 0) expected = at + 1;
      }
      for (int ask = 0; ask < 2; ++ask) {
        // The first ask may have moved the current line, so both asks start from the same place.
        StandOn(script, from + 1);
        BOOLEAN found = MoveToMatchingTag(search.forward ? NextScriptLine : PreviousScriptLine, search.closing,
                                          search.opening, nullptr, script, Move);
        EXPECT_EQ(found == TRUE, expected != 0) << "line " << from + 1 << " ask " << ask;
        EXPECT_EQ(CurrentNumber(script), expected != 0 ? expected : from + 1) << "line " << from + 1;
      }
    }
  }
}

}  // namespace
