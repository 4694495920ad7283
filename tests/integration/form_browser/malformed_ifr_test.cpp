// Forms packages that are malformed are refused whole, without reading outside them;
// requests the browser cannot serve are refused with the status they call for.
#include <gtest/gtest.h>

#include "base/pool.h"
#include "browser_machine.h"
#include "form_browser.h"
#include "form_model.h"
#include "ifr_reader.h"

namespace formtest {
namespace {

using namespace ifr;

// Feeds hand-built opcode streams to the forms reader and to SendForm, and expects the same status
// from both. Each table row is a broken stream; two parameterised tests wrap it in a package, one
// reading the bytes directly and the other publishing them before asking for the form. The
// well-formed stream below is the base that some rows spoil by appending to it. Later tests show
// it or pass it with bad arguments, so a refusal can be put down to the damage and not to the
// harness.
const Bytes kMinimal = Join({FormSet(kFormSetGuid, 1, 2), Form(1, 3), Text(5, 0, 6), End(), End()});

struct MalformedCase {
  // Becomes the end of the test's name, so it must be unique and hold only letters, digits or
  // underscores.
  const char *name;
  Bytes opcodes;
  EFI_STATUS status;
};

// An opcode's second byte holds its length in the low seven bits and the scope flag in the top
// one. So {0x03, 0x7f, 0x05} claims 127 bytes where 3 remain, a length of 0 would never move a
// reader on, and 1 is less than the two-byte header. The last two rows are properly nested but
// hold no form to show, hence not found instead of invalid. Rows copy kMinimal at start-up, so it
// must stay defined above them.
const MalformedCase kMalformed[] = {
    {"ZeroLengthOpcode", Join({FormSet(kFormSetGuid, 1, 2), Form(1, 3), {0x03, 0x00}, End(), End()}),
     EFI_INVALID_PARAMETER},
    {"LengthOne", Join({FormSet(kFormSetGuid, 1, 2), Form(1, 3), {0x03, 0x01}, End(), End()}), EFI_INVALID_PARAMETER},
    {"LengthPastTheEnd", Join({FormSet(kFormSetGuid, 1, 2), Form(1, 3), End(), End(), {0x03, 0x7f, 0x05}}),
     EFI_INVALID_PARAMETER},
    {"HalfAHeaderAtTheEnd", Join({kMinimal, {0x03}}), EFI_INVALID_PARAMETER},
    {"FormSetNeverClosed", Join({FormSet(kFormSetGuid, 1, 2), Form(1, 3), Text(5, 0, 6), End()}),
     EFI_INVALID_PARAMETER},
    {"FormNeverClosed", Join({FormSet(kFormSetGuid, 1, 2), Form(1, 3), Text(5, 0, 6)}), EFI_INVALID_PARAMETER},
    {"EndWithoutScope", Join({kMinimal, End()}), EFI_INVALID_PARAMETER},
    {"OneOfNeverClosed",
     Join({FormSet(kFormSetGuid, 1, 2), Form(1, 3), Op(0x05, true, Join({Question(9, 0, 1, 0, 0, 0), {0, 0, 0, 0}})),
           End(), End()}),
     EFI_INVALID_PARAMETER},
    {"ShortCheckBox", Join({FormSet(kFormSetGuid, 1, 2), Form(1, 3), Op(0x06, false, {7, 0, 8, 0}), End(), End()}),
     EFI_INVALID_PARAMETER},
    {"ShortNumeric",
     Join({FormSet(kFormSetGuid, 1, 2), Form(1, 3), Op(0x07, false, Join({Question(9, 0, 1, 0, 0, 0), {0x03, 1, 2}})),
           End(), End()}),
     EFI_INVALID_PARAMETER},
    {"ClassGuidsMissing", Join({Op(0x0e, true, Join({Guid(kFormSetGuid), U16(1), U16(2), {2}})), Form(1, 3), End(), End()}),
     EFI_INVALID_PARAMETER},
    {"QuestionInsideAQuestion",
     Join({FormSet(kFormSetGuid, 1, 2), Form(1, 3), Op(0x06, true, Join({Question(7, 0, 1, 0, 0, 0), {0}})),
           CheckBox(Question(7, 0, 2, 0, 0, 0), 0), End(), End(), End()}),
     EFI_INVALID_PARAMETER},
    {"FormInsideAForm", Join({FormSet(kFormSetGuid, 1, 2), Form(1, 3), Form(2, 3), End(), End(), End()}),
     EFI_INVALID_PARAMETER},
    {"StoreNameNotEnded",
     Join({FormSet(kFormSetGuid, 1, 2), Op(0x24, false, Join({Guid(kStoreGuid), U16(1), U16(4), {'A', 'B'}})),
           Form(1, 3), End(), End()}),
     EFI_INVALID_PARAMETER},
    {"ConditionNeverClosed",
     Join({FormSet(kFormSetGuid, 1, 2), Form(1, 3), Op(0x0a, true, {}), True(), Text(5, 0, 6), End(), End()}),
     EFI_INVALID_PARAMETER},
    {"NoFormSet", Join({Form(1, 3), End()}), EFI_NOT_FOUND},
    {"FormSetWithoutForms", Join({FormSet(kFormSetGuid, 1, 2), End()}), EFI_NOT_FOUND},
};

// BrowserMachine already brings the test base class, so only the parameter interface is added;
// TestWithParam would bring that base in twice.
class MalformedIfrTest : public BrowserMachine, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedIfrTest, IsRefusedByTheReader) {
  // An exact-size copy, so a read past the package would be seen by the sanitizers.
  const Bytes package = FormsPackage(GetParam().opcodes);
  browser::FormSet set;
  EXPECT_EQ(browser::ReadFormSet(package.data(), package.size(), nullptr, &set), GetParam().status);
  // Runs after a refusal too, so a failed read must leave the set fit to release.
  browser::ReleaseFormSet(&set);
}

TEST_P(MalformedIfrTest, IsRefusedBySendFormWithoutShowingAnything) {
  EFI_HII_HANDLE handle = Publish(LengthPrefixed(FormsPackage(GetParam().opcodes)));
  // Publishing must succeed even for a broken package, so that the status checked next is
  // SendForm's own.
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(Show(handle, {Scan(SCAN_ESC)}), GetParam().status);
  EXPECT_TRUE(callbacks_.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, MalformedIfrTest, ::testing::ValuesIn(kMalformed),
                         [](const auto &info) { return std::string(info.param.name); });

class SendFormTest : public BrowserMachine {};

TEST_F(SendFormTest, WellFormedMinimalSetIsShown) {
  EFI_HII_HANDLE handle = Publish(LengthPrefixed(FormsPackage(kMinimal)));
  ASSERT_EQ(Show(handle, {Scan(SCAN_ESC)}), EFI_SUCCESS);
  EXPECT_NE(RowOf(0, "Main Page"), -1);
}

// The link names form 9 in a set whose only form is 1. That is no malformed package: SendForm
// succeeds, and after Enter on the link both it and the page title are still found.
TEST_F(SendFormTest, ReferenceToAMissingFormIsShownButGoesNowhere) {
  EFI_HII_HANDLE handle = Publish(LengthPrefixed(FormsPackage(
      Join({FormSet(kFormSetGuid, 1, 2), Form(1, 3), Ref(Question(28, 0, 0x1012, 0, 0, 0), 9), End(), End()}))));
  ASSERT_EQ(Show(handle, {Key(u'\r'), Scan(SCAN_ESC)}), EFI_SUCCESS);
  EXPECT_NE(RowOf(1, "Broken Link"), -1);
  EXPECT_EQ(AttributeOfText(1, "Broken Link"), 0x08);
  EXPECT_NE(RowOf(1, "Main Page"), -1);
}

TEST_F(SendFormTest, ArgumentsAreChecked) {
  EFI_HII_HANDLE handle = Publish(LengthPrefixed(FormsPackage(kMinimal)));
  EFI_FORM_BROWSER2_PROTOCOL *browser = &browser::gFormBrowser;
  EXPECT_EQ(browser->SendForm(browser, nullptr, 1, nullptr, 0, nullptr, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(browser->SendForm(browser, &handle, 0, nullptr, 0, nullptr, nullptr), EFI_INVALID_PARAMETER);
  // The fields are left, right, top and bottom, so this is an area of 20 columns by 5 rows.
  const EFI_SCREEN_DESCRIPTOR tiny = {0, 20, 0, 5};
  EXPECT_EQ(browser->SendForm(browser, &handle, 1, nullptr, 0, &tiny, nullptr), EFI_INVALID_PARAMETER);
  const EFI_SCREEN_DESCRIPTOR outside = {0, 100, 0, 25};
  EXPECT_EQ(browser->SendForm(browser, &handle, 1, nullptr, 0, &outside, nullptr), EFI_INVALID_PARAMETER);
  // The handle is good but its form set carries kFormSetGuid, so asking for another GUID is a
  // failed search, not a bad argument.
  EXPECT_EQ(browser->SendForm(browser, &handle, 1, &kStoreGuid, 0, nullptr, nullptr), EFI_NOT_FOUND);
}

// With a zero size and no buffer, a browser that had data would ask for a bigger buffer; not found
// shows that it has no form open.
TEST_F(SendFormTest, BrowserCallbackOutsideSendFormFindsNothing) {
  EFI_FORM_BROWSER2_PROTOCOL *browser = &browser::gFormBrowser;
  UINTN size = 0;
  EXPECT_EQ(browser->BrowserCallback(browser, &size, nullptr, TRUE, &kStoreGuid, u"TestData"), EFI_NOT_FOUND);
}

}  // namespace
}  // namespace formtest
