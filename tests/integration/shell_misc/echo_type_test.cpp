// echo and type at the prompt: messages, the echo flag, "lasterror", and files shown as
// 8-bit and UCS-2 text.
#include <gtest/gtest.h>

#include "shell_session.h"

namespace {

using Lines = std::vector<std::string>;

// OutputOf compares typed with a whole prompt line and takes the first match. With the keys echo
// -off and then echo, the typed line echo therefore passes over the first row and finds the bare
// echo after it.
struct EchoCase {
  const char *title;
  const char *keys;
  const char *typed;  // the line whose output is checked
  Lines output;
};

const EchoCase EchoCases[] = {
    {"the words, joined by single blanks", "echo hello   world", "echo hello   world", {"hello world"}},
    {"without words, the echo flag", "echo", "echo", {"Echo is on."}},
    {"-off clears the flag", "echo -off\necho", "echo", {"Echo is off."}},
    {"-on sets it again", "echo -off\necho -on\necho", "echo", {"Echo is on."}},
    {"-on with a message only sets the flag", "echo -on hi", "echo -on hi", {}},
    {"a signed number is a word", "echo -5 +7", "echo -5 +7", {"-5 +7"}},
    {"an unknown flag is refused", "echo -x", "echo -x", {"echo: Unknown flag - '-x'"}},
    {"an escaped percent sign shows without its caret", "echo 50^^%", "echo 50^^%", {"50%"}},
    {"echo leaves lasterror alone", "nosuch\necho ok\necho %lasterror%", "echo %lasterror%", {"0xE"}},
};

TEST(Echo, PrintsItsWordsOrTheFlag) {
  for (const EchoCase &c : EchoCases) {
    SCOPED_TRACE(c.title);
    // Each case boots a machine of its own, so a flag cleared in one case does not carry over to
    // the next.
    SessionResult result = RunShell(c.keys);
    EXPECT_EQ(OutputOf(result, c.typed), c.output) << result.transcript;
  }
}

TEST(Echo, AnUnknownFlagSetsLasterror) {
  // The failing command is ver; the echo after it only expands the variable to show the status
  // left behind, 0x2 for a refused flag against 0xE for the unknown command in the table above.
  SessionResult result = RunShell("ver -x\necho %lasterror%");
  EXPECT_EQ(OutputOf(result, "ver -x"), Lines{"ver: Unknown flag - '-x'"});
  EXPECT_EQ(OutputOf(result, "echo %lasterror%"), Lines{"0x2"});
}

struct TypeCase {
  const char *title;
  std::string content;  // the bytes of fs0:\t.txt
  const char *typed;
  Lines output;
};

// Writes each UTF-16 unit low byte first, so U+00E9 becomes E9 00. Without Mark nothing in the
// bytes announces UCS-2, which is what the -u case needs.
std::string Ucs2(const std::u16string &Text, bool Mark) {
  std::string bytes = Mark ? std::string("\xFF\xFE", 2) : std::string();
  for (char16_t c : Text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

// The literal with control bytes is split because a hex escape takes in all hex digits that
// follow: \x7Fc would be one escape. In the -a case the file is FF FE 68 00 69 00, and a dot for
// each byte that does not print gives ..h.i. as output.
std::vector<TypeCase> TypeCases() {
  return {
      {"8-bit text, a lone LF shown as a line end", "one\ntwo\r\nthree", "type fs0:\\t.txt", {"one", "two", "three"}},
      {"8-bit control bytes and bytes above 0x7E as dots", "a\tb\x7F" "c\xE9" "d\x01", "type fs0:\\t.txt",
       {"a.b.c.d."}},
      {"UCS-2 text after its byte-order mark", Ucs2(u"h\u00e9llo\r\nw\u00f6rld\n", true), "type fs0:\\t.txt",
       {"h\xC3\xA9llo", "w\xC3\xB6rld"}},
      {"-a shows a UCS-2 file byte by byte", Ucs2(u"hi", true), "type -a fs0:\\t.txt", {"..h.i."}},
      {"-u shows text without a mark as UCS-2", Ucs2(u"ok", false), "type -u fs0:\\t.txt", {"ok"}},
      {"-a with -u is refused", "x", "type -a -u fs0:\\t.txt", {"type: Invalid argument - '-a & -u'"}},
      {"a missing file", "x", "type fs0:\\none.txt", {"type: Cannot open file - 'fs0:\\none.txt'"}},
      {"no file", "x", "type", {"type: Too few arguments"}},
  };
}

TEST(Type, ShowsEightBitAndUcs2Files) {
  for (const TypeCase &c : TypeCases()) {
    SCOPED_TRACE(c.title);
    host::TestMachineOptions options;
    options.idle_limit_ms = 100;
    host::TestMachine machine(options);
    ASSERT_TRUE(machine.ok()) << machine.error();
    // The file has to be on the volume before RunShell boots the shell and plays the keys.
    machine.WriteFile(0, "t.txt", c.content);
    SessionResult result = RunShell(machine, c.typed);
    Lines output = OutputOf(result, c.typed);
    // A shown file ends with an empty line of its own.
    if (!output.empty() && output.back().empty()) output.pop_back();
    EXPECT_EQ(output, c.output) << result.transcript;
  }
}

TEST(Type, AFileOfExactlyOneChunkIsShownWhole) {
  host::TestMachineOptions options;
  options.idle_limit_ms = 100;
  host::TestMachine machine(options);
  ASSERT_TRUE(machine.ok()) << machine.error();
  std::string content;
  // 62 letters and CR LF make 64 bytes, and 64 such lines make 4096. Neighbouring lines differ in
  // their letter, so a line lost or shown twice fails the comparison below.
  for (int i = 0; i < 64; ++i) content += std::string(62, static_cast<char>('a' + i % 26)) + "\r\n";
  ASSERT_EQ(content.size(), 4096u);
  machine.WriteFile(0, "big.txt", content);
  SessionResult result = RunShell(machine, "type fs0:\\big.txt");
  Lines output = OutputOf(result, "type fs0:\\big.txt");
  // At least 64 rather than exactly 64, as an empty line follows a shown file; the check also
  // guards the indexing below.
  ASSERT_GE(output.size(), 64u);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(output[i], std::string(62, static_cast<char>('a' + i % 26)));
}

}  // namespace
