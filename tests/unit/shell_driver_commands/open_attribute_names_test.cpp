#include <gtest/gtest.h>

#include <string>

#include "open_attribute_names.h"

namespace {

struct NameCase {
  UINT32 attributes;
  const char16_t *name;
};

// The seven single attributes and the one named pair; 0, other combinations and values
// above 48 have no name.
const NameCase Names[] = {
    {0x01, u"HandProt "}, {0x02, u"GetProt  "}, {0x04, u"TestProt "}, {0x08, u"Child    "},
    {0x10, u"Driver   "}, {0x20, u"Exclusive"}, {0x30, u"DriverEx "}, {0x00, u"Unknown  "},
    {0x03, u"Unknown  "}, {0x2F, u"Unknown  "}, {0x31, u"Unknown  "}, {0x40, u"Unknown  "},
    {0xFFFFFFFF, u"Unknown  "},
};

TEST(OpenAttributeNames, NineCharactersForEveryValue) {
  for (const NameCase &c : Names) {
    std::u16string name = OpenAttributeName(c.attributes);
    EXPECT_EQ(name, c.name) << c.attributes;
    EXPECT_EQ(name.size(), 9u) << c.attributes;
  }
}

}  // namespace
