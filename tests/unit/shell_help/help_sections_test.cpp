// Help pages in one text: finding a command's title and taking the wanted sections.
#include <string>

#include "shell/help_reader.h"
#include "efi_test/shell_hii_fixture.h"

namespace {

// Two pages in one text, so a test can see that reading "ls" stops at the title of "cp". The
// SURNAME heading ends in NAME on purpose, and the comment and the empty line must not reach the
// output.
const char16_t Page[] =
    u".TH ls 0 \"Lists the contents of a directory or file information.\"\r\n"
    u".SH NAME\r\n"
    u"Lists the contents of a directory or file information.\r\n"
    u".SH SYNOPSIS\r\n"
    u"LS [-r] [file]\r\n"
    u"# a comment line\r\n"
    u".SH OPTIONS\r\n"
    u"  -r - recursive\r\n"
    u"\r\n"
    u"  file - a file\r\n"
    u".SH SURNAME\r\n"
    u"not a real section\r\n"
    u".TH cp 0 \"Copies files or directories.\"\r\n"
    u".SH NAME\r\n"
    u"Copies one or more files or directories to another location.\r\n";

class HelpSectionsTest : public ShellHiiTest {
 protected:
  // The lines of Command's page in Sections, or the error's name.
  std::u16string Extract(const CHAR16 *Command, const CHAR16 *Sections, EFI_STATUS *Status = nullptr) {
    // FindHelpTitle moves this pointer from the start of the text to the body of the page, and
    // ExtractHelpSections reads on from there. The second step runs only if the title was found.
    const CHAR16 *body = Page;
    EFI_STATUS status = FindHelpTitle(&body, Command);
    CHAR16 *result = nullptr;
    UINTN capacity = 0;
    if (!EFI_ERROR(status)) status = ExtractHelpSections(body, Sections, &result, &capacity);
    if (Status != nullptr) *Status = status;
    if (EFI_ERROR(status)) {
      // Some text may have been collected before the error, so the result is released on this path
      // too.
      FreePool(result);
      return u"<error>";
    }
    return Take(result);
  }
};

// The sections come out in the order of the page, not of the request: "SYNOPSIS,NAME" gives the
// same text as "NAME,SYNOPSIS".
TEST_F(HelpSectionsTest, SectionsAskedForAreTakenWithoutTheirHeadings) {
  struct Case {
    const char16_t *sections;
    const char16_t *expected;
  } cases[] = {
      {u"NAME", u"Lists the contents of a directory or file information.\r\n"},
      {u"NAME,SYNOPSIS", u"Lists the contents of a directory or file information.\r\nLS [-r] [file]\r\n"},
      {u"SYNOPSIS,NAME", u"Lists the contents of a directory or file information.\r\nLS [-r] [file]\r\n"},
      // The empty line of OPTIONS is skipped as a line start; the comment never shows.
      {u"OPTIONS", u"  -r - recursive\r\n  file - a file\r\n"},
      // A requested name that ends with a section's name selects it.
      {u"SURNAME", u"Lists the contents of a directory or file information.\r\nnot a real section\r\n"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Extract(u"ls", c.sections), c.expected) << Narrow(c.sections);
  }
}

// A null list takes the lines of each section, still without headings, comments and empty lines,
// and stops before ".TH cp".
TEST_F(HelpSectionsTest, NoSectionsGivesTheWholeBodyUpToTheNextTitle) {
  EXPECT_EQ(Extract(u"ls", nullptr),
            u"Lists the contents of a directory or file information.\r\n"
            u"LS [-r] [file]\r\n"
            u"  -r - recursive\r\n"
            u"  file - a file\r\n"
            u"not a real section\r\n");
}

TEST_F(HelpSectionsTest, NamesThatOnlyBeginOrHoldASectionNameSelectNothing) {
  // "NAMES" goes on after the section's name, and "XOPTIONSX" has it in the middle. A match must
  // end at a comma or at the end of the list, so nothing is selected and the extraction reports
  // EFI_NOT_FOUND.
  for (const char16_t *sections : {u"NAMES", u"SYNOPSISX,OPT", u"XOPTIONSX"}) {
    EFI_STATUS status = EFI_SUCCESS;
    EXPECT_EQ(Extract(u"ls", sections, &status), u"<error>") << Narrow(sections);
    EXPECT_EQ(status, EFI_NOT_FOUND) << Narrow(sections);
  }
}

TEST_F(HelpSectionsTest, ACommandWithAPathFindsTheBareNamesPage) {
  // The directory part may end in a backslash, a colon or a slash; in each case only "cp" is
  // looked up.
  for (const char16_t *command : {u"fs0:\\efi\\tools\\cp", u"fs0:cp", u"tools/cp"}) {
    EXPECT_EQ(Extract(command, u"NAME"), u"Copies one or more files or directories to another location.\r\n")
        << Narrow(command);
  }
}

// The name must match in case and in full, so "LS" and "l" both miss "ls". A title that is found
// but has no closing quote gives EFI_DEVICE_ERROR, which tells a damaged page from an absent one.
TEST_F(HelpSectionsTest, TitleSearchIsExactAndNeedsTheClosingQuote) {
  struct Case {
    const char16_t *text;
    const char16_t *command;
    EFI_STATUS status;
  } cases[] = {
      {Page, u"LS", EFI_NOT_FOUND},
      {Page, u"l", EFI_NOT_FOUND},
      {Page, u"mv", EFI_NOT_FOUND},
      {u".TH ls 0 \"never closed\r\n.SH NAME\r\n", u"ls", EFI_DEVICE_ERROR},
      {u".TH ls 0 \"ends the text\"", u"ls", EFI_SUCCESS},
      {u".TH ls 0 \"no end", u"ls", EFI_DEVICE_ERROR},
      {u"text without a title", u"ls", EFI_NOT_FOUND},
  };
  for (const Case &c : cases) {
    // Taken afresh for each case, since the call may move it.
    const CHAR16 *body = c.text;
    EXPECT_EQ(FindHelpTitle(&body, c.command), c.status) << Narrow(c.text) << " / " << Narrow(c.command);
  }
}

TEST_F(HelpSectionsTest, BodyStartsAfterTheTitleLineAndItsLineEnds) {
  // The title need not begin a line: "junk " stands before it. Behind the closing quote both line
  // ends and the two blanks are skipped, so the body begins at ".SH NAME".
  const CHAR16 *body = u"junk .TH ver 0 \"prints out version info\"\r\n\r\n  .SH NAME\r\n";
  ASSERT_EQ(FindHelpTitle(&body, u"ver"), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(body), u".SH NAME\r\n");
}

TEST_F(HelpSectionsTest, APageWithoutWantedLinesIsNotFound) {
  CHAR16 *result = nullptr;
  UINTN capacity = 0;
  // NAME has a heading but no lines, and "X" belongs to SYNOPSIS, so nothing is collected and the
  // call fails instead of giving an empty text.
  EXPECT_EQ(ExtractHelpSections(u".SH NAME\r\n.SH SYNOPSIS\r\nX\r\n", u"NAME", &result, &capacity), EFI_NOT_FOUND);
  FreePool(result);
}

// In "NAMES,XNAME" the first hit is followed by an S and does not count; the search must go on to
// the second, which ends the list. The comparison minds case, so "name" does not select NAME.
TEST_F(HelpSectionsTest, SectionChoice) {
  struct Case {
    const char16_t *name;
    const char16_t *sections;
    bool wanted;
  } cases[] = {
      {u"NAME", u"NAME", true},          {u"NAME", u"NAME,SYNOPSIS", true}, {u"SYNOPSIS", u"NAME,SYNOPSIS", true},
      {u"NAME", u"SURNAME", true},       {u"NAME", u"NAMES", false},        {u"NAME", u"NAMES,XNAME", true},
      {u"NAME", u"SYN,NAMEX,NA", false}, {u"NAME", u"name", false},
  };
  for (const Case &c : cases) {
    std::u16string name(c.name);
    // The length is passed on its own, so a name need not end in a null and can be a piece of a
    // longer line.
    EXPECT_EQ(IsHelpSectionWanted(name.c_str(), name.size(), c.sections) != FALSE, c.wanted)
        << Narrow(c.name) << " in " << Narrow(c.sections);
  }
  EXPECT_TRUE(IsHelpSectionWanted(u"ANY", 3, nullptr));
}

}  // namespace
