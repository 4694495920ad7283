/*
 * Checks that a GUID written as 8-4-4-4-12 hex digits, in either case, is read into the right
 * fields, and that text of another length or layout is refused.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "shell/guid_text.h"

namespace {

TEST(GuidText, ReadsTheGroupsInOrder) {
  EFI_GUID guid{};
  ASSERT_TRUE(GuidFromText(u"964e5b21-6459-11D2-8e39-00a0c969723b", &guid));
  // The last two groups fill the byte array in text order: 8e39 gives 0x8e, then 0x39.
  const EFI_GUID blockIo = EFI_GUID_INIT(0x964e5b21, 0x6459, 0x11d2, 0x8e, 0x39, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b);
  EXPECT_EQ(memcmp(&guid, &blockIo, sizeof guid), 0);
}

TEST(GuidText, RefusesAnythingElse) {
  const char16_t *const texts[] = {
      u"",
      u"964e5b21-6459-11d2-8e39-00a0c969723",    // one digit short
      u"964e5b21-6459-11d2-8e39-00a0c969723b0",  // one too many
      u"964e5b2-16459-11d2-8e39-00a0c969723b",   // a group boundary moved
      u"964e5b21-6459-11d2-8e39-00a0c969723g",   // not a digit
      u"964e5b21 6459 11d2 8e39 00a0c969723b",   // blanks
      u"BlockIO",
  };
  for (const char16_t *text : texts) {
    EFI_GUID guid{};
    EXPECT_FALSE(IsGuidText(text));
    EXPECT_FALSE(GuidFromText(text, &guid));
  }
  EXPECT_FALSE(IsGuidText(nullptr));
}

}  // namespace
