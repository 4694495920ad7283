/*
 * Builds the form set under test and runs the browser against a driver whose store and callbacks a
 * test can inspect. The constructor brings up core, runtime, HII and console, points the boot
 * globals at them and installs the Config Access functions on the driver's handle. Show then swaps
 * the console input for a scripted one and calls SendForm; the browser reads and writes data_
 * through Extract and Route, while Callback records what it is told. The scripted input finds its
 * machine through the static current_, so one Show can run at a time.
 */
#include "browser_machine.h"

#include <cstring>

#include "TestStrings.h"
#include "base/globals.h"
#include "base/pool.h"
#include "base/string.h"
#include "config_routing.h"
#include "form_browser.h"
#include "support/hii.h"

namespace formtest {

using namespace ifr;

namespace {
// This path and kOtherPath differ in the fifth byte, 0x02 against 0x03, so the two driver handles
// carry distinct device paths.
const UINT8 kDriverPath[] = {0x01, 0x01, 0x06, 0x00, 0x02, 0x1f, 0x7f, 0xff, 0x04, 0x00};
const UINT8 kOtherPath[] = {0x01, 0x01, 0x06, 0x00, 0x03, 0x1f, 0x7f, 0xff, 0x04, 0x00};
constexpr EFI_GUID kListGuid = EFI_GUID_INIT(0x8eaf4051, 0xbdc7, 0x4296, 0xc1, 0x3e, 0x6f, 0x90, 0xad, 0x42, 0x51, 0xb7);

}  // namespace

// The opcodes are joined flat, so order matters and each End closes the innermost open scope.
// Question takes prompt, help, id, store, offset and flags; the offsets must match TestData, such
// as 38 for Speed. Flag 0x04 is what makes 0x1001 and 0x100b call back. The default marks, 0x01 on
// the first check box and 0x10 on the first option, give F9 its values. The four repeated texts
// make the form one row taller than the screen body, so that scrolling can be tested.
Bytes TestFormSet() {
  return Join({
      FormSet(kFormSetGuid, 1, 2),
      VarStore(kStoreGuid, 1, sizeof(TestData), "TestData"),
      DefaultStore(0, 0),
      Form(1, 3),
      Subtitle(4),
      Text(5, 0, 6),
      CheckBox(Question(7, 8, 0x1001, 1, 0, 0x04), 0x01),
      OneOf(Question(9, 0, 0x1002, 1, 1, 0), Join({Option(10, 0x10, 1), Option(11, 0, 2), Option(12, 0, 3)})),
      Numeric16(Question(13, 0, 0x1003, 1, 2, 0), 1, 100, 1),
      String(Question(14, 0, 0x1004, 1, 4, 0), 0, 8),
      Password(Question(15, 0, 0x1005, 1, 20, 0), 0, 4),
      Date(Question(16, 0, 0x1006, 1, 28, 0)),
      Time(Question(17, 0, 0x1007, 1, 32, 0)),
      OrderedList(Question(18, 0, 0x1008, 1, 35, 0), 3, Join({Option(19, 0, 1), Option(20, 0, 2), Option(21, 0, 3)})),
      SuppressIfEqual(0x1001, 0, Numeric8(Question(25, 0, 0x1009, 1, 38, 0), 0, 9, 1)),
      GrayOutIf(True(), CheckBox(Question(26, 0, 0x100a, 1, 39, 0), 0)),
      Ref(Question(22, 0, 0x1010, 0, 0, 0), 2),
      RefFormSet(Question(27, 0, 0x1011, 0, 0, 0), kOtherSetGuid),
      Ref(Question(28, 0, 0x1012, 0, 0, 0), 9),
      Action(Question(24, 0, 0x100b, 0, 0, 0x04)),
      Text(30, 0, 0), Text(30, 0, 0), Text(30, 0, 0), Text(30, 0, 0),
      End(),
      Form(2, 23),
      Text(31, 0, 6),
      End(),
      End(),
  });
}

struct BrowserMachine::Driver {
  EFI_HII_CONFIG_ACCESS_PROTOCOL access;
  BrowserMachine *owner;

  // The cast holds because access is the first member and so shares the record's address; a member
  // placed before it would break all three callbacks.
  static BrowserMachine &Owner(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This) {
    return *reinterpret_cast<const Driver *>(This)->owner;
  }
  static EFI_HII_CONFIG_ROUTING_PROTOCOL *Routing() { return &config::gConfigRouting; }

  static EFI_STATUS EFIAPI Extract(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This, const CHAR16 *Request,
                                   const CHAR16 **Progress, EFI_STRING *Results) {
    BrowserMachine &m = Owner(This);
    *Progress = Request;
    // Progress is already set to the start of the request here, which tells the caller that
    // nothing was processed.
    if (!Request) return EFI_NOT_FOUND;
    // Name/value requests have an empty NAME and end in the value's name.
    std::u16string request = Request;
    if (request.find(u"&NAME=&PATH=") != std::u16string::npos) {
      // Takes what follows the last &, so a request ending in &Speed is answered and one for
      // another name gets EFI_NOT_FOUND.
      if (request.substr(request.rfind(u'&') + 1) != u"Speed") return EFI_NOT_FOUND;
      static const char16_t kDigits[] = u"0123456789abcdef";
      std::u16string answer = request + u"=";
      // Writes four hex digits, highest first: a speed of 5 becomes 0005.
      for (int shift = 12; shift >= 0; shift -= 4) answer += kDigits[(m.speed_ >> shift) & 0xF];
      *Results = static_cast<CHAR16 *>(AllocateCopyPool((answer.size() + 1) * 2, answer.c_str()));
      *Progress = Request + request.size();
      return EFI_SUCCESS;
    }
    return Routing()->BlockToConfig(Routing(), Request, reinterpret_cast<const UINT8 *>(&m.data_), sizeof m.data_,
                                    Results, Progress);
  }
  static EFI_STATUS EFIAPI Route(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This, const CHAR16 *Configuration,
                                 const CHAR16 **Progress) {
    BrowserMachine &m = Owner(This);
    std::u16string text = Configuration;
    if (text.find(u"&NAME=&PATH=") != std::u16string::npos) {
      // Keeps what follows the PATH value. The search starts one past the & of &PATH=, so it stops
      // at the next one and leaves, for example, &Speed=0007. A save is only recorded here; speed_
      // keeps its value.
      m.routed_names_.clear();
      for (char16_t c : text.substr(text.find(u'&', text.find(u"&PATH=") + 1))) m.routed_names_ += char(c);
      *Progress = Configuration + text.size();
      return EFI_SUCCESS;
    }
    // The size goes in by pointer, so a local is passed that the call may overwrite.
    UINTN size = sizeof m.data_;
    return Routing()->ConfigToBlock(Routing(), Configuration, reinterpret_cast<UINT8 *>(&m.data_), &size, Progress);
  }
  static EFI_STATUS EFIAPI Callback(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This, EFI_BROWSER_ACTION Action,
                                    EFI_QUESTION_ID Question, UINT8 Type, EFI_IFR_TYPE_VALUE *Value,
                                    EFI_BROWSER_ACTION_REQUEST *Request) {
    BrowserMachine &m = Owner(This);
    m.callbacks_.push_back({Action, Question});
    if (Action == EFI_BROWSER_ACTION_CHANGED && Question == 0x1001) {
      // The browser's copy already holds the new value.
      EFI_FORM_BROWSER2_PROTOCOL *browser = &browser::gFormBrowser;
      // Asks twice: size 0 first yields the byte count, then the buffer gets that many bytes as
      // CHAR16 plus one zeroed element, so the loop below finds a terminator.
      UINTN size = 0;
      if (browser->BrowserCallback(browser, &size, nullptr, TRUE, &kStoreGuid, u"TestData") == EFI_BUFFER_TOO_SMALL) {
        std::vector<CHAR16> text(size / 2 + 1);
        if (browser->BrowserCallback(browser, &size, text.data(), TRUE, &kStoreGuid, u"TestData") == EFI_SUCCESS)
          for (const CHAR16 *c = text.data(); *c; ++c) m.browser_data_seen_ += char(*c);
      }
    }
    // A test sets answer_request_ before Show to choose what this action asks of the browser.
    if (Action == EFI_BROWSER_ACTION_CHANGED && Question == 0x100b) *Request = m.answer_request_;
    return EFI_SUCCESS;
  }
};

// ReadKeyStroke is a plain function and its protocol argument leads to no machine, so Show leaves
// the pointer here while SendForm runs.
BrowserMachine *BrowserMachine::current_ = nullptr;

// The order matters: the globals are set from core_ before gBS is used, and Config Routing is
// installed before LocateHiiServices is called. Failures use EXPECT because gtest's ASSERT macros
// cannot return from a constructor.
BrowserMachine::BrowserMachine() {
  std::string error;
  runtime_ = host::Runtime::Create(core_, {}, &error);
  EXPECT_NE(runtime_, nullptr) << error;
  gImageHandle = core_.PlatformImageHandle();
  gST = core_.SystemTable();
  gBS = gST->BootServices;
  gRT = gST->RuntimeServices;
  hii_ = host::InstallHii(core_);
  console_ = host::Console::Create(core_, {}, &error);
  EXPECT_NE(console_, nullptr) << error;
  EFI_HANDLE routing = nullptr;
  EXPECT_EQ(gBS->InstallMultipleProtocolInterfaces(&routing, &gEfiHiiConfigRoutingProtocolGuid, &config::gConfigRouting,
                                                   nullptr),
            EFI_SUCCESS);
  EXPECT_EQ(LocateHiiServices(), EFI_SUCCESS);
  driver_record_ = std::make_unique<Driver>();
  driver_record_->access = {Driver::Extract, Driver::Route, Driver::Callback};
  driver_record_->owner = this;
  EXPECT_EQ(gBS->InstallMultipleProtocolInterfaces(&driver_, &gEfiDevicePathProtocolGuid, const_cast<UINT8 *>(kDriverPath),
                                                   &gEfiHiiConfigAccessProtocolGuid, &driver_record_->access, nullptr),
            EFI_SUCCESS);
  // Starting values that the screens are checked against. The year is stored low byte first: 0xe9
  // + 0x07 * 256 = 2025.
  data_.Mode = 1;
  data_.Count = 5;
  data_.Date[0] = 0xe9;  // 2025
  data_.Date[1] = 0x07;
  data_.Date[2] = 12;
  data_.Date[3] = 24;
  data_.Time[0] = 9;
  data_.Time[1] = 30;
  data_.Time[2] = 0;
  data_.Order[0] = 1;
  data_.Order[1] = 2;
  data_.Order[2] = 3;
  // Six bytes are three characters; the terminator comes from data_ being zeroed at the start.
  std::memcpy(data_.Name, u"abc", 6);
}

// The globals outlive the fixture, so they are cleared to keep the next test from reaching this
// machine's services. Console and HII go first; runtime_ and core_ follow as members, in reverse
// order of declaration.
BrowserMachine::~BrowserMachine() {
  gHiiDatabase = nullptr;
  gHiiString = nullptr;
  gHiiConfigRouting = nullptr;
  console_.reset();
  hii_.reset();
  gImageHandle = nullptr;
  gST = nullptr;
  gBS = nullptr;
  gRT = nullptr;
}

// Only a pointer is passed on, so the bytes must carry their own length: callers wrap the package
// in LengthPrefixed.
EFI_HII_HANDLE BrowserMachine::Publish(const Bytes &forms_package) {
  return PublishPackageList(&kListGuid, driver_, TestStrings, forms_package.data(), static_cast<const CHAR8 *>(nullptr));
}

// Uses a second handle with its own path and no Config Access, which suffices because the form has
// text and no questions. Returns null if the handle cannot be made.
EFI_HII_HANDLE BrowserMachine::PublishOtherFormSet() {
  static const EFI_GUID kOtherList =
      EFI_GUID_INIT(0x9fb05162, 0xced8, 0x43a7, 0xd2, 0x4f, 0x70, 0xa1, 0xbe, 0x53, 0x62, 0xc8);
  EFI_HANDLE other = nullptr;
  if (gBS->InstallMultipleProtocolInterfaces(&other, &gEfiDevicePathProtocolGuid, const_cast<UINT8 *>(kOtherPath),
                                             nullptr) != EFI_SUCCESS)
    return nullptr;
  const Bytes forms = LengthPrefixed(FormsPackage(Join({FormSet(kOtherSetGuid, 27, 0), Form(1, 31), Text(5, 0, 6), End(), End()})));
  return PublishPackageList(&kOtherList, other, TestStrings, forms.data(), static_cast<const CHAR8 *>(nullptr));
}

std::vector<EFI_INPUT_KEY> BrowserMachine::Typed(const std::u16string &text) {
  std::vector<EFI_INPUT_KEY> keys;
  for (char16_t c : text) keys.push_back(Key(c));
  return keys;
}

// The snapshot comes before the key is handed out, so screen i shows the effect of the first i
// keys. A run that uses up its list leaves one screen more than it has keys.
EFI_STATUS EFIAPI BrowserMachine::ReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *, EFI_INPUT_KEY *key) {
  BrowserMachine &m = *current_;
  m.screens_.push_back(m.console_->ScreenLines());
  std::vector<uint8_t> attributes;
  // Attributes are stored row by row, 80 to a row; AttributeOfText relies on that layout for its
  // index.
  for (uint32_t row = 0; row < 25; ++row)
    for (uint32_t column = 0; column < 80; ++column) attributes.push_back(m.console_->AttributeAt(column, row));
  m.attribute_screens_.push_back(attributes);
  if (m.next_key_ >= m.keys_.size()) return EFI_DEVICE_ERROR;  // the list is used up: the browser leaves
  *key = m.keys_[m.next_key_++];
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI BrowserMachine::Reset(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *, BOOLEAN) { return EFI_SUCCESS; }

// Screens and keys start afresh on each call, but callbacks_ and browser_data_seen_ keep growing.
// ConIn is restored whatever status SendForm returns.
EFI_STATUS BrowserMachine::Show(EFI_HII_HANDLE handle, std::vector<EFI_INPUT_KEY> keys, EFI_FORM_ID form,
                                EFI_BROWSER_ACTION_REQUEST *request) {
  keys_ = std::move(keys);
  next_key_ = 0;
  screens_.clear();
  attribute_screens_.clear();
  current_ = this;
  console_input_ = gST->ConIn;
  input_.Reset = Reset;
  input_.ReadKeyStroke = ReadKeyStroke;
  input_.WaitForKey = console_input_->WaitForKey;
  gST->ConIn = &input_;
  EFI_FORM_BROWSER2_PROTOCOL *browser = &browser::gFormBrowser;
  EFI_STATUS status = browser->SendForm(browser, &handle, 1, nullptr, form, nullptr, request);
  gST->ConIn = console_input_;
  current_ = nullptr;
  return status;
}

int BrowserMachine::RowOf(size_t i, const std::string &text) const {
  const std::vector<std::string> &screen = Screen(i);
  for (size_t row = 0; row < screen.size(); ++row)
    if (screen[row].find(text) != std::string::npos) return int(row);
  return -1;
}

// Returns 0xFF if the text is not on the screen. Skip counts characters, so a search for a border,
// a space and a word with skip 2 gives the attribute of the word's first letter.
uint8_t BrowserMachine::AttributeOfText(size_t i, const std::string &text, size_t skip) {
  const int row = RowOf(i, text);
  if (row < 0) return 0xFF;
  // Columns count characters, not UTF-8 bytes: the text starts after ASCII in our rows.
  const std::string &line = Screen(i)[row];
  size_t column = 0;
  // UTF-8 continuation bytes have 10 as their top bits and are not counted: a three-byte border
  // character followed by a space is four bytes but two columns.
  for (size_t b = 0; b < line.find(text); ++b)
    if ((uint8_t(line[b]) & 0xC0) != 0x80) ++column;
  return attribute_screens_.at(i).at(row * 80 + column + skip);
}

}  // namespace formtest
