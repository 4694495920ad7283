// The browser on the headless grid: what each key leaves on the screen, what reaches the
// driver's store, and the callbacks the driver hears.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "browser_machine.h"

namespace formtest {
namespace {

// Questions that can be picked, in order: Enable Widget, Mode, Count, Name, Password,
// Date, Time, Boot Order, More Settings, Other Form Set, Apply Now.
enum Pick { kEnable, kMode, kCount, kName, kPassword, kDate, kTime, kOrder, kMore, kOther, kApply };

// Publishes the standard form set before each test and offers helpers to build key lists and read
// screens. Tests count keys to choose a screen: Screen(n) is what the first n keys left, and
// Screen(0) is the form as first drawn.
class BrowserTest : public BrowserMachine {
 protected:
  // A fatal failure here keeps gtest from running the test body with a null handle.
  void SetUp() override {
    handle_ = Publish(ifr::LengthPrefixed(ifr::FormsPackage(TestFormSet())));
    ASSERT_NE(handle_, nullptr);
  }
  // Joins the parts in order, so each part's length adds to the index of the screens after it.
  static std::vector<EFI_INPUT_KEY> Keys(std::initializer_list<std::vector<EFI_INPUT_KEY>> parts) {
    std::vector<EFI_INPUT_KEY> keys;
    for (const auto &part : parts) keys.insert(keys.end(), part.begin(), part.end());
    return keys;
  }
  // The Pick values equal the number of presses needed from the first question while Widget Speed
  // is hidden: Down(8) reaches kMore.
  static std::vector<EFI_INPUT_KEY> Down(int n) { return std::vector<EFI_INPUT_KEY>(n, Scan(SCAN_DOWN)); }
  static std::vector<EFI_INPUT_KEY> One(EFI_INPUT_KEY key) { return {key}; }
  const std::string &Row(size_t screen, size_t row) const { return Screen(screen).at(row); }
  // Printed when a check fails, to show the whole screen that was searched.
  std::string Dump(size_t i) const {
    std::string all;
    for (const std::string &line : Screen(i)) all += line + "\n";
    return all;
  }
  EFI_HII_HANDLE handle_ = nullptr;
};

TEST_F(BrowserTest, FirstScreenShowsTitleQuestionsHelpScrollMarkAndKeys) {
  // With no keys the first read fails, the browser leaves with success and a single screen is
  // kept.
  ASSERT_EQ(Show(handle_, {}), EFI_SUCCESS);
  // Titles are centred on 80 columns: (80 - 9) / 2 gives 35 spaces for nine letters.
  EXPECT_EQ(Row(0, 0), std::string(35, ' ') + "Main Page") << Dump(0);
  EXPECT_EQ(Row(0, 2).substr(0, 8), " Devices");
  EXPECT_NE(Row(0, 3).find("Firmware                 1.0"), std::string::npos);
  EXPECT_NE(Row(0, 4).find("Enable Widget            [ ]"), std::string::npos);
  EXPECT_NE(Row(0, 5).find("Mode                     <Fast>"), std::string::npos);
  EXPECT_NE(Row(0, 9).find("[12/24/2025]"), std::string::npos);
  EXPECT_NE(Row(0, 10).find("[09:30:00]"), std::string::npos);
  EXPECT_NE(Row(0, 11).find("<Disk, Network, Shell>"), std::string::npos);
  // The highlighted question and its help; a grayed-out question and a reference to a
  // missing form are shown dim.
  EXPECT_EQ(AttributeOfText(0, "Enable Widget"), 0x70);
  // In these attributes the low four bits are the foreground and the high ones the background, so
  // 0x07 is the reverse of the highlight's 0x70.
  EXPECT_EQ(AttributeOfText(0, "Mode"), 0x07);
  EXPECT_EQ(AttributeOfText(0, "Locked Item"), 0x08);
  EXPECT_EQ(AttributeOfText(0, "Broken Link"), 0x08);
  EXPECT_NE(Row(0, 2).find("│ Turns the widget on or"), std::string::npos);
  EXPECT_NE(Row(0, 3).find("│ off"), std::string::npos);
  // Suppressed while the widget is off.
  EXPECT_EQ(RowOf(0, "Widget Speed"), -1);
  // More rows below than the body holds.
  EXPECT_NE(Row(0, 19).find("↓│"), std::string::npos);
  // RowOf gives the first match, so finding the up arrow on the key line proves that no scroll
  // mark is shown above it.
  EXPECT_EQ(RowOf(0, "↑"), 21);
  EXPECT_EQ(Row(0, 21), " ↑↓=Move Highlight   Enter=Select Entry   Esc=Exit");
  EXPECT_EQ(Row(0, 22), " +/-=Change Value   F9=Reset to Defaults   F10=Save and Exit");
  EXPECT_EQ(AttributeOfText(0, "Main Page"), 0x1F);
}

TEST_F(BrowserTest, ArrowsMoveTheHighlightPastWhatCannotBePickedAndScroll) {
  // Eleven presses: the first reaches Mode, the tenth Apply Now, and the last has no question left
  // to move to.
  ASSERT_EQ(Show(handle_, Keys({Down(1), Down(9), Down(1)})),
            EFI_SUCCESS);
  EXPECT_EQ(AttributeOfText(1, "Mode"), 0x70);
  EXPECT_EQ(AttributeOfText(1, "Enable Widget"), 0x07);
  EXPECT_EQ(Screen(1)[2].find(" Devices"), 0u);
  // Locked Item and Broken Link are passed over.
  EXPECT_EQ(AttributeOfText(10, "Apply Now"), 0x70);
  // Broken Link keeps its dim attribute although the highlight passed its row.
  EXPECT_EQ(AttributeOfText(10, "Broken Link"), 0x08);
  // No question further down: the rows below scroll into view.
  EXPECT_EQ(Row(11, 2).find(" Firmware"), 1u) << Dump(11);
  // Firmware was on row 3 at first and is now on row 2, so the body moved by one row and the up
  // mark appears.
  EXPECT_NE(Row(11, 2).find("↑│"), std::string::npos);
  EXPECT_EQ(AttributeOfText(11, "Apply Now"), 0x70);
}

TEST_F(BrowserTest, CheckBoxChangesThroughCallbacksAndF10SavesIt) {
  // 99 is a start value the browser must overwrite, so an untouched request would fail the check
  // below.
  EFI_BROWSER_ACTION_REQUEST request = 99;
  ASSERT_EQ(Show(handle_, {Key(u'\r'), Scan(SCAN_F10), Key(u'y')}, 0, &request), EFI_SUCCESS);
  EXPECT_EQ(request, EFI_BROWSER_ACTION_REQUEST_NONE);
  EXPECT_NE(Row(1, 4).find("[X]"), std::string::npos);
  // The speed shows once the widget is on; the driver saw the new value through
  // BrowserCallback before anything was saved.
  EXPECT_NE(RowOf(1, "Widget Speed"), -1);
  // Numbers in the config string are hexadecimal: width 28 is 40 bytes, the size of TestData.
  EXPECT_EQ(browser_data_seen_.substr(0, 24), "OFFSET=0&WIDTH=28&VALUE=");
  // The value is written with its last byte first, so Enabled at offset 0 makes up the final two
  // digits.
  EXPECT_EQ(browser_data_seen_.substr(browser_data_seen_.size() - 2), "01");
  EXPECT_NE(RowOf(2, "Save the changes and exit?"), -1) << Dump(2);
  EXPECT_EQ(data_.Enabled, 1);
  // Just the two questions with the callback flag appear, in form order within each phase.
  // CHANGING and CHANGED come for the edited one, while SUBMITTED reaches both.
  EXPECT_EQ(callbacks_, (std::vector<CallbackRecord>{{EFI_BROWSER_ACTION_FORM_OPEN, 0x1001},
                                                     {EFI_BROWSER_ACTION_FORM_OPEN, 0x100b},
                                                     {EFI_BROWSER_ACTION_RETRIEVE, 0x1001},
                                                     {EFI_BROWSER_ACTION_RETRIEVE, 0x100b},
                                                     {EFI_BROWSER_ACTION_CHANGING, 0x1001},
                                                     {EFI_BROWSER_ACTION_CHANGED, 0x1001},
                                                     {EFI_BROWSER_ACTION_SUBMITTED, 0x1001},
                                                     {EFI_BROWSER_ACTION_SUBMITTED, 0x100b},
                                                     {EFI_BROWSER_ACTION_FORM_CLOSE, 0x1001},
                                                     {EFI_BROWSER_ACTION_FORM_CLOSE, 0x100b}}));
}

TEST_F(BrowserTest, OneOfPopUpPicksAnOptionAndLeavingAsksToSave) {
  // Screen 2 has the pop-up open, 3 the highlight on Slow, 4 the form again and 5 the question
  // about saving.
  ASSERT_EQ(Show(handle_, Keys({Down(1), One(Key(u'\r')), Down(1), One(Key(u'\r')), One(Scan(SCAN_ESC)),
                                One(Key(u'y'))})),
            EFI_SUCCESS);
  // The pop-up lists the options, the current one picked.
  const int fast = RowOf(2, "│ Fast");
  // Fatal, because the checks below use the row as an index base.
  ASSERT_GE(fast, 0) << Dump(2);
  EXPECT_NE(Row(2, fast + 1).find("│ Slow"), std::string::npos);
  EXPECT_NE(Row(2, fast + 2).find("│ Off"), std::string::npos);
  EXPECT_NE(Row(2, fast - 1).find("┌"), std::string::npos);
  // Skip 2 steps over the border and the space to the option's first letter, since the border has
  // its own attribute.
  EXPECT_EQ(AttributeOfText(2, "│ Fast", 2), 0x71);
  EXPECT_EQ(AttributeOfText(2, "│ Slow", 2), 0x1F);
  EXPECT_EQ(AttributeOfText(3, "│ Slow", 2), 0x71);
  EXPECT_NE(Row(4, 5).find("<Slow>"), std::string::npos);
  EXPECT_NE(RowOf(5, "Changes have not been saved."), -1) << Dump(5);
  EXPECT_NE(RowOf(5, "Y=Save and Exit   N=Discard and Exit   Esc=Stay"), -1);
  EXPECT_EQ(data_.Mode, 2);
}

TEST_F(BrowserTest, NumericStepsTypesAndRefusesOutOfRange) {
  // Count starts at 5, so the two plus keys make 7 and the minus 6. The first Enter is key 6, 42
  // is accepted by key 9, and 500 is refused at key 14.
  ASSERT_EQ(Show(handle_, Keys({Down(2), One(Key(u'+')), One(Key(u'+')), One(Key(u'-')), One(Key(u'\r')),
                                Typed(u"42"), One(Key(u'\r')), One(Key(u'\r')), Typed(u"500"), One(Key(u'\r')),
                                One(Key(u'x')), One(Scan(SCAN_F10)), One(Key(u'y'))})),
            EFI_SUCCESS);
  EXPECT_NE(Row(4, 6).find("[7]"), std::string::npos) << Dump(4);
  EXPECT_NE(Row(5, 6).find("[6]"), std::string::npos);
  EXPECT_NE(RowOf(6, "Enter a value from 1 to 100"), -1) << Dump(6);
  EXPECT_NE(RowOf(8, "42_"), -1);
  EXPECT_NE(Row(9, 6).find("[42]"), std::string::npos);
  EXPECT_NE(RowOf(14, "The value is out of range."), -1) << Dump(14);
  // The x only dismisses the message; the refused 500 leaves the earlier 42 in place.
  EXPECT_NE(Row(15, 6).find("[42]"), std::string::npos);
  EXPECT_EQ(data_.Count, 42);
}

TEST_F(BrowserTest, StringIsTypedIntoTheStore) {
  // The field opens with the stored abc, so three backspaces are needed before the new text.
  // Screen 7 shows it empty, with just the cursor.
  ASSERT_EQ(Show(handle_, Keys({Down(3), One(Key(u'\r')), One(Key(u'\b')), One(Key(u'\b')), One(Key(u'\b')),
                                Typed(u"xyz"), One(Key(u'\r')), One(Scan(SCAN_F10)), One(Key(u'y'))})),
            EFI_SUCCESS);
  EXPECT_NE(RowOf(4, "abc_"), -1) << Dump(4);
  EXPECT_NE(RowOf(7, "│ _"), -1) << Dump(7);
  EXPECT_NE(Row(11, 7).find("[xyz]"), std::string::npos) << Dump(11);
  EXPECT_EQ(std::u16string(data_.Name, 3), u"xyz");
  // Checks that the new text is terminated in the store as well.
  EXPECT_EQ(data_.Name[3], 0);
}

TEST_F(BrowserTest, PasswordIsMaskedAndConfirmed) {
  // The first pair matches and is taken at key 11. The second, cd against ce, is refused at key
  // 18, so ab must be what F10 saves.
  ASSERT_EQ(Show(handle_, Keys({Down(4), One(Key(u'\r')), Typed(u"ab"), One(Key(u'\r')), Typed(u"ab"),
                                One(Key(u'\r')), One(Key(u'\r')), Typed(u"cd"), One(Key(u'\r')), Typed(u"ce"),
                                One(Key(u'\r')), One(Key(u'x')), One(Scan(SCAN_F10)), One(Key(u'y'))})),
            EFI_SUCCESS);
  EXPECT_NE(RowOf(7, "│ **_"), -1) << Dump(7);
  // The typed letters must not show beside the cursor.
  EXPECT_EQ(RowOf(7, "ab_"), -1);
  EXPECT_NE(RowOf(8, "Confirm new password"), -1) << Dump(8);
  EXPECT_NE(RowOf(18, "Passwords are not the same."), -1) << Dump(18);
  EXPECT_EQ(std::u16string(data_.Secret, 2), u"ab");
  EXPECT_EQ(data_.Secret[2], 0);
}

TEST_F(BrowserTest, DateAndTimeAreTypedAndChecked) {
  // The ten characters of the date are keys 7 to 16 and Enter is key 17. Hour 25 is refused at key
  // 28, x closes the message, and the time is typed again for key 39.
  ASSERT_EQ(Show(handle_, Keys({Down(5), One(Key(u'\r')), Typed(u"01/02/2030"), One(Key(u'\r')), Down(1),
                                One(Key(u'\r')), Typed(u"25:00:00"), One(Key(u'\r')), One(Key(u'x')),
                                One(Key(u'\r')), Typed(u"23:59:58"), One(Key(u'\r')), One(Scan(SCAN_F10)),
                                One(Key(u'y'))})),
            EFI_SUCCESS);
  EXPECT_NE(Row(17, 9).find("[01/02/2030]"), std::string::npos) << Dump(17);
  EXPECT_NE(RowOf(28, "The value is not valid."), -1) << Dump(28);
  EXPECT_NE(Row(39, 10).find("[23:59:58]"), std::string::npos) << Dump(39);
  // 2030 is 0x07ee, stored low byte first, followed by month and day.
  EXPECT_EQ(std::vector<uint8_t>(data_.Date, data_.Date + 4), (std::vector<uint8_t>{0xee, 0x07, 1, 2}));
  EXPECT_EQ(std::vector<uint8_t>(data_.Time, data_.Time + 3), (std::vector<uint8_t>{23, 59, 58}));
}

TEST_F(BrowserTest, OrderedListItemsMoveInTheirPopUp) {
  // Down goes to Network and plus moves it up one place, turning 1, 2, 3 into 2, 1, 3. Enter, key
  // 11, closes the pop-up with the new order.
  ASSERT_EQ(Show(handle_, Keys({Down(7), One(Key(u'\r')), Down(1), One(Key(u'+')), One(Key(u'\r')),
                                One(Scan(SCAN_F10)), One(Key(u'y'))})),
            EFI_SUCCESS);
  const int disk = RowOf(8, "│ Disk");
  ASSERT_GE(disk, 0) << Dump(8);
  EXPECT_NE(Row(8, disk + 1).find("│ Network"), std::string::npos);
  EXPECT_NE(Row(11, 11).find("<Network, Disk, Shell>"), std::string::npos) << Dump(11);
  EXPECT_EQ(std::vector<uint8_t>(data_.Order, data_.Order + 3), (std::vector<uint8_t>{2, 1, 3}));
}

TEST_F(BrowserTest, ReferencesLeadToTheOtherFormAndBack) {
  // Enter is key 9 and Esc key 10. The list then ends, which also closes the browser.
  ASSERT_EQ(Show(handle_, Keys({Down(8), One(Key(u'\r')), One(Scan(SCAN_ESC))})), EFI_SUCCESS);
  EXPECT_EQ(Row(9, 0), std::string(34, ' ') + "Second Page") << Dump(9);
  EXPECT_NE(Row(9, 2).find("Other Page"), std::string::npos);
  EXPECT_EQ(Row(10, 0), std::string(35, ' ') + "Main Page");
  // Coming back restores the highlight to the reference that was followed, not to the first
  // question.
  EXPECT_EQ(AttributeOfText(10, "More Settings"), 0x70);
}

TEST_F(BrowserTest, ReferenceToAnotherFormSetShowsItsForm) {
  // The target must be published before the reference is followed, because the fixture publishes
  // only the main form set.
  ASSERT_NE(PublishOtherFormSet(), nullptr);
  ASSERT_EQ(Show(handle_, Keys({Down(9), One(Key(u'\r')), One(Scan(SCAN_ESC))})), EFI_SUCCESS);
  EXPECT_EQ(Row(10, 0), std::string(35, ' ') + "Other Page") << Dump(10);
  // The other form reuses the string of the main form's first text, so Firmware appears on row 2
  // here.
  EXPECT_NE(Row(10, 2).find("Firmware"), std::string::npos);
  EXPECT_EQ(Row(11, 0), std::string(35, ' ') + "Main Page");
}

// Holds one row of the table: name becomes the test's suffix, given is what the driver asks for on
// Apply Now, and returned is what SendForm must report.
struct RequestCase {
  const char *name;
  EFI_BROWSER_ACTION_REQUEST given;
  EFI_BROWSER_ACTION_REQUEST returned;
};

// Adds the parameter to the fixture, so each case gets a machine and a store of its own.
class ActionRequestTest : public BrowserTest, public ::testing::WithParamInterface<RequestCase> {};

// Enter on Apply Now makes the driver give its request. The closing Esc and n serve requests after
// which the browser is still open; with None, for example, they discard the change and Enabled
// stays 0.
TEST_P(ActionRequestTest, IsHonoured) {
  answer_request_ = GetParam().given;
  EFI_BROWSER_ACTION_REQUEST request = 99;
  // The widget is switched on first, so leaving has something to save or discard.
  // Switching it on shows Widget Speed too: one question more before Apply Now.
  ASSERT_EQ(Show(handle_, Keys({One(Key(u' ')), Down(11), One(Key(u'\r')), One(Scan(SCAN_ESC)), One(Key(u'n'))}), 0,
                 &request),
            EFI_SUCCESS);
  EXPECT_EQ(request, GetParam().returned);
  // Enabled was switched on before the request, so 1 in the driver's store means that the request
  // saved it.
  EXPECT_EQ(data_.Enabled, GetParam().given == EFI_BROWSER_ACTION_REQUEST_SUBMIT ||
                                   GetParam().given == EFI_BROWSER_ACTION_REQUEST_FORM_APPLY ||
                                   GetParam().given == EFI_BROWSER_ACTION_REQUEST_FORM_SUBMIT_EXIT
                               ? 1
                               : 0);
  EXPECT_EQ(Show(handle_, {}), EFI_SUCCESS);  // the browser can be entered again
}

// Exit, Reset and Submit are reported back to the caller unchanged; the three form-level requests
// come back as None.
const RequestCase kRequests[] = {
    {"Exit", EFI_BROWSER_ACTION_REQUEST_EXIT, EFI_BROWSER_ACTION_REQUEST_EXIT},
    {"Reset", EFI_BROWSER_ACTION_REQUEST_RESET, EFI_BROWSER_ACTION_REQUEST_RESET},
    {"Submit", EFI_BROWSER_ACTION_REQUEST_SUBMIT, EFI_BROWSER_ACTION_REQUEST_SUBMIT},
    {"FormApply", EFI_BROWSER_ACTION_REQUEST_FORM_APPLY, EFI_BROWSER_ACTION_REQUEST_NONE},
    {"FormSubmitExit", EFI_BROWSER_ACTION_REQUEST_FORM_SUBMIT_EXIT, EFI_BROWSER_ACTION_REQUEST_NONE},
    {"FormDiscardExit", EFI_BROWSER_ACTION_REQUEST_FORM_DISCARD_EXIT, EFI_BROWSER_ACTION_REQUEST_NONE},
    {"None", EFI_BROWSER_ACTION_REQUEST_NONE, EFI_BROWSER_ACTION_REQUEST_NONE},
};

// Names each case after its table row, which must be unique and made of characters gtest allows in
// names.
INSTANTIATE_TEST_SUITE_P(Table, ActionRequestTest, ::testing::ValuesIn(kRequests),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(BrowserTest, F9LoadsTheDefaults) {
  // Plus on a one-of picks the next option, so Mode becomes Slow before F9 has something to undo.
  // Confirming with y is key 4.
  ASSERT_EQ(Show(handle_, Keys({Down(1), One(Key(u'+')), One(Scan(SCAN_F9)), One(Key(u'y')), One(Scan(SCAN_ESC)),
                                One(Key(u'y'))})),
            EFI_SUCCESS);
  EXPECT_NE(Row(2, 5).find("<Slow>"), std::string::npos) << Dump(2);
  EXPECT_NE(RowOf(3, "Load the default values?"), -1) << Dump(3);
  EXPECT_NE(Row(4, 4).find("[X]"), std::string::npos) << Dump(4);
  EXPECT_NE(Row(4, 5).find("<Fast>"), std::string::npos);
  // Enabled was 0 in the store, so it shows that the defaults were saved; Mode ends at the value
  // it started with.
  EXPECT_EQ(data_.Enabled, 1);
  EXPECT_EQ(data_.Mode, 1);
}

TEST_F(BrowserTest, LeavingWithChangesCanStayOrDiscard) {
  // Space ticks the box, the first Esc asks, the second answers the question by staying, the third
  // asks again and n discards.
  ASSERT_EQ(Show(handle_, {Key(u' '), Scan(SCAN_ESC), Scan(SCAN_ESC), Scan(SCAN_ESC), Key(u'n')}), EFI_SUCCESS);
  EXPECT_NE(RowOf(2, "Changes have not been saved."), -1);
  // Esc in the question stays on the form, changes kept.
  EXPECT_EQ(RowOf(3, "Changes have not been saved."), -1) << Dump(3);
  EXPECT_NE(Row(3, 4).find("[X]"), std::string::npos);
  // The tick was held only by the browser, so the driver's store never changed.
  EXPECT_EQ(data_.Enabled, 0);
}

TEST_F(BrowserTest, LeavingWithoutChangesAsksNothing) {
  ASSERT_EQ(Show(handle_, {Scan(SCAN_ESC), Key(u'y')}), EFI_SUCCESS);
  // The browser left at the first Escape: the 'y' was never read.
  EXPECT_EQ(callbacks_.back().Action, EFI_BROWSER_ACTION_FORM_CLOSE);
}

// Uses the bare machine as fixture, so the standard form set is not published beside this one.
TEST_F(BrowserMachine, NameValueStoreIsReadAndWrittenByName) {
  using namespace ifr;
  const EFI_GUID names = kStoreGuid;
  // Opcode 0x25 declares a name/value store with id 2, and the question names that store. Its next
  // argument, 32, is then the string id of the value's name rather than an offset into a buffer.
  EFI_HII_HANDLE handle = Publish(LengthPrefixed(FormsPackage(Join({
      FormSet(kFormSetGuid, 1, 2), Op(0x25, false, Join({U16(2), Guid(names)})), Form(1, 3),
      Numeric16(Question(25, 0, 0x2001, 2, 32, 0), 1, 100, 1), End(), End()}))));
  ASSERT_NE(handle, nullptr);
  // The value starts at speed_, 5, and two plus keys make it 7, seen on screen 2.
  ASSERT_EQ(Show(handle, {Key(u'+'), Key(u'+'), Scan(SCAN_F10), Key(u'y')}), EFI_SUCCESS);
  EXPECT_NE(RowOf(0, "Widget Speed             [5]"), -1);
  EXPECT_NE(RowOf(2, "Widget Speed             [7]"), -1);
  // A 16-bit value is written as four hex digits. The routed text is checked because Route does
  // not write speed_.
  EXPECT_EQ(routed_names_, "&Speed=0007");
}

TEST_F(BrowserTest, StartsAtTheFormAsked) {
  ASSERT_EQ(Show(handle_, {}, 2), EFI_SUCCESS);
  EXPECT_EQ(Row(0, 0), std::string(34, ' ') + "Second Page");
  // The form set has forms 1 and 2, so asking for 7 fails with a status and does not fall back to
  // the first form.
  EXPECT_EQ(Show(handle_, {}, 7), EFI_NOT_FOUND);
}

}  // namespace
}  // namespace formtest
