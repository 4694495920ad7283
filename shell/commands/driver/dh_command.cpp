// dh: the protocols on one handle, on every handle or on every handle that carries one
// protocol; the detail view of controllers and drivers; and the list of protocol names.
#include "base/guards.h"
#include "base/pool.h"
#include "driver_command.h"
#include "efi/protocol/driver_binding.h"
#include "efi/protocol/driver_configuration2.h"
#include "efi/protocol/driver_diagnostics2.h"
#include "shell/guid_text.h"
#include "handle_relations_view.h"
#include "shell/client_library.h"
#include "shell/handle_info.h"
#include "shell/protocol_names.h"
#include "support/collation.h"
#include "support/print.h"

namespace {

// Shows handles with their protocols, or decodes protocol names and GUIDs. DhCommandMain turns the
// flags into a DhView and picks one of three routes: Decode, DumpHandlesByProtocol for a list, or
// ShowHandleInfo for one handle. The list route also ends in ShowHandleInfo, which gets its text
// from BuildProtocolListText and adds ShowDetail on request. Texts built along the way are pool
// memory that passes to the caller, so each one needs an owner that frees it.
const ArgSpec DhFlags[] = {{u"-p", ArgValue},    {u"-d", ArgSwitch}, {u"-v", ArgSwitch},    {u"-verbose", ArgSwitch},
                           {u"-sfo", ArgSwitch}, {u"-l", ArgValue},  {nullptr, ArgTableEnd}};

// The choices of one run, handed down read-only. Sfo overrides Verbose and Detail, since
// ShowHandleInfo returns before it looks at them. Language is borrowed from DhCommandMain, which
// has to keep the buffer until the output is done.
struct DhView {
  BOOLEAN Verbose;
  BOOLEAN Sfo;
  BOOLEAN Detail;
  const CHAR8 *Language;
};

// Appends a formatted piece to a pool text; FALSE (text freed) without memory.
BOOLEAN AppendPiece(CHAR16 *&Text, const CHAR16 *Format, ...) {
  va_list args;
  va_start(args, Format);
  CHAR16 *grown = AppendFormattedV(Text, Format, args);
  va_end(args);
  // The old text can go only now, because the formatting above read it. When that failed, Text
  // becomes null, which is how the callers' loops notice.
  FreePool(Text);
  Text = grown;
  return grown != nullptr;
}

}  // namespace

// The handle's protocols by name (or GUID), each between "%H" and "%N", separated by
// Separator and ended with one; with Verbose each interface's address, with Dumps what
// the protocol's dump routine says. Null when the protocols cannot be listed.
CHAR16 *BuildProtocolListText(EFI_HANDLE Handle, const CHAR8 *Language, const CHAR16 *Separator, BOOLEAN Verbose,
                              BOOLEAN Dumps) {
  EFI_GUID **guids = nullptr;
  UINTN count = 0;
  if (EFI_ERROR(gBS->ProtocolsPerHandle(Handle, &guids, &count))) return nullptr;
  // Starting from an empty text rather than null keeps a handle without protocols apart from a
  // failure: its result is just the closing separator.
  CHAR16 *text = StrDuplicate(u"");
  for (UINTN i = 0; i < count && text != nullptr; ++i) {
    // Separators go before every entry but the first, and the last one follows the loop: three
    // names with ";" give A;B;C; once the markers are left aside. Each break after a failed append
    // leaves text null, so no partial list is returned.
    if (i > 0 && !AppendPiece(text, u"%s", Separator)) break;
    CHAR16 *name = LookupProtocolName(guids[i], Language);
    // The doubled percent signs come out as single ones, so the markers stay in the text for the
    // later print. A protocol without a known name is shown by its GUID.
    BOOLEAN ok = name != nullptr ? AppendPiece(text, u"%%H%s%%N", name) : AppendPiece(text, u"%%H%g%%N", guids[i]);
    FreePool(name);
    if (!ok) break;
    if (Verbose) {
      // Stays null when the lookup fails, so the address then reads 0.
      VOID *interface = nullptr;
      gBS->HandleProtocol(Handle, guids[i], &interface);
      if (!AppendPiece(text, u"(%%H%lx%%N)", reinterpret_cast<UINT64>(interface))) break;
    }
    if (Dumps) {
      CHAR16 *dump = DumpProtocolOnHandle(Handle, guids[i], Verbose);
      if (dump != nullptr) {
        // Verbose sets the dump apart with the separator, which is a line break in the
        // single-handle view; otherwise it follows the name in parentheses.
        BOOLEAN added = Verbose ? AppendPiece(text, u"%s%s", Separator, dump) : AppendPiece(text, u"(%s)", dump);
        FreePool(dump);
        if (!added) break;
      }
    }
  }
  // Skipped after a failure. If this last append fails, text turns null and the caller gets null
  // as well.
  if (text != nullptr) AppendPiece(text, u"%s", Separator);
  // Only the array belongs to the caller; the GUIDs its entries point to stay with the firmware.
  gBS->FreePool(guids);
  return text;
}

namespace {

const CHAR16 *YesNo(BOOLEAN Value) { return Value ? u"YES" : u"NO"; }

BOOLEAN HasEither(EFI_HANDLE Handle, const EFI_GUID &First, const EFI_GUID &Second) {
  return HandleHasProtocol(Handle, First) || HandleHasProtocol(Handle, Second);
}

// The name of a driver for the detail view: its component name, else its image's path.
CHAR16 *DriverLabel(EFI_HANDLE Driver, const CHAR8 *Language) {
  // The caller frees the result whichever source it came from. Both sources can give null, hence
  // the placeholder where the label is printed.
  CHAR16 *name = ComponentDriverName(Driver, Language);
  return name != nullptr ? name : ImageFilePathText(Driver);
}

// Shared by parents, children and managed controllers; the token alone selects the message, so
// each token passed here must take a number and a name.
VOID PrintDeviceLine(UINT16 Token, EFI_HANDLE Handle, const CHAR8 *Language) {
  PoolPtr<CHAR16> name(
      DeviceNameOf(Handle, EFI_DEVICE_NAME_USE_COMPONENT_NAME | EFI_DEVICE_NAME_USE_DEVICE_PATH, Language));
  DriverKit::Print(Token, HandleNumber(Handle), name ? name.Get() : u"<Unknown>");
}

// Expects at least one non-empty set, which ShowDetail checks. Each relation prints its heading in
// either case: with empty text when lines follow, with "<None>" when the set is empty.
VOID ShowControllerPart(EFI_HANDLE Handle, const CHAR8 *Language, const HandleSet &Drivers, const HandleSet &Parents,
                        const HandleSet &Children, BOOLEAN Configurable, BOOLEAN Diagnosable) {
  PoolPtr<CHAR16> name(
      DeviceNameOf(Handle, EFI_DEVICE_NAME_USE_COMPONENT_NAME | EFI_DEVICE_NAME_USE_DEVICE_PATH, Language));
  DriverKit::Print(DrvToken::DhControllerName, name ? name.Get() : u"<Unknown>");
  PoolPtr<CHAR16> path(HandlePathText(Handle, FALSE));
  // Having no parent outranks having children: no parent and three children is ROOT, one parent
  // and three children is BUS, one parent alone is DEVICE.
  const CHAR16 *type = Parents.Count == 0 ? u"ROOT" : Children.Count > 0 ? u"BUS" : u"DEVICE";
  DriverKit::Print(DrvToken::DhControllerPart, path ? path.Get() : u"<None>", type, YesNo(Configurable),
                   YesNo(Diagnosable));
  if (Drivers.Count > 0) {
    DriverKit::Print(DrvToken::DhManagedBy, u"");
    for (UINTN i = 0; i < Drivers.Count; ++i) {
      PoolPtr<CHAR16> driver(DriverLabel(Drivers[i], Language));
      DriverKit::Print(DrvToken::DhManagingDriver, HandleNumber(Drivers[i]), driver ? driver.Get() : u"<Unknown>");
    }
  } else {
    DriverKit::Print(DrvToken::DhManagedBy, u"<None>");
  }
  if (Parents.Count > 0) {
    DriverKit::Print(DrvToken::DhParents, u"");
    for (UINTN i = 0; i < Parents.Count; ++i) PrintDeviceLine(DrvToken::DhParent, Parents[i], Language);
  } else {
    DriverKit::Print(DrvToken::DhParents, u"<None>");
  }
  if (Children.Count > 0) {
    DriverKit::Print(DrvToken::DhChildren, u"");
    for (UINTN i = 0; i < Children.Count; ++i) PrintDeviceLine(DrvToken::DhChild, Children[i], Language);
  } else {
    DriverKit::Print(DrvToken::DhChildren, u"<None>");
  }
}

// Goes over the controllers twice: the type line comes before the list and depends on the total of
// created children, so they are counted first and fetched again for printing.
VOID ShowDriverPart(EFI_HANDLE Handle, const CHAR8 *Language, BOOLEAN Configurable, BOOLEAN Diagnosable) {
  HandleSet controllers;
  ControllersManagedBy(Handle, controllers);
  UINTN children = 0;
  for (UINTN i = 0; i < controllers.Count; ++i) {
    HandleSet created;
    ChildrenCreatedBy(Handle, controllers[i], created);
    children += created.Count;
  }
  PoolPtr<CHAR16> name(ComponentDriverName(Handle, Language));
  DriverKit::Print(DrvToken::DhDriverName, HandleNumber(Handle), name ? name.Get() : u"<Unknown>");
  PoolPtr<CHAR16> image(ImageFilePathText(Handle));
  DriverKit::Print(DrvToken::DhDriverImage, image ? image.Get() : u"<Unknown>");
  // Left null if the protocol cannot be fetched; the version is then printed as 0.
  EFI_DRIVER_BINDING_PROTOCOL *binding = nullptr;
  gBS->HandleProtocol(Handle, const_cast<EFI_GUID *>(&gEfiDriverBindingProtocolGuid),
                      reinterpret_cast<VOID **>(&binding));
  // Two controllers with 0 and 3 created children total 3, which makes a Bus driver. With no
  // children at all it is a Device driver, and without controllers the type cannot be told.
  const CHAR16 *type = children != 0 ? u"Bus" : controllers.Count > 0 ? u"Device" : u"<Unknown>";
  DriverKit::Print(DrvToken::DhDriverPart, binding != nullptr ? binding->Version : 0u, type, YesNo(Configurable),
                   YesNo(Diagnosable));
  if (controllers.Count == 0) {
    DriverKit::Print(DrvToken::DhManaging, u"None");
    return;
  }
  DriverKit::Print(DrvToken::DhManaging, u"");
  for (UINTN i = 0; i < controllers.Count; ++i) {
    PrintDeviceLine(DrvToken::DhManagedController, controllers[i], Language);
    HandleSet created;
    ChildrenCreatedBy(Handle, controllers[i], created);
    for (UINTN c = 0; c < created.Count; ++c) PrintDeviceLine(DrvToken::DhDriverChild, created[c], Language);
  }
}

// The two parts are tested independently, as one handle may be both a managed controller and a
// driver. Both get the same two flags, taken from protocols on this handle itself.
VOID ShowDetail(EFI_HANDLE Handle, const CHAR8 *Language) {
  HandleSet drivers, parents, children;
  ManagingDriversOf(Handle, drivers);
  ParentsOf(Handle, parents);
  ChildrenOf(Handle, children);
  BOOLEAN configurable = HasEither(Handle, gEfiDriverConfigurationProtocolGuid, gEfiDriverConfiguration2ProtocolGuid);
  BOOLEAN diagnosable = HasEither(Handle, gEfiDriverDiagnosticsProtocolGuid, gEfiDriverDiagnostics2ProtocolGuid);
  if (drivers.Count > 0 || parents.Count > 0 || children.Count > 0)
    ShowControllerPart(Handle, Language, drivers, parents, children, configurable, diagnosable);
  if (HandleHasProtocol(Handle, gEfiDriverBindingProtocolGuid))
    ShowDriverPart(Handle, Language, configurable, diagnosable);
}

VOID ShowHandleInfo(EFI_HANDLE Handle, const DhView &View, BOOLEAN InList) {
  UINT32 number = HandleNumber(Handle);
  if (View.Sfo) {
    // Addresses and dumps are left out, so the field holds nothing but names or GUIDs, each
    // followed by a semicolon.
    PoolPtr<CHAR16> list(BuildProtocolListText(Handle, View.Language, u";", FALSE, FALSE));
    DriverKit::Print(DrvToken::DhSfo, InList ? u"HandlesInfo" : u"HandleInfo", u"DriverName", u"ControllerName", number,
                     u"DevPath", list ? list.Get() : u"");
    return;
  }
  if (InList) {
    PoolPtr<CHAR16> list(BuildProtocolListText(Handle, View.Language, u" ", View.Verbose, TRUE));
    DriverKit::Print(DrvToken::DhListLine, number, list ? list.Get() : u"");
  } else {
    // Only here does Verbose put each protocol on its own line; a list row keeps blanks between
    // them.
    PoolPtr<CHAR16> list(
        BuildProtocolListText(Handle, View.Language, View.Verbose ? u"\r\n" : u" ", View.Verbose, TRUE));
    if (View.Verbose)
      DriverKit::Print(DrvToken::DhOneVerbose, number, reinterpret_cast<UINT64>(Handle), list ? list.Get() : u"");
    else
      DriverKit::Print(DrvToken::DhOneLine, number, list ? list.Get() : u"");
  }
  if (View.Detail) ShowDetail(Handle, View.Language);
}

// A null Guid stands for every handle. The heading is left out of SFO output, and a missing handle
// list counts as nothing to show rather than an error.
SHELL_STATUS DumpHandlesByProtocol(const EFI_GUID *Guid, const DhView &View) {
  if (!View.Sfo) {
    if (Guid == nullptr) {
      DriverKit::Print(DrvToken::DhAll);
    } else {
      PoolPtr<CHAR16> name(LookupProtocolName(Guid, nullptr));
      if (name)
        DriverKit::Print(DrvToken::DhByName, name.Get());
      else
        DriverKit::Print(DrvToken::DhByGuid, Guid);
    }
  }
  PoolPtr<EFI_HANDLE> handles(CollectHandlesForGuid(Guid));
  if (!handles) return SHELL_SUCCESS;
  for (EFI_HANDLE *walk = handles.Get(); *walk != nullptr; ++walk) {
    ShowHandleInfo(*walk, View, TRUE);
    // Asked after each handle, so a break never cuts a handle's output in two.
    if (ClientBreakRequested()) return SHELL_ABORTED;
  }
  return SHELL_SUCCESS;
}

// "dh decode": one protocol named by GUID text or name, or every known one.
SHELL_STATUS Decode(const CHAR16 *Protocol, BOOLEAN HasProtocolFlag, const CHAR8 *Language) {
  // The flag is tested apart from its value, because a null Protocol alone cannot tell "-p"
  // without a value from no "-p" at all, which lists everything.
  if (HasProtocolFlag) {
    if (Protocol == nullptr) {
      DriverKit::Print(DrvToken::MissingArgument, u"dh", u"-p");
      return SHELL_INVALID_PARAMETER;
    }
    EFI_GUID guid{};
    // GUID text is tried first, and only what does not parse is looked up as a name. An unknown
    // protocol is reported in the output, while the status stays success.
    if (GuidFromText(Protocol, &guid)) {
      PoolPtr<CHAR16> name(LookupProtocolName(&guid, Language));
      if (name)
        DriverKit::Print(DrvToken::GuidNameLine, name.Get(), &guid);
      else
        DriverKit::Print(DrvToken::UnknownProtocolGuid, &guid);
      return SHELL_SUCCESS;
    }
    const EFI_GUID *found = nullptr;
    if (EFI_ERROR(LookupGuidByName(Protocol, Language, &found)))
      DriverKit::Print(DrvToken::UnknownProtocolName, Protocol);
    else
      DriverKit::Print(DrvToken::GuidNameLine, Protocol, found);
    return SHELL_SUCCESS;
  }
  UINTN count = 0;
  // A call without a buffer asks for the number of entries, so "too small" is the expected answer;
  // anything else means there is nothing to list. With count at 3, the array below gets room for
  // three pointers.
  if (ListKnownProtocolGuids(nullptr, &count) != EFI_BUFFER_TOO_SMALL) return SHELL_SUCCESS;
  PoolPtr<const EFI_GUID *> guids(static_cast<const EFI_GUID **>(AllocateZeroPool(count * sizeof(EFI_GUID *))));
  if (!guids) return SHELL_OUT_OF_RESOURCES;
  if (EFI_ERROR(ListKnownProtocolGuids(guids.Get(), &count))) return SHELL_SUCCESS;
  for (UINTN i = 0; i < count; ++i) {
    PoolPtr<CHAR16> name(LookupProtocolName(guids[i], Language));
    if (name)
      DriverKit::Print(DrvToken::GuidNameLine, name.Get(), guids[i]);
    else
      DriverKit::Print(DrvToken::UnknownProtocolGuid, guids[i]);
    if (ClientBreakRequested()) return SHELL_ABORTED;
  }
  return SHELL_SUCCESS;
}

}  // namespace

// The order of checks matters: no positional argument means a list, then comes the word "decode",
// and only what is left is read as a handle number.
SHELL_STATUS EFIAPI DhCommandMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!DriverKit::Start({u"dh", DhFlags}, args, &status)) return status;
  if (args.Count() > 1) {
    DriverKit::Print(DrvToken::TooManyArguments, u"dh");
    return SHELL_INVALID_PARAMETER;
  }
  if (LanguageFlagLacksValue(args, u"dh")) return SHELL_INVALID_PARAMETER;
  PoolPtr<CHAR8> language(LanguageFromText(args.Value(u"-l") != nullptr ? args.Value(u"-l") : u"en-us"));
  // Filled by position, so the order must match DhView's fields; three of them are BOOLEAN, and a
  // swap would compile unnoticed.
  DhView view{args.Has(u"-v") || args.Has(u"-verbose"), args.Has(u"-sfo"), args.Has(u"-d"), language.Get()};
  BOOLEAN hasProtocol = args.Has(u"-p");
  const CHAR16 *protocol = args.Value(u"-p");
  const CHAR16 *first = args.At(1);

  if (first == nullptr) {
    const EFI_GUID *guid = nullptr;
    // Declared outside the block below because guid may point to it when the list is printed.
    EFI_GUID typed{};
    if (hasProtocol) {
      if (protocol == nullptr) {
        DriverKit::Print(DrvToken::MissingArgument, u"dh", u"-p");
        return SHELL_INVALID_PARAMETER;
      }
      if (GuidFromText(protocol, &typed)) {
        guid = &typed;
      } else if (EFI_ERROR(LookupGuidByName(protocol, language.Get(), &guid))) {
        DriverKit::Print(DrvToken::UnknownProtocolName, protocol);
        return SHELL_NOT_FOUND;
      }
    }
    // Without "-p", guid is still null and every handle is listed.
    return DumpHandlesByProtocol(guid, view);
  }
  // The comparison takes the addresses of text pointers, so the word needs a variable of its own.
  const CHAR16 *decode = u"decode";
  if (CompareTextCaseless(&first, &decode) == 0) return Decode(protocol, hasProtocol, language.Get());
  // Comes after the decode test, as decode accepts "-p". With a handle number the flag has no
  // role, since it selects handles by protocol.
  if (hasProtocol) {
    DriverKit::Print(DrvToken::TooManyArguments, u"dh");
    return SHELL_INVALID_PARAMETER;
  }
  EFI_HANDLE handle = HandleFromText(first);
  if (handle == nullptr) {
    DriverKit::Print(DrvToken::HandleNotFound, u"dh", first);
    return SHELL_INVALID_PARAMETER;
  }
  ShowHandleInfo(handle, view, FALSE);
  return SHELL_SUCCESS;
}
