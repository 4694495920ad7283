// The client library's output side as its rules say: colour escapes switch the attribute
// over the current background and "%N" restores it, "^%" is a percent sign without the
// caret, positions are taken only when both are given; dump lines of 16 bytes; the
// answers and echoes of each kind of question.
#include <gtest/gtest.h>


#include "efi_test/probe_report.h"
#include "host/test_machine.h"

namespace {

class ClientPrint : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    machine_ = new host::TestMachine();
    ASSERT_TRUE(machine_->ok()) << machine_->error();
    // The questions' keys, in the order they are asked (see the probe).
    ASSERT_TRUE(machine_->TypeKeys("xnCqz{tab}aa\nkab\n{enter}{noenter}")) << machine_->error();
    outcome_ = machine_->Boot(PRINT_PROBE_IMAGE);
    report_ = efi_test::ProbeReport(machine_->Transcript());
  }
  static void TearDownTestSuite() {
    delete machine_;
    machine_ = nullptr;
  }
  static std::string Seen(const std::string &Name) { return report_.Seen(Name); }

  static host::TestMachine *machine_;
  static host::BootOutcome outcome_;
  static efi_test::ProbeReport report_;
};
host::TestMachine *ClientPrint::machine_ = nullptr;
host::BootOutcome ClientPrint::outcome_;
efi_test::ProbeReport ClientPrint::report_;

TEST_F(ClientPrint, TheProbeRanToItsEnd) { EXPECT_EQ(outcome_.status, EFI_SUCCESS) << machine_->Transcript(); }

// The console is at 0x17 (light gray on blue): white is 0x1F, yellow 0x1E, light blue
// 0x19, light green 0x1A, each over the blue background.
TEST_F(ClientPrint, ColourEscapesKeepTheBackground) {
  EXPECT_EQ(Seen("colour.bold"), "[1F]bold[17] plain");
  EXPECT_EQ(Seen("colour.after"), "17");
  EXPECT_EQ(Seen("colour.all"), "[1E]e[19]b[1A]v[17]n");
}

TEST_F(ClientPrint, EscapesApplyToTheFormattedText) {
  EXPECT_EQ(Seen("colour.argument"), "[17][[1E]in[17]]");
  EXPECT_EQ(Seen("colour.doubled"), "[1F]7");
}

TEST_F(ClientPrint, ACaretBeforeAPercentSignIsNotWritten) { EXPECT_EQ(Seen("colour.caret"), "[17]50[17]%"); }

TEST_F(ClientPrint, OtherPercentSignsAreWrittenAsTheyStand) {
  EXPECT_EQ(Seen("colour.lone"), "[17]100[17]%");
  EXPECT_EQ(Seen("colour.other"), "[17]%[17]Q");
  EXPECT_EQ(Seen("colour.percent"), "[17]100[17]%");
}

TEST_F(ClientPrint, APositionNeedsBothColumnAndRow) {
  EXPECT_EQ(Seen("cursor.unplaced"), "3,20");
  EXPECT_EQ(Seen("cursor.placed"), "7,22");
  EXPECT_EQ(Seen("format.null"), "Invalid Parameter");
}

TEST_F(ClientPrint, HexDumpLinesHoldSixteenBytes) {
  EXPECT_EQ(Seen("hexdump"),
            "[07]  00000100: 41 42 43 44 45 46 47 48-49 4A 4B 4C 4D 4E 4F 50  *ABCDEFGHIJKLMNOP*<CR><LF>"
            "[07]  00000110: 51 52 53 54                                      *QRST*<CR><LF>");
  EXPECT_EQ(Seen("hexdump.edges"), "[07]FFFFFFF0: 00 1F 20 7E 7F FF                                *.. ~..*<CR><LF>");
  EXPECT_EQ(Seen("hexdump.empty"), "");
}

TEST_F(ClientPrint, EachKindOfQuestionTakesItsKeys) {
  // Status, answer (AnswerYes 0, No 1, Cancel 2, Quit 3, Continue 4, All 5), then what was echoed.
  EXPECT_EQ(Seen("ask.yesno"), "Success 1 echoed=[07]x[07]n[07]<CR><LF>");
  EXPECT_EQ(Seen("ask.yesnocancel"), "Success 2 echoed=[07]Sure? [07]C[07]<CR><LF>");
  EXPECT_EQ(Seen("ask.quit"), "Success 3 echoed=[07]q[07]<CR><LF>");
  EXPECT_EQ(Seen("ask.continue"), "Success 4 echoed=[07]z[07]<CR><LF>");
  EXPECT_EQ(Seen("ask.all"), "Success 5 echoed=[07]a[07]<CR><LF>");
  EXPECT_EQ(Seen("ask.enter"), "Success 4 echoed=[07]a[07]<CR>[07]<CR><LF>");
  EXPECT_EQ(Seen("ask.any"), "Success 4 echoed=[07]<CR><LF>");
  EXPECT_EQ(Seen("ask.text"), "Success ab echoed=[07]Name: [07]a[07]b[07]<CR>[07]<CR><LF>");
  EXPECT_EQ(Seen("ask.empty"), "Success none echoed=[07]<CR>[07]<CR><LF>");
  EXPECT_EQ(Seen("ask.unknown"), "Unsupported none echoed=[07]<CR><LF>");
}

}  // namespace
