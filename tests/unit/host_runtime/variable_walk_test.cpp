// GetNextVariableName: the walk over all variables and its error answers.
#include <utility>

#include "runtime_fixture.h"

namespace {

// Holds three variables in the order they were set. "Alpha" exists under two GUIDs, so a name
// alone does not identify a variable, and only the last one carries RT.
class WalkTest : public RuntimeTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Start()) << error_;
    ASSERT_EQ(Set(u"Alpha", kVendorA, NV | BS, {1}), EFI_SUCCESS);
    ASSERT_EQ(Set(u"Beta", kVendorB, BS, {2}), EFI_SUCCESS);
    ASSERT_EQ(Set(u"Alpha", kVendorB, BS | RT, {3}), EFI_SUCCESS);
  }

  // Walks from the start with a generous buffer.
  std::vector<std::pair<std::u16string, EFI_GUID>> Walk() {
    std::vector<std::pair<std::u16string, EFI_GUID>> seen;
    // The empty name starts the walk. After that, name and guid carry each answer into the next
    // call, so the loop must not clear them.
    CHAR16 name[64] = {0};
    EFI_GUID guid{};
    for (;;) {
      // The call overwrites size with the length of the name it returned, so the full capacity is
      // restored each round. Left at the 10 bytes of "Beta", it would be too small for the
      // following "Alpha", which needs 12.
      UINTN size = sizeof name;
      EFI_STATUS status = rt()->GetNextVariableName(&size, name, &guid);
      if (status == EFI_NOT_FOUND) break;
      EXPECT_EQ(status, EFI_SUCCESS);
      // EXPECT does not stop the loop, and a call that keeps failing on the same input would
      // otherwise repeat forever.
      if (status != EFI_SUCCESS) break;
      EXPECT_EQ(size, (std::u16string(name).size() + 1) * 2);
      seen.emplace_back(name, guid);
    }
    return seen;
  }
};

TEST_F(WalkTest, VisitsEveryVariableOnceThenNotFound) {
  const auto seen = Walk();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].first, u"Alpha");
  EXPECT_TRUE(seen[0].second == kVendorA);
  EXPECT_EQ(seen[1].first, u"Beta");
  EXPECT_TRUE(seen[1].second == kVendorB);
  EXPECT_EQ(seen[2].first, u"Alpha");
  EXPECT_TRUE(seen[2].second == kVendorB);
}

TEST_F(WalkTest, SkipsDeletedAndShowsNew) {
  // Setting empty data deletes "Beta", so the second "Alpha" moves up to index 1 and "Gamma" comes
  // last.
  ASSERT_EQ(Set(u"Beta", kVendorB, BS, {}), EFI_SUCCESS);
  ASSERT_EQ(Set(u"Gamma", kVendorA, BS, {4}), EFI_SUCCESS);
  const auto seen = Walk();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].first, u"Alpha");
  EXPECT_EQ(seen[2].first, u"Gamma");
}

TEST_F(WalkTest, SmallBufferGetsTheNeededSize) {
  CHAR16 name[64] = {0};
  EFI_GUID guid{};
  UINTN size = 2;  // room for the empty name only
  ASSERT_EQ(rt()->GetNextVariableName(&size, name, &guid), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 12u);  // "Alpha" + NUL
  // The failed call must leave the name empty, because the retry passes the same buffer and has to
  // start the walk again.
  EXPECT_EQ(name[0], 0);
  ASSERT_EQ(rt()->GetNextVariableName(&size, name, &guid), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Alpha");
}

struct BadInput {
  const char *what;
  const char16_t *name;
  const EFI_GUID *guid;
  UINTN size;
};

TEST_F(WalkTest, RefusesInputThatIsNoVariable) {
  // Sizes are in bytes: 10 bytes hold the five letters of "Alpha" but not its NUL, and 0 bytes
  // cannot hold even the empty name.
  const BadInput cases[] = {
      {"name of another GUID", u"Beta", &kVendorA, 64},
      {"unknown name", u"Delta", &kVendorA, 64},
      {"no NUL within the size", u"Alpha", &kVendorA, 10},
      {"size 0", u"", &kVendorA, 0},
  };
  for (const BadInput &c : cases) {
    CHAR16 name[32] = {0};
    // Copying at most 31 characters into the zeroed array keeps a NUL at the end.
    std::u16string(c.name).copy(name, 31);
    EFI_GUID guid = *c.guid;
    UINTN size = c.size;
    EXPECT_EQ(rt()->GetNextVariableName(&size, name, &guid), EFI_INVALID_PARAMETER) << c.what;
  }
  CHAR16 name[32] = {0};
  EFI_GUID guid{};
  UINTN size = sizeof name;
  EXPECT_EQ(rt()->GetNextVariableName(nullptr, name, &guid), EFI_INVALID_PARAMETER);
  EXPECT_EQ(rt()->GetNextVariableName(&size, nullptr, &guid), EFI_INVALID_PARAMETER);
  EXPECT_EQ(rt()->GetNextVariableName(&size, name, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(WalkTest, AfterExitBootServicesWalksRuntimeVariablesOnly) {
  ExitBootServices();
  const auto seen = Walk();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, u"Alpha");
  EXPECT_TRUE(seen[0].second == kVendorB);
}

}  // namespace
