// The browser's copy of the image's store, read or written through BrowserCallback.
#include "base/globals.h"
#include "base/guards.h"
#include "efi/protocol/form_browser2.h"
#include "forms/config_strings.h"
#include "forms/form_store.h"

namespace {
EFI_FORM_BROWSER2_PROTOCOL *gFormBrowser = nullptr;

// The lookup is cached only when it succeeds, so a call made before the protocol is installed
// returns null and a later call tries again.
EFI_FORM_BROWSER2_PROTOCOL *FormBrowser() {
  if (!gFormBrowser) {
    VOID *interface = nullptr;
    if (gBS->LocateProtocol(&gEfiFormBrowser2ProtocolGuid, nullptr, &interface) == EFI_SUCCESS)
      gFormBrowser = static_cast<EFI_FORM_BROWSER2_PROTOCOL *>(interface);
  }
  return gFormBrowser;
}
}  // namespace

CHAR16 *GetOrSetBrowserData(CHAR16 *Configuration) {
  EFI_FORM_BROWSER2_PROTOCOL *browser = FormBrowser();
  if (!browser) return nullptr;
  UINTN size = 0;
  if (Configuration) {
    // On success the caller gets its own pointer back, not a new allocation, so it must not free
    // both the argument and the result.
    EFI_STATUS status =
        browser->BrowserCallback(browser, &size, Configuration, FALSE, &gFormStore.Guid, gFormStore.Name);
    return EFI_ERROR(status) ? nullptr : Configuration;
  }
  // A null buffer with size 0 asks for the size in bytes; EFI_BUFFER_TOO_SMALL is the answer that
  // leads on to the read.
  EFI_STATUS status = browser->BrowserCallback(browser, &size, nullptr, TRUE, &gFormStore.Guid, gFormStore.Name);
  // One zeroed character is an empty string, which keeps "nothing to report" distinct from the
  // null of a failure.
  if (status == EFI_SUCCESS) return static_cast<CHAR16 *>(AllocateZeroPool(sizeof(CHAR16)));
  // A size below one character would make the index of the terminator below wrap around.
  if (status != EFI_BUFFER_TOO_SMALL || size < sizeof(CHAR16)) return nullptr;
  PoolPtr<CHAR16> results(static_cast<CHAR16 *>(AllocateZeroPool(size)));
  if (!results) return nullptr;
  if (EFI_ERROR(browser->BrowserCallback(browser, &size, results.Get(), TRUE, &gFormStore.Guid, gFormStore.Name)))
    return nullptr;
  // The browser's text ends inside the buffer.
  results[size / sizeof(CHAR16) - 1] = 0;
  return results.Release();
}
