// The string-package generator, checked from outside: the bytes of a small package
// against a layout assembled by hand from the UEFI package formats, and generated
// packages read back through the HII String protocol.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "MessageStrings.h"
#include "SmallStrings.h"
#include "hii_fixture.h"

namespace {

// Checks the string-package generator through what it leaves behind: package list files, C arrays
// compiled into this program, and error messages. The small source is compared byte for byte with
// a layout written by hand; the message source is registered in the HII database and read back
// token by token. Bad sources are written to a temporary file and given to the generator as a
// child process, which must fail and say why. SMALL_PACKAGE_LIST, MESSAGE_PACKAGE_LIST, PYTHON and
// STRINGPKG are string macros set outside this code.
Bytes ReadFile(const char *path) {
  std::ifstream in(path, std::ios::binary);
  // Stream buffer iterators copy raw bytes and skip no whitespace. A file that cannot be opened
  // gives an empty result, which then fails the comparisons.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// fixtures/small.toml with GUID 01234567-89AB-CDEF-0123-456789ABCDEF, by hand.
const Bytes kSmallEnglish = {
    0x45, 0x00, 0x00, 0x04,                          // package: length 69, type 4 (strings)
    0x34, 0x00, 0x00, 0x00,                          // HdrSize 52 = 46 + "en-US" and NUL
    0x34, 0x00, 0x00, 0x00,                          // StringInfoOffset 52
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // LanguageWindow
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    0x00, 0x00,                                      // LanguageName
    'e', 'n', '-', 'U', 'S', 0x00,                   // Language
    0x14, 'H', 0, 'i', 0, 0, 0,                      // 1: UCS-2 "Hi"
    0x22, 0x01,                                      // 2: skipped (SKIP1, one id)
    0x14, 0xE9, 0, 0x0A, 0, 0, 0,                    // 3: UCS-2 U+00E9 U+000A
    0x00,                                            // end block
};
// Token 2 is skipped here as in the English package, so that token 3 keeps the same id in both
// languages. The length is 49 + 13 + 2 + 7 + 1 = 72.
const Bytes kSmallFrench = {
    0x48, 0x00, 0x00, 0x04,                                    // length 72, type 4
    0x31, 0x00, 0x00, 0x00,                                    // HdrSize 49 = 46 + "fr" and NUL
    0x31, 0x00, 0x00, 0x00,                                    // StringInfoOffset 49
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,            // LanguageWindow
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,            //
    0x00, 0x00,                                                // LanguageName
    'f', 'r', 0x00,                                            // Language
    0x14, 'S', 0, 'a', 0, 'l', 0, 'u', 0, 't', 0, 0, 0,        // 1: "Salut"
    0x22, 0x01,                                                // 2: skipped
    0x14, 0xE9, 0, 0x0A, 0, 0, 0,                              // 3
    0x00,                                                      // end block
};
const Bytes kSmallListHeader = {
    0x67, 0x45, 0x23, 0x01, 0xAB, 0x89, 0xEF, 0xCD,  // the GUID: Data1-3 little-endian,
    0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,  // Data4 as written
    0xA5, 0x00, 0x00, 0x00,                          // PackageLength 165 = 20 + 69 + 72 + 4
};
// A bare header: length 4, which counts only itself, and the end type in the top byte.
const Bytes kEndPackage = {0x04, 0x00, 0x00, 0xDF};

TEST(StringGeneratorTest, PackageListMatchesTheHandAssembledLayout) {
  // The whole file is compared, so a stray byte after the end package fails as well.
  EXPECT_EQ(ReadFile(SMALL_PACKAGE_LIST), Join({kSmallListHeader, kSmallEnglish, kSmallFrench, kEndPackage}));
}

TEST(StringGeneratorTest, ArrayHoldsThePackagesBehindTheirLength) {
  // The leading length counts its own four bytes. The array has neither the list header nor the
  // end package, which is why 145 is 24 less than the list's 165, plus 4.
  const Bytes expected = Join({{0x91, 0x00, 0x00, 0x00}, kSmallEnglish, kSmallFrench});  // 145 = 4 + 69 + 72
  EXPECT_EQ(Bytes(SmallStrings, SmallStrings + expected.size()), expected);
  // The same GUID as in the list header above, here as numeric fields, so the byte order of the
  // file plays no part in this comparison.
  constexpr EFI_GUID kGuid = EFI_GUID_INIT(0x01234567, 0x89ab, 0xcdef, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef);
  EXPECT_EQ(SmallStringsGuid, kGuid);
}

// One expected reading: a token, the language to ask for and the text that must come back.
struct MessageCase {
  EFI_STRING_ID token;
  const char *language;
  std::u16string text;  // as fixtures/messages.toml gives it
};

// Tokens 300 and 700 follow gaps of 283 and 399 ids, more than the 255 a one-byte skip count can
// hold. Token 5 sets a real tab in English against a backslash and an n kept as two characters in
// French. Token 2 expects the same text in both languages.
const MessageCase kMessages[] = {
    {1, "en-US", u"English"},
    {1, "fr-FR", u"Fran\u00e7ais"},
    {2, "en-US", u"%H%s%N: Too many arguments.\r\n"},
    {2, "fr-FR", u"%H%s%N: Too many arguments.\r\n"},
    {5, "en-US", u"Tab\there"},
    {5, "fr-FR", u"Sans \u00e9chappement: \\n"},
    {0x10, "en-US", u"Price: \u20ac5\r\n"},
    {0x10, "fr-FR", u"Prix : 5 \u20ac\r\n"},
    {300, "en-US", u"after a gap of 283"},
    {700, "fr-FR", u"after a gap of 399"},
    {701, "en-US", u".TH demo 0 \"A help page\"\n.SH NAME\ndemo - shows the page\r\n"},
    {701, "fr-FR", u"Page d'aide"},
};

class GeneratedMessagesTest : public HiiTest {};

TEST_F(GeneratedMessagesTest, TokensReadBackInEachLanguage) {
  Bytes list = ReadFile(MESSAGE_PACKAGE_LIST);
  EFI_HII_HANDLE handle = Register(list);
  ASSERT_NE(handle, nullptr);
  // The order is that of the packages in the list, so this also fixes the order in which the
  // generator writes languages.
  EXPECT_EQ(Languages(handle), "en-US;fr-FR");
  for (const MessageCase &c : kMessages) {
    EXPECT_EQ(Get(handle, c.language, c.token), c.text) << c.token << " " << c.language;
  }
  // These ids sit at the edges of the gaps, next to used tokens: 3 and 4 between 2 and 5, 299 just
  // before 300, 702 just past the last. A skip count off by one would put a string on one of them.
  for (EFI_STRING_ID gap : {3, 4, 6, 0x0F, 0x11, 299, 301, 699, 702}) {
    EFI_STATUS status;
    EXPECT_EQ(Get(handle, "en-US", gap, &status), std::nullopt) << gap;
    // EFI_NOT_FOUND and not EFI_INVALID_LANGUAGE: the id is absent from the French package too.
    EXPECT_EQ(status, EFI_NOT_FOUND) << gap;
  }
}

TEST_F(GeneratedMessagesTest, EachPackageNamesItsLanguageByTheGivenToken) {
  Bytes list = ReadFile(MESSAGE_PACKAGE_LIST);
  // The first package follows the 20-byte list header; LanguageName sits at 44 in it.
  EXPECT_EQ(list[20 + 44], 1);
  // High byte of the 16-bit little-endian field. Together the two bytes give token 1, whose text
  // is the language's own name. Offset 44 is three 4-byte fields plus the 32-byte LanguageWindow.
  EXPECT_EQ(list[20 + 45], 0);
  // The array is the same packages behind their length.
  const uint32_t prefixed = MessageStrings[0] | MessageStrings[1] << 8 | MessageStrings[2] << 16 |
                            static_cast<uint32_t>(MessageStrings[3]) << 24;
  // The list is longer by its 20-byte header and the 4-byte end package; the array by its 4-byte
  // prefix. This must hold before the next line uses the prefix as the end of a pointer range.
  ASSERT_EQ(prefixed - 4, list.size() - 24);
  EXPECT_EQ(Bytes(MessageStrings + 4, MessageStrings + prefixed), Bytes(list.begin() + 20, list.end() - 4));
}

struct BadSource {
  const char *name;
  // TOML text. Backslashes are doubled so that the escape reaches the generator's TOML parser
  // instead of being resolved by C++.
  const char *source;
  const char *message;  // part of what the generator reports
};

// SameTokenTwice uses 20 and 0x14, different keys in TOML but the same number, so the clash shows
// only after conversion. LanguageTwice differs only in case. NotToml looks for the end of the
// temporary file's name, which ties its row name to the path built in the test below.
const BadSource kBadSources[] = {
    {"NoLanguages", "[strings]\n1 = \"x\"\n", "'languages' must list"},
    {"BadLanguageCode", "languages = [\"en_US\"]\n[strings]\n1 = \"x\"\n", "not an RFC 4646 code"},
    {"LanguageTwice", "languages = [\"en-US\", \"EN-us\"]\n[strings]\n1 = \"x\"\n", "listed twice"},
    {"TokenZero", "languages = [\"en\"]\n[strings]\n0 = \"x\"\n", "tokens run from 1 to 65535"},
    {"TokenTooLarge", "languages = [\"en\"]\n[strings]\n65536 = \"x\"\n", "tokens run from 1 to 65535"},
    {"TokenNotANumber", "languages = [\"en\"]\n[strings]\nhello = \"x\"\n", "a token is a decimal"},
    {"SameTokenTwice", "languages = [\"en\"]\n[strings]\n20 = \"x\"\n0x14 = \"y\"\n", "string 20 is given twice"},
    {"MissingLanguage", "languages = [\"en\", \"fr\"]\n[strings]\n1 = { en = \"x\" }\n", "string 1 has no text in fr"},
    {"UnlistedLanguage", "languages = [\"en\"]\n[strings]\n1 = { en = \"x\", de = \"y\" }\n", "'de' is not in"},
    {"Nul", "languages = [\"en\"]\n[strings]\n1 = \"a\\u0000b\"\n", "cannot hold NUL"},
    {"BeyondUcs2", "languages = [\"en\"]\n[strings]\n1 = \"\\U0001F600\"\n", "U+1F600 has no UCS-2 form"},
    {"LanguageNameNotAToken", "languages = [\"en\"]\nlanguage-name = 4\n[strings]\n1 = \"x\"\n", "'language-name'"},
    {"NoStrings", "languages = [\"en\"]\n", "gives no strings"},
    {"NotToml", "languages = [\n", "-NotToml.toml: "},
};

// Needs no HII fixture, since the work is done in a child process and nothing is registered.
class BadSourceTest : public ::testing::TestWithParam<BadSource> {};

TEST_P(BadSourceTest, IsRefusedWithAReason) {
  const BadSource &c = GetParam();
  // The process id and the case name keep test processes running side by side from overwriting
  // each other's source.
  const std::filesystem::path source = std::filesystem::temp_directory_path() / (std::string("bad-") + std::to_string(getpid()) + "-" + c.name + ".toml");
  // The stream is a temporary, destroyed at the end of this statement, so the text is flushed and
  // closed before the generator opens it.
  std::ofstream(source) << c.source;
  // PYTHON and STRINGPKG join with the neighbouring literals. Standard error is sent into standard
  // output because popen captures only the latter.
  const std::string command = std::string(PYTHON " " STRINGPKG " ") + source.string() +
                              " --guid 01234567-89AB-CDEF-0123-456789ABCDEF --package-list /dev/null 2>&1";
  FILE *pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  // Read in chunks until fread returns 0 at end of output, so a long traceback is neither cut off
  // nor left blocking the child.
  char chunk[256];
  while (size_t n = fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
  // Waits for the child, so the source is removed only after the generator has finished with it.
  const int status = pclose(pipe);
  std::filesystem::remove(source);
  EXPECT_NE(status, 0);
  // A command that could not start would also exit non-zero; the message shows that the generator
  // itself refused this source. The full output is printed on failure.
  EXPECT_NE(output.find(c.message), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Sources, BadSourceTest, ::testing::ValuesIn(kBadSources),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
