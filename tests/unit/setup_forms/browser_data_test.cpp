// The store's data read from and written to the form browser through BrowserCallback.
#include <gtest/gtest.h>

#include <string>

#include "base/pool.h"
#include "base/string.h"
#include "efi/protocol/form_browser2.h"
#include "forms/config_strings.h"
#include "forms_fixture.h"

namespace {

// Tests GetOrSetBrowserData against a fake form browser that SetUp installs as a protocol before
// each test. A null argument makes the function ask the browser for its text; a non-null one is
// handed to the browser as the new result. The fake records what it was passed, and the tests
// compare those records afterwards.
const std::u16string kBrowserCopy = u"OFFSET=0&WIDTH=1&VALUE=05";

// The protocol holds plain function pointers, so the fake keeps its state in static members. They
// outlive a test, and SetUp resets just calls and empty_status.
struct FakeBrowser {
  static inline EFI_STATUS empty_status = EFI_BUFFER_TOO_SMALL;
  static inline std::u16string written;
  static inline std::u16string name;
  static inline EFI_GUID guid{};
  static inline int calls = 0;

  static EFI_STATUS EFIAPI SendForm(const EFI_FORM_BROWSER2_PROTOCOL *, EFI_HII_HANDLE *, UINTN, const EFI_GUID *,
                                    EFI_FORM_ID, const EFI_SCREEN_DESCRIPTOR *, EFI_BROWSER_ACTION_REQUEST *) {
    return EFI_UNSUPPORTED;
  }
  static EFI_STATUS EFIAPI BrowserCallback(const EFI_FORM_BROWSER2_PROTOCOL *, UINTN *Size, EFI_STRING Results,
                                           BOOLEAN Retrieve, const EFI_GUID *Guid, const CHAR16 *Name) {
    ++calls;
    guid = *Guid;
    name = Name;
    if (!Retrieve) {
      written = Results;
      return EFI_SUCCESS;
    }
    const UINTN needed = (kBrowserCopy.size() + 1) * sizeof(CHAR16);
    if (*Size < needed) {
      // Success with the size untouched and no text copied stands for a browser that has nothing
      // to report.
      if (empty_status == EFI_SUCCESS) return EFI_SUCCESS;
      *Size = needed;
      return EFI_BUFFER_TOO_SMALL;
    }
    // The capacity is in characters, not bytes: 52 bytes hold the 25 characters and their NUL.
    StrCpy(Results, *Size / sizeof(CHAR16), kBrowserCopy.c_str());
    return EFI_SUCCESS;
  }
};

EFI_FORM_BROWSER2_PROTOCOL gFake = {FakeBrowser::SendForm, FakeBrowser::BrowserCallback};

class BrowserDataTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &gEfiFormBrowser2ProtocolGuid, EFI_NATIVE_INTERFACE, &gFake),
              EFI_SUCCESS);
    FakeBrowser::calls = 0;
    FakeBrowser::empty_status = EFI_BUFFER_TOO_SMALL;
  }
};

TEST_F(BrowserDataTest, ReadsTheBrowsersCopyOfTheStore) {
  CHAR16 *text = GetOrSetBrowserData(nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text), kBrowserCopy);
  FreePool(text);
  EXPECT_EQ(FakeBrowser::calls, 2);  // the size, then the text
  EXPECT_EQ(FakeBrowser::name, u"BmmData");
  EXPECT_EQ(FakeBrowser::guid, kBmmGuid);
}

TEST_F(BrowserDataTest, NothingToReportIsAnEmptyText) {
  FakeBrowser::empty_status = EFI_SUCCESS;
  CHAR16 *text = GetOrSetBrowserData(nullptr);
  // Nothing to report still gives an allocated text, so the caller has to free it.
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text[0], 0);
  FreePool(text);
}

TEST_F(BrowserDataTest, WritesAResultBackAndReturnsIt) {
  CHAR16 result[] = u"OFFSET=0&WIDTH=1&VALUE=07";
  // This compares addresses: the caller's own buffer comes back, so there is nothing to free.
  EXPECT_EQ(GetOrSetBrowserData(result), result);
  EXPECT_EQ(FakeBrowser::written, u"OFFSET=0&WIDTH=1&VALUE=07");
}

}  // namespace
