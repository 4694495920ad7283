// A hosted machine for the form browser: core, runtime, HII database, headless console,
// Config Routing, and a test driver that publishes a form set with a buffer store behind
// its Config Access. Keys come from a list; the screen is kept each time the browser
// asks for the next key, so a test sees what each key left on the screen.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "efi/protocol/form_browser2.h"
#include "efi/protocol/hii_config_access.h"
#include "efi_test/ifr_bytes.h"
#include "host/console.h"
#include "host/core.h"
#include "host/hii.h"
#include "host/runtime.h"

namespace formtest {

constexpr EFI_GUID kFormSetGuid =
    EFI_GUID_INIT(0x5b7c1d2e, 0x8a94, 0x4f63, 0x9e, 0x0b, 0x3c, 0x6d, 0x7a, 0x1f, 0x2e, 0x84);
constexpr EFI_GUID kOtherSetGuid =
    EFI_GUID_INIT(0x6c8d2e3f, 0x9ba5, 0x4074, 0xaf, 0x1c, 0x4d, 0x7e, 0x8b, 0x20, 0x3f, 0x95);
constexpr EFI_GUID kStoreGuid =
    EFI_GUID_INIT(0x7d9e3f40, 0xacb6, 0x4185, 0xb0, 0x2d, 0x5e, 0x8f, 0x9c, 0x31, 0x40, 0xa6);

// The store of the test form set.
#pragma pack(push, 1)
struct TestData {
  uint8_t Enabled;      // 0  check box 0x1001 (callback)
  uint8_t Mode;         // 1  one-of 0x1002: 1 Fast, 2 Slow, 3 Off
  uint16_t Count;       // 2  numeric 0x1003, 1..100
  char16_t Name[8];     // 4  string 0x1004, up to 8 characters
  char16_t Secret[4];   // 20 password 0x1005, up to 4
  uint8_t Date[4];      // 28 date 0x1006
  uint8_t Time[3];      // 32 time 0x1007
  uint8_t Order[3];     // 35 ordered list 0x1008
  uint8_t Speed;        // 38 numeric 0x1009, hidden while Enabled is 0
  uint8_t Locked;       // 39 check box 0x100A, grayed out
};
#pragma pack(pop)
static_assert(sizeof(TestData) == 40);

struct CallbackRecord {
  EFI_BROWSER_ACTION Action;
  EFI_QUESTION_ID Question;
  bool operator==(const CallbackRecord &) const = default;
};

// The IFR of the test form set: every question kind, conditions, two forms, a reference
// to another form set and one to a missing form.
ifr::Bytes TestFormSet();

class BrowserMachine : public ::testing::Test {
 protected:
  BrowserMachine();
  ~BrowserMachine() override;

  // Publishes the forms package (and the test strings) for the test driver.
  EFI_HII_HANDLE Publish(const ifr::Bytes &forms_package);
  // Another driver's form set, kOtherSetGuid, whose one form is "Other Page".
  EFI_HII_HANDLE PublishOtherFormSet();
  // Runs SendForm on the handle with the keys given; one screen is kept per key read.
  EFI_STATUS Show(EFI_HII_HANDLE handle, std::vector<EFI_INPUT_KEY> keys, EFI_FORM_ID form = 0,
                  EFI_BROWSER_ACTION_REQUEST *request = nullptr);

  // The screen before key i was read (i == keys: the last screen before the browser left).
  const std::vector<std::string> &Screen(size_t i) const { return screens_.at(i); }
  // The row holding text on screen i, or -1.
  int RowOf(size_t i, const std::string &text) const;
  // The attribute of the character Skip characters into the first place text is shown.
  uint8_t AttributeOfText(size_t i, const std::string &text, size_t skip = 0);

  static EFI_INPUT_KEY Key(char16_t c) { return {SCAN_NULL, c}; }
  static EFI_INPUT_KEY Scan(UINT16 code) { return {code, 0}; }
  static std::vector<EFI_INPUT_KEY> Typed(const std::u16string &text);

  TestData data_{};         // the driver's own copy
  std::vector<CallbackRecord> callbacks_;
  EFI_BROWSER_ACTION_REQUEST answer_request_ = EFI_BROWSER_ACTION_REQUEST_NONE;  // given on CHANGED of 0x100B
  std::string browser_data_seen_;  // what BrowserCallback gave during CHANGED of 0x1001
  std::vector<std::vector<uint8_t>> attribute_screens_;
  // The driver's name/value store: the value of "Speed", and what a save routed to it.
  uint16_t speed_ = 5;
  std::string routed_names_;

  host::Core core_;
  std::unique_ptr<host::Runtime> runtime_;
  std::unique_ptr<host::Hii> hii_;
  std::unique_ptr<host::Console> console_;
  EFI_HANDLE driver_ = nullptr;

 private:
  struct Driver;
  std::unique_ptr<Driver> driver_record_;
  std::vector<std::vector<std::string>> screens_;
  std::vector<EFI_INPUT_KEY> keys_;
  size_t next_key_ = 0;
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL input_{};
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *console_input_ = nullptr;
  static BrowserMachine *current_;
  static EFI_STATUS EFIAPI ReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *, EFI_INPUT_KEY *key);
  static EFI_STATUS EFIAPI Reset(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *, BOOLEAN);
};

}  // namespace formtest
