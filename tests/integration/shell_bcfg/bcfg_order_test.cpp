// bcfg rm and mv: positions in the order, the order written before anything is deleted.
#include <gtest/gtest.h>

#include "bcfg_session.h"
#include "efi/global_variable.h"

namespace {

using Lines = std::vector<std::string>;
using Order = std::vector<uint16_t>;

class BcfgOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char16_t *name : {u"Boot0000", u"Boot0001", u"Boot0002", u"Boot0003"})
      m.PutOption(name, 1, SamplePath(), "option");
    // Positions 0 to 3 name options 3, 1, 0 and 2. The tests below count in these positions.
    m.PutOrder({3, 1, 0, 2});
  }
  BcfgMachine m;
};

TEST_F(BcfgOrder, RmTakesThePositionOutOfTheOrderAndDeletesItsOption) {
  SessionResult r = m.Run("bcfg boot rm 1\n");
  EXPECT_EQ(OutputOf(r, "bcfg boot rm 1"), Lines{});
  // The entries after the removed one move up and keep their sequence.
  EXPECT_EQ(m.Order(), (Order{3, 0, 2}));
  EXPECT_FALSE(m.Get(u"Boot0001"));
  EXPECT_TRUE(m.Get(u"Boot0003"));
}

TEST_F(BcfgOrder, RmOfTheLastEntryLeavesNoOrder) {
  m.PutOrder({2});
  SessionResult r = m.Run("bcfg boot rm 0\n");
  EXPECT_EQ(OutputOf(r, "bcfg boot rm 0"), Lines{});
  // A UEFI variable has no empty state: setting it with no data deletes it. An emptied order
  // therefore shows as a missing BootOrder.
  EXPECT_FALSE(m.Get(u"BootOrder"));
  EXPECT_FALSE(m.Get(u"Boot0002"));
}

TEST_F(BcfgOrder, RmDeletesNothingWhenTheOrderCannotBeWritten) {
  // With the order read-only its write fails, and the command has to stop before it deletes the
  // option.
  m.machine().machine().runtime().MarkReadOnly(u"BootOrder", gEfiGlobalVariableGuid);
  SessionResult r = m.Run("bcfg boot rm 0\n");
  EXPECT_EQ(OutputOf(r, "bcfg boot rm 0"), (Lines{"bcfg: Unable to write to 'BootOrder'"}));
  EXPECT_EQ(m.Order(), (Order{3, 1, 0, 2}));
  // Had the option gone first, the unchanged order would still name it.
  EXPECT_TRUE(m.Get(u"Boot0003"));
}

TEST_F(BcfgOrder, RmOfAnEntryWhoseOptionIsGoneCleansTheOrder) {
  // There is no Boot0009, so the entry at position 1 points at nothing. Its removal must still
  // succeed, without a message about the absent option.
  m.PutOrder({3, 9});
  SessionResult r = m.Run("bcfg boot rm 1\n");
  EXPECT_EQ(OutputOf(r, "bcfg boot rm 1"), Lines{});
  EXPECT_EQ(m.Order(), (Order{3}));
}

TEST_F(BcfgOrder, PositionsMustBeInTheOrder) {
  // The limit in the message is the length of the order in use: 4 for the boot options, 0 for
  // drivers, which have no order here. Moving 1 to 1 gets the same message although 1 is in range.
  SessionResult r = m.Run("bcfg boot rm 4\nbcfg boot mv 1 1\nbcfg boot mv 0 9\nbcfg boot rm\nbcfg boot mv 1\n"
                          "bcfg driver rm 0\n");
  EXPECT_EQ(OutputOf(r, "bcfg boot rm 4"), (Lines{"bcfg: Numbers must be under 4."}));
  EXPECT_EQ(OutputOf(r, "bcfg boot mv 1 1"), (Lines{"bcfg: Numbers must be under 4."}));
  EXPECT_EQ(OutputOf(r, "bcfg boot mv 0 9"), (Lines{"bcfg: Numbers must be under 4."}));
  EXPECT_EQ(OutputOf(r, "bcfg boot rm"), (Lines{"bcfg: Too few arguments."}));
  EXPECT_EQ(OutputOf(r, "bcfg boot mv 1"), (Lines{"bcfg: Too few arguments."}));
  EXPECT_EQ(OutputOf(r, "bcfg driver rm 0"), (Lines{"bcfg: Numbers must be under 0."}));
  EXPECT_EQ(m.Order(), (Order{3, 1, 0, 2}));
}

TEST_F(BcfgOrder, MvMovesOneEntryEitherWay) {
  SessionResult r = m.Run("bcfg boot mv 0 3\n");
  EXPECT_EQ(OutputOf(r, "bcfg boot mv 0 3"), Lines{});
  // The second number is the place the entry ends up in. Taking 3 out of {3, 1, 0, 2} leaves {1,
  // 0, 2}, and putting it back at position 3 gives {1, 0, 2, 3}.
  EXPECT_EQ(m.Order(), (Order{1, 0, 2, 3}));
  r = m.Run("bcfg boot mv 0x3 0x1\n");
  // This starts from the order the first move left: 3 leaves position 3 and goes in at 1, before 0
  // and 2.
  EXPECT_EQ(m.Order(), (Order{1, 3, 0, 2}));
  // The options themselves are untouched.
  for (const char16_t *name : {u"Boot0000", u"Boot0001", u"Boot0002", u"Boot0003"}) EXPECT_TRUE(m.Get(name));
}

TEST_F(BcfgOrder, AFailedMoveLeavesTheOrder) {
  m.machine().machine().runtime().MarkReadOnly(u"BootOrder", gEfiGlobalVariableGuid);
  SessionResult r = m.Run("bcfg boot mv 0 1\n");
  EXPECT_EQ(OutputOf(r, "bcfg boot mv 0 1"), (Lines{"bcfg: Unable to write to 'BootOrder'"}));
  EXPECT_EQ(m.Order(), (Order{3, 1, 0, 2}));
}

}  // namespace
