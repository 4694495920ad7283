// Forms probe: publishes a form set built with the form helpers, with a two-byte store
// behind its own Config Access, and shows it through the platform's form browser. It
// first reports how the HII database takes string and forms packages, one kind at a
// time, then prints what SendForm returned and the store's bytes.
#include "ProbeStrings.h"
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "efi/protocol/form_browser2.h"
#include "efi/protocol/hii_config_access.h"
#include "forms/opcode_buffer.h"
#include "support/hii.h"
#include "support/print.h"

namespace {

// Builds a small form set by hand, tries its packages on the HII database, and then lets the form
// browser edit a two-byte store. BuildForms produces the forms package, TryPackages registers and
// removes trial lists, and the entry finally publishes strings and forms on a driver handle that
// carries gPath and gAccess. While SendForm runs, the browser reads gData through Extract and
// writes it through Route. The published list and the handle are taken down in the reverse order
// of their setup.
constexpr EFI_GUID kFormSetGuid = EFI_GUID_INIT(0x4e5f6071, 0x8293, 0x4ba4, 0xc5, 0xd6, 0xe7, 0xf8, 0x09, 0x1a, 0x2b, 0x3c);
constexpr EFI_GUID kStoreGuid = EFI_GUID_INIT(0x5f607182, 0x93a4, 0x4cb5, 0xd6, 0xe7, 0xf8, 0x09, 0x1a, 0x2b, 0x3c, 0x4d);
constexpr EFI_GUID kListGuid = EFI_GUID_INIT(0x60718293, 0xa4b5, 0x4dc6, 0xe7, 0xf8, 0x09, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e);

#pragma pack(push, 1)
// A vendor hardware node followed by an end node. Packing keeps the two adjacent: the first is 20
// bytes, 4 of header and 16 of GUID, and the end node is 4.
struct ProbePath {
  UINT8 Type, SubType;
  UINT16 Length;
  EFI_GUID Guid;
  UINT8 EndType, EndSubType;
  UINT16 EndLength;
};
// The layout is the store's contract: Enabled is byte 0 and Mode byte 1, and config strings
// address them by these offsets.
struct ProbeData {
  UINT8 Enabled;
  UINT8 Mode;
};
// Name is part of the opcode's length, so its size must fit the text exactly: "ProbeData" is 9
// characters plus the terminating zero, 10 bytes.
struct VarStoreOpcode {
  EFI_IFR_OP_HEADER Header;
  EFI_GUID Guid;
  EFI_VARSTORE_ID VarStoreId;
  UINT16 Size;
  CHAR8 Name[10];
};
#pragma pack(pop)

const ProbePath gPath = {1, 4, 20, kListGuid, 0x7f, 0xff, 4};
ProbeData gData = {0, 1};

// Progress points at the start of the request until BlockToConfig moves it, so an early refusal
// marks the whole request as unprocessed. On success the routing protocol allocates Results and
// the caller frees it.
EFI_STATUS EFIAPI Extract(const EFI_HII_CONFIG_ACCESS_PROTOCOL *, const CHAR16 *Request, const CHAR16 **Progress,
                          EFI_STRING *Results) {
  *Progress = Request;
  if (!Request || !gHiiConfigRouting) return EFI_NOT_FOUND;
  return gHiiConfigRouting->BlockToConfig(gHiiConfigRouting, Request, reinterpret_cast<const UINT8 *>(&gData),
                                          sizeof gData, Results, Progress);
}
// Writes the submitted values straight into gData, which is why the entry can print the outcome
// after SendForm. The size passed in limits the write to the two bytes of the store.
EFI_STATUS EFIAPI Route(const EFI_HII_CONFIG_ACCESS_PROTOCOL *, const CHAR16 *Configuration, const CHAR16 **Progress) {
  UINTN size = sizeof gData;
  if (!gHiiConfigRouting) return EFI_NOT_FOUND;
  return gHiiConfigRouting->ConfigToBlock(gHiiConfigRouting, Configuration, reinterpret_cast<UINT8 *>(&gData), &size,
                                          Progress);
}
EFI_STATUS EFIAPI Callback(const EFI_HII_CONFIG_ACCESS_PROTOCOL *, EFI_BROWSER_ACTION, EFI_QUESTION_ID, UINT8,
                           EFI_IFR_TYPE_VALUE *, EFI_BROWSER_ACTION_REQUEST *) {
  return EFI_UNSUPPORTED;
}
EFI_HII_CONFIG_ACCESS_PROTOCOL gAccess = {Extract, Route, Callback};

// The forms package, behind its 32-bit length as PublishPackageList takes it.
UINT8 *BuildForms() {
  gFormStore = {kStoreGuid, u"ProbeData", 1};
  OpcodeBuffer *buf = NewOpcodeBuffer();
  OpcodeBuffer *options = NewOpcodeBuffer();
  if (!buf || !options) return nullptr;
  // Reserved now and filled in at the end, because both values depend on the final number of bytes
  // used.
  ReserveOpcodeSpace(buf, 8);  // the length and the package header
  EFI_IFR_FORM_SET form_set{};
  form_set.Guid = kFormSetGuid;
  form_set.FormSetTitle = 1;
  // TRUE opens a scope. The form set and the form each open one, and the two end opcodes below
  // close them, the form first.
  AppendRawOpcode(buf, &form_set, EFI_IFR_FORM_SET_OP, sizeof form_set, 0, TRUE);
  VarStoreOpcode store{};
  store.Guid = kStoreGuid;
  // The id, GUID and name repeat those given to gFormStore above; change them together.
  store.VarStoreId = 1;
  store.Size = sizeof(ProbeData);
  CopyMem(store.Name, "ProbeData", 10);
  AppendRawOpcode(buf, &store, EFI_IFR_VARSTORE_OP, sizeof store, 0, FALSE);
  EFI_IFR_FORM form{};
  form.FormId = 1;
  form.FormTitle = 2;
  AppendRawOpcode(buf, &form, EFI_IFR_FORM_OP, sizeof form, 0, TRUE);
  CreateSubtitleOpcode(buf, 3, FALSE);
  CreateCheckBoxOpcode(buf, 0x1001, 0, 4, 5, 0, 0);
  // The options go into a buffer of their own, which CreateOneOfOpcode takes as its last argument.
  // The default value 1 matches the initial Mode in gData.
  CreateOneOfOptionOpcode(options, 7, EFI_IFR_OPTION_DEFAULT, EFI_IFR_TYPE_NUM_SIZE_8, 1);
  CreateOneOfOptionOpcode(options, 8, 0, EFI_IFR_TYPE_NUM_SIZE_8, 2);
  CreateOneOfOpcode(buf, 0x1002, 1, 1, 6, 0, 0, EFI_IFR_NUMERIC_SIZE_1, options);
  CreateEndOpcode(buf);
  UINT8 *end = CreateEndOpcode(buf);
  FreeOpcodeBuffer(options);
  if (!end) {
    FreeOpcodeBuffer(buf);
    return nullptr;
  }
  // The leading length word counts itself but the package does not. With 100 bytes used, the word
  // holds 100 and the package header 96.
  const UINT32 package = static_cast<UINT32>(buf->Used - 4);
  const UINT32 length = static_cast<UINT32>(buf->Used);
  CopyMem(buf->Buffer, &length, 4);
  // A package header is one 32-bit word with the length in the low 24 bits and the type in the top
  // 8.
  const UINT32 header = package | static_cast<UINT32>(EFI_HII_PACKAGE_FORMS) << 24;
  CopyMem(buf->Buffer + 4, &header, 4);
  UINT8 *bytes = buf->Buffer;
  // Frees just the buffer's record, so FreeOpcodeBuffer must not be used here. The caller now owns
  // the bytes and frees them from the pool.
  FreePool(buf);  // the bytes are handed over
  return bytes;
}

// How the database takes a list of the given packages alone.
VOID TryPackages(const CHAR16 *What, const UINT8 *First, const UINT8 *Second) {
  // Each package comes with a 32-bit length in front that includes those 4 bytes, hence the
  // subtractions below; a null package leaves its size at 0.
  UINT32 sizes[2] = {0, 0};
  if (First) CopyMem(&sizes[0], First, 4);
  if (Second) CopyMem(&sizes[1], Second, 4);
  // List header, package bodies and end package. A single package whose length word is 104 gives
  // 20 + 100 + 4 = 124.
  const UINTN total = sizeof(EFI_HII_PACKAGE_LIST_HEADER) + (sizes[0] ? sizes[0] - 4 : 0) +
                      (sizes[1] ? sizes[1] - 4 : 0) + sizeof(EFI_HII_PACKAGE_HEADER);
  PoolPtr<UINT8> list(static_cast<UINT8 *>(AllocateZeroPool(total)));
  if (!list) return;
  auto *header = reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(list.Get());
  header->PackageListGuid = kListGuid;
  header->PackageLength = static_cast<UINT32>(total);
  UINTN at = sizeof *header;
  if (First) {
    CopyMem(list.Get() + at, First + 4, sizes[0] - 4);
    at += sizes[0] - 4;
  }
  if (Second) {
    CopyMem(list.Get() + at, Second + 4, sizes[1] - 4);
    at += sizes[1] - 4;
  }
  // The end package is a bare header whose length is its own 4 bytes.
  const UINT32 end = sizeof(EFI_HII_PACKAGE_HEADER) | static_cast<UINT32>(EFI_HII_PACKAGE_END) << 24;
  CopyMem(list.Get() + at, &end, 4);
  EFI_HII_HANDLE handle = nullptr;
  EFI_STATUS status = gHiiDatabase->NewPackageList(gHiiDatabase, header, nullptr, &handle);
  PrintToConsole(u"hii: %s: %r\r\n", What, status);
  // Removing the list lets the next trial, and the real publication, use the same list GUID.
  if (!EFI_ERROR(status)) gHiiDatabase->RemovePackageList(gHiiDatabase, handle);
}

}  // namespace

extern "C" EFI_STATUS EFIAPI FormsProbeMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  // Must come first, since the code below relies on gHiiDatabase and gHiiConfigRouting.
  if (EFI_ERROR(LocateHiiServices())) {
    PrintToConsole(u"hii: no database\r\n");
    return EFI_NOT_FOUND;
  }
  VOID *interface = nullptr;
  EFI_STATUS status = gBS->LocateProtocol(&gEfiFormBrowser2ProtocolGuid, nullptr, &interface);
  PrintToConsole(u"browser: %r\r\n", status);
  auto *browser = static_cast<EFI_FORM_BROWSER2_PROTOCOL *>(interface);
  PrintToConsole(u"routing: %r\r\n", gHiiConfigRouting ? EFI_SUCCESS : EFI_NOT_FOUND);
  if (EFI_ERROR(status) || !gHiiConfigRouting) return EFI_NOT_FOUND;

  // The routing driver's conversions, both ways.
  {
    // Two different byte values are used so that a conversion that swapped them would show up.
    // This block is local, so gData is untouched.
    PoolPtr<CHAR16> config;
    const CHAR16 *progress = nullptr;
    const UINT8 block[2] = {0x12, 0x34};
    UINT8 back[2] = {};
    UINTN size = sizeof back;
    status = gHiiConfigRouting->BlockToConfig(
        gHiiConfigRouting, u"GUID=8293a4b5c6d7e8f90a1b2c3d4e5f6071&NAME=0041&PATH=7fff0400&OFFSET=0&WIDTH=2", block,
        sizeof block, config.Receive(), &progress);
    if (!EFI_ERROR(status)) status = gHiiConfigRouting->ConfigToBlock(gHiiConfigRouting, config.Get(), back, &size, &progress);
    PrintToConsole(u"routing: %s %r\r\n", config ? config.Get() : u"-", status);
    if (!EFI_ERROR(status) && back[0] == 0x12 && back[1] == 0x34) PrintToConsole(u"routing: round trip kept the bytes\r\n");
  }

  PoolPtr<UINT8> forms(BuildForms());
  if (!forms) return EFI_OUT_OF_RESOURCES;
  TryPackages(u"strings", ProbeStrings, nullptr);
  TryPackages(u"forms", forms.Get(), nullptr);
  TryPackages(u"strings and forms", ProbeStrings, forms.Get());

  EFI_HANDLE driver = nullptr;
  // The null handle makes a new one. Device path and Config Access must share it, because the
  // package list is tied to this handle and the browser finds the store's access protocol through
  // it.
  status = gBS->InstallMultipleProtocolInterfaces(&driver, &gEfiDevicePathProtocolGuid, const_cast<ProbePath *>(&gPath),
                                                  &gEfiHiiConfigAccessProtocolGuid, &gAccess, nullptr);
  if (EFI_ERROR(status)) return status;
  EFI_HII_HANDLE hii = PublishPackageList(&kListGuid, driver, ProbeStrings, forms.Get(), static_cast<const CHAR8 *>(nullptr));
  if (!hii) {
    PrintToConsole(u"hii: the form set was not published\r\n");
    gBS->UninstallMultipleProtocolInterfaces(driver, &gEfiDevicePathProtocolGuid, const_cast<ProbePath *>(&gPath),
                                             &gEfiHiiConfigAccessProtocolGuid, &gAccess, nullptr);
    return EFI_UNSUPPORTED;
  }
  EFI_BROWSER_ACTION_REQUEST request = EFI_BROWSER_ACTION_REQUEST_NONE;
  // Returns once the browser is done with the form, so the store printed below already holds
  // whatever Route wrote.
  status = browser->SendForm(browser, &hii, 1, nullptr, 0, nullptr, &request);
  PrintToConsole(u"sendform: %r\r\n", status);
  PrintToConsole(u"store: %d %d\r\n", gData.Enabled, gData.Mode);
  // The list goes before the protocols, since it still refers to the driver handle.
  WithdrawPackageList(hii);
  gBS->UninstallMultipleProtocolInterfaces(driver, &gEfiDevicePathProtocolGuid, const_cast<ProbePath *>(&gPath),
                                           &gEfiHiiConfigAccessProtocolGuid, &gAccess, nullptr);
  return status;
}
