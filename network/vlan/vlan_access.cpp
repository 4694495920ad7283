// The form's Config Access: the store answers zeros and keeps nothing, and the callback
// adds and removes VLANs through VLAN Config.
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"
#include "forms/config_strings.h"
#include "support/hii.h"
#include "support/print.h"
#include "vlan_private.h"

namespace vlan {

namespace {

// The browser's body goes behind this header for the block conversions; the routing
// protocol only needs a header of the right shape.
constexpr const CHAR16 *kFixedHeader = u"GUID=00000000000000000000000000000000&NAME=0000&PATH=00";

// Text and a block request for the whole store: "<Header>&OFFSET=0&WIDTH=<size>".
CHAR16 *WholeStoreRequest(const CHAR16 *Header) {
  // The added text takes 16 characters, the width 16 hex digits and the terminator one, 33 in all,
  // so 40 spare characters are enough.
  const UINTN size = (StrLen(Header) + 40) * sizeof(CHAR16);
  auto *request = static_cast<CHAR16 *>(AllocateZeroPool(size));
  if (request)
    FormatTextBuffer(request, size, u"%s&OFFSET=0&WIDTH=%016LX", Header, static_cast<UINT64>(sizeof(VlanNvData)));
  return request;
}

// The browser's copy of the store as a block; FALSE when there is none.
bool ReadBrowserData(VlanNvData *Data) {
  // A null argument reads the browser's data; WriteBrowserData passes a string to the same call to
  // set it.
  PoolPtr<CHAR16> body(GetOrSetBrowserData(nullptr));
  if (!body || !gHiiConfigRouting) return false;
  // Room for the header, the joining '&', the body and the terminator.
  const UINTN length = StrLen(kFixedHeader) + 1 + StrLen(body.Get()) + 1;
  PoolPtr<CHAR16> config(static_cast<CHAR16 *>(AllocateZeroPool(length * sizeof(CHAR16))));
  if (!config) return false;
  FormatTextBuffer(config.Get(), length * sizeof(CHAR16), u"%s&%s", kFixedHeader, body.Get());
  // The block's capacity going in. Data should be zeroed by the caller, as the conversion fills in
  // just what the body names.
  UINTN size = sizeof(VlanNvData);
  const CHAR16 *progress = nullptr;
  return !EFI_ERROR(gHiiConfigRouting->ConfigToBlock(gHiiConfigRouting, config.Get(), reinterpret_cast<UINT8 *>(Data),
                                                     &size, &progress));
}

// Hands the block back to the browser, without the fixed header.
EFI_STATUS WriteBrowserData(const VlanNvData &Data) {
  if (!gHiiConfigRouting) return EFI_NOT_FOUND;
  PoolPtr<CHAR16> request(WholeStoreRequest(kFixedHeader));
  if (!request) return EFI_OUT_OF_RESOURCES;
  PoolPtr<CHAR16> config;
  const CHAR16 *progress = nullptr;
  EFI_STATUS status = gHiiConfigRouting->BlockToConfig(gHiiConfigRouting, request.Get(),
                                                       reinterpret_cast<const UINT8 *>(&Data), sizeof Data,
                                                       config.Receive(), &progress);
  if (EFI_ERROR(status)) return status;
  const UINTN header = StrLen(kFixedHeader);
  // A result no longer than the header has no body, and stepping over the '&' below would then
  // leave the string.
  if (StrLen(config.Get()) <= header) return EFI_DEVICE_ERROR;
  return GetOrSetBrowserData(config.Get() + header + 1) ? EFI_SUCCESS : EFI_NOT_FOUND;
}

}  // namespace

// Answers in config string form from a zeroed block. A null Request, or one that names the store
// but no OFFSET, asks for the whole store, so a full block request is built from the child
// handle's header.
EFI_STATUS EFIAPI VlanExtractConfig(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This, const CHAR16 *Request,
                                    const CHAR16 **Progress, CHAR16 **Results) {
  if (!This || !Progress || !Results) return EFI_INVALID_PARAMETER;
  *Progress = Request;
  if (Request && !IsConfigRequestForStore(Request)) return EFI_NOT_FOUND;
  if (!gHiiConfigRouting) return EFI_NOT_FOUND;
  VlanConfigPrivate *priv = PrivateOf(This);
  const bool whole = !Request || !StrStr(Request, u"OFFSET");
  PoolPtr<CHAR16> built;
  if (whole) {
    PoolPtr<CHAR16> header(BuildStoreConfigHeader(priv->ChildHandle));
    if (header) built.Reset(WholeStoreRequest(header.Get()));
    // Covers a failed header and a failed request alike, since built stays empty in both cases.
    if (!built) return EFI_OUT_OF_RESOURCES;
  }
  const VlanNvData zeros{};
  const CHAR16 *progress = nullptr;
  EFI_STATUS status = gHiiConfigRouting->BlockToConfig(gHiiConfigRouting, whole ? built.Get() : Request,
                                                       reinterpret_cast<const UINT8 *>(&zeros), sizeof zeros, Results,
                                                       &progress);
  // For a built request, progress points into a temporary string freed on return, so Progress is
  // set from the caller's own Request. With a null Request there is no string to point into.
  if (!Request)
    *Progress = nullptr;
  else if (whole)
    *Progress = Request + StrLen(Request);
  else
    *Progress = progress;
  return status;
}

// Reports the whole string as consumed without reading any value from it. VLANs change in
// VlanFormCallback, so a submit from the browser has nothing left to do here.
EFI_STATUS EFIAPI VlanRouteConfig(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This, const CHAR16 *Configuration,
                                  const CHAR16 **Progress) {
  if (!This || !Configuration || !Progress) return EFI_INVALID_PARAMETER;
  *Progress = Configuration;
  if (!IsConfigRequestForStore(Configuration)) return EFI_NOT_FOUND;
  *Progress = Configuration + StrLen(Configuration);
  return EFI_SUCCESS;
}

// Reads the browser's copy of the store, acts on the question and writes the copy back, so fields
// cleared here also clear on screen. Opening and closing the form succeed without touching the
// data, and actions other than CHANGING and CHANGED are refused.
EFI_STATUS EFIAPI VlanFormCallback(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This, EFI_BROWSER_ACTION Action,
                                   EFI_QUESTION_ID QuestionId, UINT8, EFI_IFR_TYPE_VALUE *,
                                   EFI_BROWSER_ACTION_REQUEST *ActionRequest) {
  if (Action == EFI_BROWSER_ACTION_FORM_OPEN || Action == EFI_BROWSER_ACTION_FORM_CLOSE) return EFI_SUCCESS;
  if (Action != EFI_BROWSER_ACTION_CHANGING && Action != EFI_BROWSER_ACTION_CHANGED) return EFI_UNSUPPORTED;
  if (!This) return EFI_INVALID_PARAMETER;
  VlanConfigPrivate *priv = PrivateOf(This);
  // Zeroed first, so that anything the browser's body leaves out reads as 0.
  VlanNvData data{};
  if (!ReadBrowserData(&data)) return EFI_NOT_FOUND;

  if (Action == EFI_BROWSER_ACTION_CHANGING) {
    // Acts on CHANGING, while the user is following the reference, so the list is rebuilt before
    // the main form is shown.
    if (QuestionId == kEnterQuestion) RefreshVlanList(priv);
  } else if (QuestionId == kAddQuestion) {
    // Set's result is not shown: the list is rebuilt from the table either way.
    priv->VlanConfig->Set(priv->VlanConfig, data.VlanId, data.Priority);
    RefreshVlanList(priv);
    // Uses the ID just entered, so it has to come before the fields are cleared below.
    ReconnectVlan(priv, data.VlanId, FALSE);
    // Asks the browser to apply the form; VlanRouteConfig accepts the submitted values and stores
    // none. The pointer is optional here.
    if (ActionRequest) *ActionRequest = EFI_BROWSER_ACTION_REQUEST_FORM_APPLY;
    data.VlanId = 0;
    data.Priority = 0;
  } else if (QuestionId == kRemoveQuestion) {
    // Entry i of the browser's list goes with VlanId[i] in the record, so the list must not be
    // refreshed until the loop is done: a rebuild could move the IDs away from the marks the user
    // set.
    for (UINT16 i = 0; i < priv->NumberOfVlan; ++i)
      if (data.VlanList[i] != 0) priv->VlanConfig->Remove(priv->VlanConfig, priv->VlanId[i]);
    RefreshVlanList(priv);
    // Tested after the refresh, so the count is that of the VLANs still present and not of those
    // that were marked.
    if (priv->NumberOfVlan == 0) ReconnectVlan(priv, 0, TRUE);
    if (ActionRequest) *ActionRequest = EFI_BROWSER_ACTION_REQUEST_FORM_APPLY;
    // The marks belong to the old list; left set, they would select whatever entries now have the
    // same positions.
    ZeroMem(data.VlanList, sizeof data.VlanList);
  }
  // Questions with no action of their own come here too and hand the data back as it was read.
  return WriteBrowserData(data);
}

}  // namespace vlan
