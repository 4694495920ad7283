// Starting images from the prompt: found by name or by path, with their own
// Shell-parameters instance, their exit status in "lasterror", and drivers refused.
#include <gtest/gtest.h>

#include "efi_test/case_names.h"
#include "shell_volume.h"

namespace {

using shell_volume::HasLine;
using shell_volume::Session;
using shell_volume::Shows;
using shell_volume::ShellVolume;

TEST(ImageStart, AnImageFoundByNameSeesItsArguments) {
  ShellVolume volume;
  Session session = volume.Run({"fs0:", "child show a \"b c\" d"});
  EXPECT_TRUE(HasLine(session, "argc=5")) << session.transcript;
  // The first argument is the image's file path, whatever was typed.
  EXPECT_TRUE(HasLine(session, "argv[0]=<FS0:\\child.EFI>"));
  EXPECT_TRUE(HasLine(session, "argv[1]=<show>"));
  EXPECT_TRUE(HasLine(session, "argv[2]=<a>"));
  EXPECT_TRUE(HasLine(session, "argv[3]=<b c>"));
  EXPECT_TRUE(HasLine(session, "argv[4]=<d>"));
  // Its load options are the command line itself.
  EXPECT_TRUE(HasLine(session, "options=<child show a \"b c\" d>"));
}

TEST(ImageStart, AnImageNamedByItsPath) {
  ShellVolume volume;
  volume.PlaceImage(CHILD_APP_IMAGE, "tools/tool.efi");
  Session session = volume.Run({"fs0:\\tools\\tool.efi show x", "fs0:", "tools\\tool.efi show y"});
  EXPECT_TRUE(HasLine(session, "argv[0]=<FS0:\\tools\\tool.efi>")) << session.transcript;
  EXPECT_TRUE(HasLine(session, "argv[2]=<x>"));
  EXPECT_TRUE(HasLine(session, "argv[2]=<y>"));
  EXPECT_EQ(std::count(session.lines.begin(), session.lines.end(), "argv[0]=<FS0:\\tools\\tool.efi>"), 2);
}

TEST(ImageStart, AnImageFoundOnThePathSeesWhereItWasFound) {
  ShellVolume volume(true);
  volume.PlaceImage(CHILD_APP_IMAGE, "tools/tool.EFI");
  Session session = volume.Run({"fs0:", "probe setenv path fs0:\\tools v", "tool show"});
  EXPECT_TRUE(HasLine(session, "argv[0]=<FS0:\\tools\\tool.EFI>")) << session.transcript;
  EXPECT_TRUE(HasLine(session, "options=<tool show>"));
}

TEST(ImageStart, ACaretBeforeAHashIsDropped) {
  ShellVolume volume;
  Session session = volume.Run({"fs0:", "child show a^#b"});
  EXPECT_TRUE(HasLine(session, "argv[2]=<a#b>")) << session.transcript;
  EXPECT_TRUE(HasLine(session, "options=<child show a#b>"));
}

struct ExitCase {
  const char *line;
  const char *lasterror;
};

class ExitStatus : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitStatus, GoesToLasterror) {
  ShellVolume volume;
  Session session = volume.Run({"fs0:", GetParam().line, "echo [%lasterror%]"});
  EXPECT_TRUE(HasLine(session, std::string("[") + GetParam().lasterror + "]")) << session.transcript;
  // An image that ran is no error of the shell's.
  EXPECT_FALSE(Shows(session, "Command Error Status"));
}

INSTANTIATE_TEST_SUITE_P(Statuses, ExitStatus,
                         ::testing::Values(ExitCase{"child return 0", "0x0"}, ExitCase{"child return 7", "0x7"},
                                           // The low 32 bits of an error status.
                                           ExitCase{"child fail 14", "0xE"}, ExitCase{"child return 4660", "0x1234"}),
                         efi_test::NameBy<&ExitCase::line>);

TEST(ImageStart, ADriverIsNotStarted) {
  ShellVolume volume;
  Session session = volume.Run({"fs0:", "child return 9", "driver", "echo [%lasterror%]"});
  EXPECT_TRUE(HasLine(session, "The image is not an application.")) << session.transcript;
  // Refused, not run: the refusal is the command's error, not an exit status of the driver.
  EXPECT_TRUE(HasLine(session, "Command Error Status: Unsupported"));
  EXPECT_TRUE(HasLine(session, "[0x3]"));
}

TEST(ImageStart, TheImageWritesToTheRedirectedHandles) {
  ShellVolume volume;
  Session session = volume.Run({"fs0:", "child out seen >a out.txt", "child show >a shown.txt"});
  EXPECT_EQ(volume.File("out.txt"), "seen\r\n") << session.transcript;
  EXPECT_EQ(volume.File("shown.txt"), "argc=2\r\nargv[0]=<FS0:\\child.EFI>\r\nargv[1]=<show>\r\noptions=<child show>\r\n");
}

}  // namespace
