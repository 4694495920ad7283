// A driver whose child relations form a cycle: the tree and the detail views stay
// bounded.
#include <gtest/gtest.h>

#include "driver_machine.h"

namespace {

using Lines = std::vector<std::string>;

TEST(Cycle, DevtreeOfALoopShowsEachHandleOnceOnItsBranch) {
  // The option loads the cycle driver as well, whose two controllers are each other's parent and
  // child.
  DriverMachine m({true});
  // An empty number would turn the command into a plain "devtree", which prints the whole tree
  // instead of a branch.
  ASSERT_FALSE(m.loop_a.empty() || m.loop_b.empty());
  SessionResult r = m.Run("devtree " + m.loop_a + "\ndevtree -d " + m.loop_b + "\ndevtree\necho %lasterror%");
  // B's child is A, which is already on the branch, so the walk stops there instead of printing A
  // again.
  EXPECT_EQ(OutputOf(r, "devtree " + m.loop_a), (Lines{Format(" Ctrl[%s] Test Loop Node A", m.loop_a.c_str()),
                                                       Format("   Ctrl[%s] Test Loop Node B", m.loop_b.c_str())}));
  // Starting from B gives the mirrored order, so the cut depends on the branch walked and not on a
  // fixed first node.
  EXPECT_EQ(OutputOf(r, "devtree -d " + m.loop_b),
            (Lines{Format(" Ctrl[%s] VenHw(3B1C6F20-8D4A-4E61-9A52-176E2F41C40B)", m.loop_b.c_str()),
                   Format("   Ctrl[%s] VenHw(3B1C6F20-8D4A-4E61-9A52-176E2F41C40A)", m.loop_a.c_str())}));
  // Both have a parent, so neither is a root of the whole tree.
  for (const std::string &line : OutputOf(r, "devtree")) EXPECT_EQ(line.find("Loop"), std::string::npos) << line;
  EXPECT_EQ(OutputOf(r, "echo %lasterror%"), Lines{"0x0"});
}

TEST(Cycle, DhDetailAndDevicesListEachRelationOnce) {
  DriverMachine m({true});
  SessionResult r = m.Run("dh -d " + m.loop_a + "\ndevices\ndh -d " + m.cycle_driver);
  Lines detail = OutputOf(r, "dh -d " + m.loop_a);
  // B appears as both parent and child of A, once in each list.
  Lines expected = {
      "   Controller Name    : Test Loop Node A",
      "   Device Path        : VenHw(3B1C6F20-8D4A-4E61-9A52-176E2F41C40A)",
      "   Controller Type    : BUS",
      "   Configuration      : NO",
      "   Diagnostics        : NO",
      "   Managed by         : ",
      Format("     Drv[%s]          : Test Loop Driver", m.cycle_driver.c_str()),
      "   Parent Controllers : ",
      Format("     Parent[%s]       : Test Loop Node B", m.loop_b.c_str()),
      "   Child Controllers  : ",
      Format("     Child[%s]        : Test Loop Node B", m.loop_b.c_str()),
  };
  // The extra line is the handle's own protocol line, which comes first and is skipped below.
  ASSERT_EQ(detail.size(), expected.size() + 1) << r.transcript;
  EXPECT_EQ(Lines(detail.begin() + 1, detail.end()), expected);
  Lines devices = OutputOf(r, "devices");
  // The three counts are one parent, one driver and one child; the loop does not inflate them.
  EXPECT_NE(std::find(devices.begin(), devices.end(), Format("%4X B - -  1  1   1 Test Loop Node A", Number(m.loop_a))),
            devices.end())
      << r.transcript;
  Lines driver = OutputOf(r, "dh -d " + m.cycle_driver);
  // The driver view also has to finish, although the child it lists leads back to the controller.
  EXPECT_NE(std::find(driver.begin(), driver.end(), "   Driver Type        : Bus"), driver.end()) << r.transcript;
}

}  // namespace
