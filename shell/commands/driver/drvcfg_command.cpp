// drvcfg: the HII form (handles with HII Config Access, package lists exported to and
// imported from files) and the Driver Configuration form.
#include "base/guards.h"
#include "base/pool.h"
#include "driver_command.h"
#include "driver_configuration.h"
#include "efi/protocol/file.h"
#include "efi/protocol/hii_config_access.h"
#include "shell/client_files.h"
#include "shell/client_library.h"
#include "shell/command_registration.h"
#include "shell/handle_info.h"
#include "shell/number_text.h"

namespace {

// Parses the drvcfg command line, settles which of two forms the user meant, and passes the
// request on. The HII flags are tried first without messages; if they do not fit, the line is
// parsed again with the Driver Configuration flags. The checked values are gathered into one
// ConfigurationRequest. It then goes to the package-list import or export, to the listing, or to
// the Driver Configuration protocols, depending on the flags and on whether the named handle
// offers HII Config Access.
const ArgSpec HiiFormFlags[] = {{u"-s", ArgSwitch}, {u"-l", ArgValue}, {u"-f", ArgValue},
                                {u"-o", ArgValue},  {u"-i", ArgValue}, {nullptr, ArgTableEnd}};
// "-c" and "-v" exist only in this table, so using either makes the HII parse fail and selects
// this form.
const ArgSpec ConfigurationFormFlags[] = {{u"-c", ArgSwitch}, {u"-s", ArgSwitch}, {u"-v", ArgSwitch},
                                          {u"-l", ArgValue},  {u"-f", ArgValue},  {nullptr, ArgTableEnd}};

// Whether a file of exactly that name opens (no wildcards: the name is the user's).
BOOLEAN FileExists(const CHAR16 *Name) {
  // Opened for reading only, so the test never creates the file; the handle is closed at once.
  SHELL_FILE_HANDLE file = nullptr;
  if (EFI_ERROR(ClientOpenByName(Name, &file, EFI_FILE_MODE_READ, 0))) return FALSE;
  ClientCloseFile(&file);
  return TRUE;
}

BOOLEAN Conflict(const CommandArgs &Args, const CHAR16 *First, const CHAR16 *Second) {
  // A conflict needs both flags. The message is printed here, so the caller only returns its
  // error.
  if (!Args.Has(First) || !Args.Has(Second)) return FALSE;
  DriverKit::Print(DrvToken::FlagsConflict, u"drvcfg", First, Second);
  return TRUE;
}

// The HII form's listing: every handle with HII Config Access (or the one given), then
// the Driver Configuration form's list.
SHELL_STATUS ListConfigurable(const ConfigurationRequest &Request) {
  // For a named driver the caller has already confirmed HII Config Access, so one line is the
  // whole answer.
  if (Request.Driver != nullptr) {
    DriverKit::Print(DrvToken::CfgHiiAccess, HandleNumber(Request.Driver));
    return SHELL_SUCCESS;
  }
  BOOLEAN listed = FALSE;
  PoolPtr<EFI_HANDLE> handles(CollectHandlesForGuid(&gEfiHiiConfigAccessProtocolGuid));
  for (EFI_HANDLE *walk = handles.Get(); walk != nullptr && *walk != nullptr; ++walk) {
    DriverKit::Print(DrvToken::CfgHiiAccess, HandleNumber(*walk));
    listed = TRUE;
    if (ClientBreakRequested()) return SHELL_ABORTED;
  }
  SHELL_STATUS status = ConfigureThroughDriverConfiguration(Request);
  if (status == SHELL_ABORTED) return status;
  // The second listing may find nothing and still not matter: the message appears only if neither
  // listing had anything to show. Apart from a break, the result is success.
  if (status != SHELL_SUCCESS && !listed) DriverKit::Print(DrvToken::NoConfigurable);
  return SHELL_SUCCESS;
}

}  // namespace

SHELL_STATUS EFIAPI DrvcfgCommandMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  // The HII form first, silently; its flags are a different set.
  BOOLEAN hiiForm = FALSE;
  // Remembers that a file flag was seen even when the HII form is turned down for having too many
  // handles.
  BOOLEAN hiiFile = FALSE;
  if (!EFI_ERROR(RebindClientLibrary()) && !EFI_ERROR(InitCommandSupport())) {
    CHAR16 *problem = nullptr;
    // The last argument keeps the parser quiet, because a failure here only means the other form
    // should be tried. The problem text is therefore freed unread.
    EFI_STATUS parsed = ParseCommandArgs(HiiFormFlags, args.Receive(), &problem, FALSE);
    FreePool(problem);
    // At most one handle fits this form: "drvcfg 1A -s" stays here, while "drvcfg 1A 2B -s" goes
    // to the other one.
    hiiForm = !EFI_ERROR(parsed) && args.Count() <= 1;
    hiiFile = !EFI_ERROR(parsed) && (args.Has(u"-i") || args.Has(u"-o"));
  }
  if (!hiiForm) {
    // File transfer has no meaning with a controller or child, so the line is refused and not
    // parsed again.
    if (hiiFile) {
      DriverKit::Print(DrvToken::InvalidArgument, u"drvcfg", args.Has(u"-i") ? u"-i" : u"-o");
      return SHELL_INVALID_PARAMETER;
    }
    if (!DriverKit::Start({u"drvcfg", ConfigurationFormFlags}, args, &status)) return status;
  }

  // Also protects the three-element array filled below.
  if (args.Count() > 3) {
    DriverKit::Print(DrvToken::TooManyArguments, u"drvcfg");
    return SHELL_INVALID_PARAMETER;
  }
  if (LanguageFlagLacksValue(args, u"drvcfg")) return SHELL_INVALID_PARAMETER;
  // Both point into args and stay null in the other form, whose flag table has neither flag.
  const CHAR16 *input = hiiForm ? args.Value(u"-i") : nullptr;
  const CHAR16 *output = hiiForm ? args.Value(u"-o") : nullptr;
  if (hiiForm) {
    if (args.Has(u"-i") && input == nullptr) {
      DriverKit::Print(DrvToken::MissingArgument, u"drvcfg", u"-i");
      return SHELL_INVALID_PARAMETER;
    }
    if (args.Has(u"-o") && output == nullptr) {
      DriverKit::Print(DrvToken::MissingArgument, u"drvcfg", u"-o");
      return SHELL_INVALID_PARAMETER;
    }
    if (input != nullptr && output != nullptr) {
      // Both given: one file cannot be both there and not there.
      DriverKit::Print(FileExists(output) ? DrvToken::FileExists : DrvToken::FileNotFound, u"drvcfg", output);
      return SHELL_INVALID_PARAMETER;
    }
    if (input != nullptr && !FileExists(input)) {
      DriverKit::Print(DrvToken::FileNotFound, u"drvcfg", input);
      return SHELL_INVALID_PARAMETER;
    }
    // An export never overwrites: the output file must not exist yet, while an import needs its
    // file to be there.
    if (output != nullptr && FileExists(output)) {
      DriverKit::Print(DrvToken::FileExists, u"drvcfg", output);
      return SHELL_INVALID_PARAMETER;
    }
  }
  ConfigurationRequest request{};
  PoolPtr<CHAR8> language(LanguageFromText(args.Value(u"-l")));
  request.Language = language.Get();
  if (args.Has(u"-f")) {
    const CHAR16 *type = args.Value(u"-f");
    if (type == nullptr) {
      DriverKit::Print(DrvToken::MissingArgument, u"drvcfg", u"-f");
      return SHELL_INVALID_PARAMETER;
    }
    UINT64 value = 0;
    if (EFI_ERROR(TextToUint64(type, &value, FALSE, FALSE))) {
      DriverKit::Print(DrvToken::BadValue, u"drvcfg", type, u"-f");
      return SHELL_INVALID_PARAMETER;
    }
    request.ForceDefaults = TRUE;
    request.DefaultType = static_cast<UINT32>(value);
  }
  // Positions map in order to driver, controller and child. Parameter 0 is not a handle, hence
  // At(i + 1). The first text that gives no handle ends the command.
  EFI_HANDLE *handles[3] = {&request.Driver, &request.Controller, &request.Child};
  for (UINTN i = 0; i < args.Count(); ++i) {
    *handles[i] = HandleFromText(args.At(i + 1));
    if (*handles[i] == nullptr) {
      DriverKit::Print(DrvToken::HandleNotFound, u"drvcfg", args.At(i + 1));
      return SHELL_INVALID_PARAMETER;
    }
  }
  // Each pair prints its own message, and the || stops at the first conflict found.
  if (Conflict(args, u"-v", u"-f") || Conflict(args, u"-v", u"-s") || Conflict(args, u"-s", u"-f"))
    return SHELL_INVALID_PARAMETER;
  request.AllChildren = args.Has(u"-c");
  request.Validate = args.Has(u"-v");
  request.Set = args.Has(u"-s");

  if (hiiForm) {
    BOOLEAN fileForm = input != nullptr || output != nullptr;
    // A handle without HII Config Access cannot take part in a file transfer, so that is refused;
    // any other request moves on to the Driver Configuration protocols below.
    if (request.Driver != nullptr && !HandleHasProtocol(request.Driver, gEfiHiiConfigAccessProtocolGuid)) {
      if (fileForm) {
        DriverKit::Print(DrvToken::CfgNotSupported, HandleNumber(request.Driver));
        return SHELL_UNSUPPORTED;
      }
      hiiForm = FALSE;
    } else if (request.Set || request.ForceDefaults) {
      if (fileForm) return SHELL_SUCCESS;
      hiiForm = FALSE;
    } else if (!fileForm) {
      // With neither a file nor a change asked for, the HII form is a listing.
      return ListConfigurable(request);
    } else {
      return output != nullptr ? ExportPackageListsToFile(output, request.Driver)
                               : ImportPackageListsFromFile(input, request.Driver);
    }
  }
  status = ConfigureThroughDriverConfiguration(request);
  // Only this status gets a message here, as the other failures have been reported on the way or
  // speak through the status.
  if (status == SHELL_UNSUPPORTED) DriverKit::Print(DrvToken::CfgNotSupported, HandleNumber(request.Driver));
  return status;
}
