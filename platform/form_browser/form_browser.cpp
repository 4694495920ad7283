/*
 * Implements the two calls of the form browser protocol. SendForm checks the screen area, opens
 * the first matching form set among the handles, runs it and puts the console back. While it runs,
 * gActiveFormSet points at that set, and BrowserCallback uses the pointer to find a store and
 * convert its edit copy to or from configuration text. BrowserCallback therefore works only during
 * SendForm, typically when the form's driver calls back.
 */
#include "form_browser.h"

#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/string.h"
#include "browser.h"
#include "ifr_reader.h"
#include "storage.h"
#include "support/hii.h"

namespace browser {

namespace {

constexpr UINTN kMinimumColumns = 40;
constexpr UINTN kMinimumRows = 12;

// The request for a whole store: its header and one OFFSET/WIDTH pair.
CHAR16 *WholeRequest(FormSet &Set, const VarStore &Store) {
  // The result is a pool string the caller must free, or null when the header or the memory cannot
  // be had.
  PoolPtr<CHAR16> header(StoreHeader(Set, Store));
  if (!header) return nullptr;
  CHAR16 tail[40] = u"&OFFSET=0&WIDTH=";
  CHAR16 digits[8];
  UINTN n = 0;
  UINTN size = Store.Size;
  // Digits come out lowest first and are copied back in reverse: a size of 500 yields 4, f, 1 and
  // ends as WIDTH=1f4. The do loop makes a size of zero give one digit.
  do {
    digits[n++] = u"0123456789abcdef"[size & 0xF];
    size >>= 4;
  } while (size);
  UINTN at = StrLen(tail);
  while (n) tail[at++] = digits[--n];
  tail[at] = 0;
  const UINTN length = StrLen(header.Get()) + at;
  CHAR16 *request = static_cast<CHAR16 *>(AllocatePool((length + 1) * sizeof(CHAR16)));
  if (!request) return nullptr;
  StrCpy(request, length + 1, header.Get());
  StrCat(request, length + 1, tail);
  return request;
}

}  // namespace

EFI_STATUS EFIAPI SendForm(const EFI_FORM_BROWSER2_PROTOCOL *This, EFI_HII_HANDLE *Handles, UINTN HandleCount,
                           const EFI_GUID *FormSetGuid, EFI_FORM_ID FormId,
                           const EFI_SCREEN_DESCRIPTOR *ScreenDimensions, EFI_BROWSER_ACTION_REQUEST *ActionRequest) {
  // Set before the checks, so a call that is refused also reports NONE.
  if (ActionRequest) *ActionRequest = EFI_BROWSER_ACTION_REQUEST_NONE;
  if (!Handles || HandleCount == 0) return EFI_INVALID_PARAMETER;
  if (!gHiiDatabase && EFI_ERROR(LocateHiiServices())) return EFI_NOT_FOUND;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = gST->ConOut;
  UINTN columns = 0, rows = 0;
  if (!out || EFI_ERROR(out->QueryMode(out, static_cast<UINTN>(out->Mode->Mode), &columns, &rows)))
    return EFI_DEVICE_ERROR;
  // The last row stays unused: writing its last cell would scroll the screen.
  Area area{0, 0, columns, rows - 1};
  if (ScreenDimensions) {
    // The right column and bottom row are exclusive: columns 10 to 70 make an area 60 wide, and a
    // right column equal to the screen's width is allowed.
    if (ScreenDimensions->RightColumn <= ScreenDimensions->LeftColumn ||
        ScreenDimensions->BottomRow <= ScreenDimensions->TopRow || ScreenDimensions->RightColumn > columns ||
        ScreenDimensions->BottomRow > rows)
      return EFI_INVALID_PARAMETER;
    area = {ScreenDimensions->LeftColumn, ScreenDimensions->TopRow,
            ScreenDimensions->RightColumn - ScreenDimensions->LeftColumn,
            ScreenDimensions->BottomRow - ScreenDimensions->TopRow};
    // An area that reaches the bottom of the screen gives up its last row too: rows 5 to 25 of a
    // 25-row screen leave 19.
    if (ScreenDimensions->BottomRow == rows) --area.Rows;
  }
  // Tested after the last row is taken off, so showing on the whole screen needs 13 rows.
  if (area.Columns < kMinimumColumns || area.Rows < kMinimumRows) return EFI_INVALID_PARAMETER;

  EFI_STATUS status = EFI_NOT_FOUND;
  // Only EFI_NOT_FOUND moves on to the next handle; a malformed package or a lack of memory ends
  // the search with that status.
  for (UINTN i = 0; i < HandleCount; ++i) {
    FormSet set;
    status = OpenFormSet(Handles[i], FormSetGuid, &set);
    if (status == EFI_NOT_FOUND) {
      ReleaseFormSet(&set);
      continue;
    }
    if (!EFI_ERROR(status)) {
      const INT32 attribute = out->Mode->Attribute;
      const BOOLEAN cursor = out->Mode->CursorVisible;
      // SendForm can be entered again from a driver's callback, so the outer set is remembered.
      // The set lives in this stack frame, and the pointer must be put back before it goes away.
      FormSet *outer = gActiveFormSet;
      gActiveFormSet = &set;
      status = RunFormSet(set, FormId, area, ActionRequest);
      gActiveFormSet = outer;
      // The attribute comes back before the clearing, because ClearScreen fills the screen with
      // the current background colour.
      out->SetAttribute(out, static_cast<UINTN>(attribute));
      out->ClearScreen(out);
      out->EnableCursor(out, cursor);
    }
    ReleaseFormSet(&set);
    return status;
  }
  return status;
}

EFI_STATUS EFIAPI BrowserCallback(const EFI_FORM_BROWSER2_PROTOCOL *This, UINTN *ResultsDataSize,
                                  EFI_STRING ResultsData, BOOLEAN RetrieveData, const EFI_GUID *VariableGuid,
                                  const CHAR16 *VariableName) {
  if (!ResultsDataSize) return EFI_INVALID_PARAMETER;
  FormSet *set = gActiveFormSet;
  if (!set) return EFI_NOT_FOUND;
  VarStore *store = FindStoreByName(*set, VariableGuid, VariableName);
  if (!store || !store->Edit) return EFI_NOT_FOUND;
  EFI_HII_CONFIG_ROUTING_PROTOCOL *routing = ConfigRoutingService();
  if (!routing) return EFI_NOT_FOUND;
  PoolPtr<CHAR16> request(WholeRequest(*set, *store));
  if (!request) return EFI_OUT_OF_RESOURCES;
  const CHAR16 *progress = nullptr;
  if (RetrieveData) {
    PoolPtr<CHAR16> config;
    EFI_STATUS status =
        routing->BlockToConfig(routing, request.Get(), store->Edit, store->Size, config.Receive(), &progress);
    if (EFI_ERROR(status)) return status;
    // Without the routing header: the body after "PATH=...&".
    const CHAR16 *body = StrStr(config.Get(), u"&PATH=");
    body = body ? StrChr(body + 1, u'&') : nullptr;
    body = body ? body + 1 : u"";
    // Counted with the terminator: OFFSET=0&WIDTH=2&VALUE=0001 has 27 characters and needs 56
    // bytes. A null buffer is answered like a short one, so a caller can ask for the size first.
    const UINTN needed = (StrLen(body) + 1) * sizeof(CHAR16);
    if (*ResultsDataSize < needed || !ResultsData) {
      *ResultsDataSize = needed;
      return EFI_BUFFER_TOO_SMALL;
    }
    CopyMem(ResultsData, body, needed);
    *ResultsDataSize = needed;
    return EFI_SUCCESS;
  }
  // In this direction the text must end with a NUL; *ResultsDataSize is not read.
  if (!ResultsData) return EFI_INVALID_PARAMETER;
  // The text is taken with or without a header of its own; the store's is used.
  const CHAR16 *body = ResultsData;
  if (StrnCmp(body, u"GUID=", 5) == 0) {
    body = StrStr(body, u"&PATH=");
    body = body ? StrChr(body + 1, u'&') : nullptr;
    // A header with nothing after it changes no bytes and counts as success.
    if (!body) return EFI_SUCCESS;
    ++body;
  }
  PoolPtr<CHAR16> header(StoreHeader(*set, *store));
  if (!header) return EFI_OUT_OF_RESOURCES;
  // The extra character is the ampersand between header and body; it goes unused when the body is
  // empty.
  const UINTN length = StrLen(header.Get()) + 1 + StrLen(body);
  PoolPtr<CHAR16> config(static_cast<CHAR16 *>(AllocatePool((length + 1) * sizeof(CHAR16))));
  if (!config) return EFI_OUT_OF_RESOURCES;
  StrCpy(config.Get(), length + 1, header.Get());
  if (*body) {
    StrCat(config.Get(), length + 1, u"&");
    StrCat(config.Get(), length + 1, body);
  }
  // ConfigToBlock writes a size back, so it gets a local copy and the store's Size stays as
  // declared. Only Edit is passed, which leaves Saved as it was.
  UINTN size = store->Size;
  return routing->ConfigToBlock(routing, config.Get(), store->Edit, &size, &progress);
}

// The initialiser is positional, so the order must follow the protocol structure.
EFI_FORM_BROWSER2_PROTOCOL gFormBrowser = {SendForm, BrowserCallback};

}  // namespace browser
