// Setupra's entry: publishes its pages, connects the consoles and devices, refreshes the
// boot options and shows the front page through the platform's form browser.
#include "FrontPageStrings.h"
#include "base/globals.h"
#include "base/guards.h"
#include "boot_options.h"
#include "connect.h"
#include "console_mode.h"
#include "efi/protocol/form_browser2.h"
#include "forms/form_text.h"
#include "front_page.h"
#include "setup_pages.h"
#include "setupra_guids.h"
#include "setupra_state.h"
#include "status_code.h"
#include "support/hii.h"
#include "support/print.h"

namespace {

// The signature of the function pointer that CallBootLogo takes from the start of the logo
// protocol.
typedef EFI_STATUS(EFIAPI *BootLogoSetter)(VOID *This, VOID *Blt, UINTN DestinationX, UINTN DestinationY,
                                           UINTN Width, UINTN Height);

EFI_FORM_BROWSER2_PROTOCOL *LocateFormBrowser() {
  VOID *interface = nullptr;
  if (gBS->LocateProtocol(&gEfiFormBrowser2ProtocolGuid, nullptr, &interface) != EFI_SUCCESS) return nullptr;
  return static_cast<EFI_FORM_BROWSER2_PROTOCOL *>(interface);
}

// Shows the front page; TRUE when the browser asks for a reset.
BOOLEAN ShowFrontPage(EFI_FORM_BROWSER2_PROTOCOL *Browser, EFI_HII_HANDLE StringsList) {
  SetupPage page{};
  // The page must be installed before its forms are published. This early return is the one path
  // that skips RemoveSetupPage.
  if (EFI_ERROR(InstallSetupPage(&page, gFrontPageVendorGuid, &gFrontPageAccess))) return FALSE;
  PoolPtr<UINT8> forms(BuildFrontPageFormsPackage());
  BOOLEAN reset = FALSE;
  if (forms && !EFI_ERROR(PublishSetupPage(&page, gFrontPageFormSetGuid, forms.Get(), FrontPageStrings))) {
    // Banner and content both work on the published package list, so they have to follow
    // PublishSetupPage and precede SendForm.
    UpdateFrontPageBanner(page.HiiHandle);
    BuildFrontPageContent(page.HiiHandle, StringsList);
    ReportProgressCode(kCodeFrontPage);
    // Starts as NONE, so a browser that fails without setting a request does not cause a reset.
    EFI_BROWSER_ACTION_REQUEST request = EFI_BROWSER_ACTION_REQUEST_NONE;
    EFI_HII_HANDLE handles[1] = {page.HiiHandle};
    EFI_STATUS status = Browser->SendForm(Browser, handles, 1, &gFrontPageFormSetGuid, 0, nullptr, &request);
    if (EFI_ERROR(status)) PrintToConsole(u"Setupra: the form browser could not show the front page: %r\r\n", status);
    reset = request == EFI_BROWSER_ACTION_REQUEST_RESET;
  } else {
    PrintToConsole(u"Setupra: this firmware's HII database does not take the front page's forms package; no page can be shown\r\n");
  }
  RemoveSetupPage(&page);
  return reset;
}

// Keys other than Enter just bring the box up again, so the reset cannot be declined here.
VOID ResetAfterPopup() {
  EFI_INPUT_KEY key{};
  do {
    ShowPopupBox(0x17, &key, u"Configuration changed. Reset to apply it Now.", u"Press ENTER to reset", nullptr);
  } while (key.UnicodeChar != u'\r');
  gRT->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr);
}

VOID CallBootLogo() {
  VOID *logo = nullptr;
  if (gBS->LocateProtocol(&gBootLogoProtocolGuid, nullptr, &logo) != EFI_SUCCESS || !logo) return;
  // The interface's first field is read as the setter, so only the head of the protocol's layout
  // matters here. The call passes no image and zero for position and size.
  BootLogoSetter set = *static_cast<BootLogoSetter *>(logo);
  if (set) set(logo, nullptr, 0, 0, 0, 0);
}

}  // namespace

// A lack of HII services or of a form browser is reported on the console, yet EFI_SUCCESS is
// returned.
extern "C" EFI_STATUS EFIAPI SetupApplicationEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  if (EFI_ERROR(LocateHiiServices())) {
    PrintToConsole(u"Setupra: this firmware has no HII Database or HII String protocol\r\n");
    return EFI_SUCCESS;
  }
  LocatePlatformTables();

  SaveBootConsoleMode();
  RefreshAllBootOptions();

  // A timeout of zero disables the watchdog, which could otherwise reset the machine while the
  // user sits on a page.
  gBS->SetWatchdogTimer(0, 0, 0, nullptr);
  gST->ConOut->ClearScreen(gST->ConOut);
  // A second copy of the strings, apart from the page's own; the page entries take their fallback
  // text from it. It is withdrawn on the way out if publishing worked.
  EFI_HII_HANDLE strings = PublishPackageList(&gSetupraStringsGuid, nullptr, FrontPageStrings, nullptr);
  SetConsoleMode(TRUE);

  ReportProgressCode(kCodeConsoleConnect);
  ConnectEverything();
  // Repeated because connecting can reveal devices that the first refresh could not see.
  RefreshAllBootOptions();
  CallBootLogo();

  BOOLEAN reset = FALSE;
  if (EFI_FORM_BROWSER2_PROTOCOL *browser = LocateFormBrowser())
    reset = ShowFrontPage(browser, strings);
  else
    PrintToConsole(u"Setupra: this firmware has no Form Browser2 protocol; no page can be shown\r\n");
  if (reset) ResetAfterPopup();

  SetConsoleMode(FALSE);
  if (strings) WithdrawPackageList(strings);
  return EFI_SUCCESS;
}
