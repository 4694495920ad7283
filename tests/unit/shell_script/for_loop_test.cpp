// The range of a run loop and the items of an in loop.
#include <string>
#include <vector>

#include "../../../shell/commands/script/for_loop.h"
#include "base/pool.h"
#include "script_fixture.h"

namespace {

// Adds nothing to the fixture; it only gives the cases a suite name.
class ForLoopTest : public ScriptFixture {};

// For a range that is not valid the three numbers are placeholders and are not compared.
struct RangeCase {
  std::u16string range;
  bool valid;
  INT64 start, end, step;
};

TEST_F(ForLoopTest, RunRanges) {
  // Without a step, the direction comes from the ends: 1 when start is below end, otherwise -1, so
  // "(2 2)" gives -1. A written step is kept even when it leads away from the end, as in "(5 1
  // 1)", or is 0.
  const RangeCase cases[] = {
      {u"(1 3)", true, 1, 3, 1},
      {u"(3 1)", true, 3, 1, -1},
      {u"(1 5 2)", true, 1, 5, 2},
      {u"(5 1 1)", true, 5, 1, 1},
      {u"(1 5 0)", true, 1, 5, 0},
      {u"(2 2)", true, 2, 2, -1},
      {u"( -3 -1 )", true, -3, -1, 1},
      {u"(1 3 )", true, 1, 3, 1},         // a blank after the end value
      {u"(1 3)  ", true, 1, 3, 1},        // blanks after the parenthesis
      {u"(999999 1)", true, 999999, 1, -1},
      {u"(1 5 2 )", false, 0, 0, 0},      // a blank after the step
      {u"(1234567 1)", false, 0, 0, 0},   // seven digits
      {u"(1 3", false, 0, 0, 0},
      {u"1 3)", false, 0, 0, 0},
      {u"(1 3) x", false, 0, 0, 0},
      {u"(13)", false, 0, 0, 0},
      {u"(1 3 2 1)", false, 0, 0, 0},
      {u"(a 3)", false, 0, 0, 0},
      {u"(0x10 3)", false, 0, 0, 0},
      {u"(- 3)", false, 0, 0, 0},
      {u"(1 3)(", false, 0, 0, 0},
  };
  for (const RangeCase &c : cases) {
    INT64 start = 0, end = 0, step = 0;
    std::string name(c.range.begin(), c.range.end());
    ASSERT_EQ(ParseLoopRange(c.range.c_str(), &start, &end, &step), c.valid ? TRUE : FALSE) << name;
    if (!c.valid) continue;
    EXPECT_EQ(start, c.start) << name;
    EXPECT_EQ(end, c.end) << name;
    EXPECT_EQ(step, c.step) << name;
  }
}

// Takes items until the first status other than success. The caller owns what it gets: every item
// is freed after copying, and the record once at the end.
std::vector<std::u16string> AllItems(const CHAR16 *items) {
  ForLoopRecord *record = NewForLoopRecord(items, u"%a");
  EXPECT_EQ(record->Signature, 0x73494653u);  // "SFIs"
  EXPECT_EQ(std::u16string(record->VariableName), u"%a");
  std::vector<std::u16string> taken;
  CHAR16 *item = nullptr;
  while (TakeNextLoopItem(*record, &item) == EFI_SUCCESS) {
    taken.emplace_back(item);
    FreePool(item);
  }
  FreePool(record);
  return taken;
}

TEST_F(ForLoopTest, InItemsComeOutInOrder) {
  EXPECT_EQ(AllItems(u" \"a\" \"b c\" \"fs0:\\x.nsh\""), (std::vector<std::u16string>{u"a", u"b c", u"fs0:\\x.nsh"}));
  EXPECT_EQ(AllItems(u" \"only\""), std::vector<std::u16string>{u"only"});
  // An empty list is not an error; the first call already ends the loop.
  EXPECT_EQ(AllItems(u""), std::vector<std::u16string>{});
}

TEST_F(ForLoopTest, RunLoopRecordHoldsOnlyTheName) {
  // Null items are how a run loop makes its record. Taking an item from it must report the end and
  // not follow the null NextItem.
  ForLoopRecord *record = NewForLoopRecord(nullptr, u"%i");
  EXPECT_EQ(record->NextItem, nullptr);
  EXPECT_EQ(std::u16string(record->VariableName), u"%i");
  CHAR16 *item = nullptr;
  EXPECT_EQ(TakeNextLoopItem(*record, &item), EFI_NOT_FOUND);
  FreePool(record);
}

}  // namespace
