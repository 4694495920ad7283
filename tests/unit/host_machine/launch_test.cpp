// efihost's command line, its exit statuses and the load options it gives an image.
#include <gtest/gtest.h>

#include "host/launch.h"

namespace {

// Checks the pure functions behind the launcher, with no image run: splitting the command line
// into a request, turning a status or a reset into a process exit status, and building the load
// options string. Parsing fills a request or an error text.
TEST(Launch, OptionsComeFirstAndEverythingAfterTheImageIsItsArguments) {
  host::LaunchRequest request;
  std::string error;
  ASSERT_TRUE(host::ParseLaunchArguments(
      {"--machine", "m.machine", "--headless", "--input", "keys.txt", "Shell.so", "-nostartup", "--headless"},
      &request, &error))
      << error;
  EXPECT_EQ(request.machine, "m.machine");
  EXPECT_TRUE(request.headless);
  EXPECT_EQ(request.input, "keys.txt");
  EXPECT_EQ(request.image, "Shell.so");
  // The first word that is not an option is the image and ends option parsing, so the second
  // --headless belongs to the image.
  EXPECT_EQ(request.arguments, (std::vector<std::string>{"-nostartup", "--headless"}));

  // The same request is reused on purpose: the image and headless flag set above must be cleared
  // by the new parse. An empty command line is accepted.
  ASSERT_TRUE(host::ParseLaunchArguments({}, &request, &error));
  EXPECT_TRUE(request.image.empty());
  EXPECT_FALSE(request.headless);
  // A bare -- ends the options, which lets an image name begin with dashes.
  ASSERT_TRUE(host::ParseLaunchArguments({"--", "--odd-name.so"}, &request, &error));
  EXPECT_EQ(request.image, "--odd-name.so");
}

TEST(Launch, BadCommandLinesAreRefusedWithAReason) {
  struct Case {
    std::vector<std::string> args;
    const char *error;
  } cases[] = {
      {{"--machine"}, "--machine needs a file name"},
      {{"--headless", "--input"}, "--input needs a file name"},
      {{"--fast"}, "unknown option --fast (efihost --help lists them)"},
      {{"--input", "k.txt", "a.so"}, "--input types keys only on the headless console (add --headless)"},
  };
  for (const Case &c : cases) {
    host::LaunchRequest request;
    std::string error;
    EXPECT_FALSE(host::ParseLaunchArguments(c.args, &request, &error));
    // The whole message is compared, so a change of wording must be made here too.
    EXPECT_EQ(error, c.error);
  }
}

// Exit statuses have one byte. An error gives its code without the high error bit, so EFI_ABORTED
// is 21; a code that does not fit, such as 0x100, becomes 255. A warning gives its number as well.
TEST(Launch, ExitStatusFollowsTheDocumentedTable) {
  struct Case {
    EFI_STATUS status;
    int expected;
  } cases[] = {
      {EFI_SUCCESS, 0},          {EFI_LOAD_ERROR, 1},        {EFI_NOT_FOUND, 14},
      {EFI_ABORTED, 21},         {EFI_WARN_DELETE_FAILURE, 2}, {EFIERR(0x100), 255},
  };
  for (const Case &c : cases) EXPECT_EQ(host::ExitStatusFor(c.status, nullptr), c.expected) << c.status;
  // A reset request takes precedence over the image's status: the result is 100 plus the reset
  // type, so shutdown, type 2, gives 102.
  host::ResetRequest reset{EfiResetCold, EFI_SUCCESS, u""};
  EXPECT_EQ(host::ExitStatusFor(EFI_SUCCESS, &reset), 100);
  reset.type = EfiResetShutdown;
  EXPECT_EQ(host::ExitStatusFor(EFI_SUCCESS, &reset), 102);
  reset.type = EfiResetPlatformSpecific;
  // 103, not the 21 that EFI_ABORTED gives without a reset.
  EXPECT_EQ(host::ExitStatusFor(EFI_ABORTED, &reset), 103);
}

TEST(Launch, LoadOptionsAreTheImageNameThenItsArguments) {
  std::u16string options;
  ASSERT_TRUE(host::BuildLoadOptions(u"Shell.so", {}, &options));
  EXPECT_EQ(options, u"Shell.so");
  // Arguments are quoted only when they must be: one with a space, or an empty one that would
  // otherwise vanish. A quote inside is escaped with ^. The backslashes of the image path stay as
  // they are.
  ASSERT_TRUE(host::BuildLoadOptions(u"\\efi\\boot\\Shell.so", {"-nostartup", "two words", "", "say \"hi\""}, &options));
  EXPECT_EQ(options, u"\\efi\\boot\\Shell.so -nostartup \"two words\" \"\" \"say ^\"hi^\"\"");
  ASSERT_TRUE(host::BuildLoadOptions(u"a.so", {"caf\xc3\xa9"}, &options));
  EXPECT_EQ(options, u"a.so caf\u00e9");
  // A lone 0xFF byte is not valid UTF-8, so it has no UTF-16 form and the build fails.
  EXPECT_FALSE(host::BuildLoadOptions(u"a.so", {"\xff"}, &options));
}

}  // namespace
