// drvcfg's Driver Configuration form and the actions drivers ask for afterwards.
#include "driver_configuration.h"

#include "base/ascii.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "driver_command.h"
#include "efi/protocol/driver_configuration2.h"
#include "efi/protocol/simple_text_output.h"
#include "handle_relations_view.h"
#include "shell/client_library.h"
#include "shell/handle_info.h"
#include "support/hii.h"

namespace {

// Either version of the protocol: both have the same members.
struct Configuration {
  // V2 decides every call below, so it must be null whenever V1 is the one in use.
  EFI_DRIVER_CONFIGURATION2_PROTOCOL *V2;
  EFI_DRIVER_CONFIGURATION_PROTOCOL *V1;

  // All the forwarding methods need at least one pointer to be set, so call them only after
  // OpenConfiguration has returned TRUE.
  EFI_STATUS SetOptions(EFI_HANDLE Controller, EFI_HANDLE Child, const CHAR8 *Language,
                        EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED *Action) const {
    return V2 != nullptr ? V2->SetOptions(V2, Controller, Child, Language, Action)
                         : V1->SetOptions(V1, Controller, Child, Language, Action);
  }
  EFI_STATUS OptionsValid(EFI_HANDLE Controller, EFI_HANDLE Child) const {
    return V2 != nullptr ? V2->OptionsValid(V2, Controller, Child) : V1->OptionsValid(V1, Controller, Child);
  }
  EFI_STATUS ForceDefaults(EFI_HANDLE Controller, EFI_HANDLE Child, UINT32 Type,
                           EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED *Action) const {
    return V2 != nullptr ? V2->ForceDefaults(V2, Controller, Child, Type, Action)
                         : V1->ForceDefaults(V1, Controller, Child, Type, Action);
  }
  const CHAR8 *Languages() const { return V2 != nullptr ? V2->SupportedLanguages : V1->SupportedLanguages; }
};

// Tries version 2 first and falls back to version 1. On TRUE exactly one pointer is set, and on
// FALSE both are null. GET_PROTOCOL opens need no matching close, so the caller has nothing to
// release.
BOOLEAN OpenConfiguration(EFI_HANDLE Driver, Configuration &Config) {
  Config = {};
  if (!EFI_ERROR(gBS->OpenProtocol(Driver, const_cast<EFI_GUID *>(&gEfiDriverConfiguration2ProtocolGuid),
                                   reinterpret_cast<VOID **>(&Config.V2), gImageHandle, nullptr,
                                   EFI_OPEN_PROTOCOL_GET_PROTOCOL)) &&
      Config.V2 != nullptr)
    return TRUE;
  // Clears whatever the failed open may have left, because a non-null V2 would send later calls to
  // the wrong protocol.
  Config.V2 = nullptr;
  if (!EFI_ERROR(gBS->OpenProtocol(Driver, const_cast<EFI_GUID *>(&gEfiDriverConfigurationProtocolGuid),
                                   reinterpret_cast<VOID **>(&Config.V1), gImageHandle, nullptr,
                                   EFI_OPEN_PROTOCOL_GET_PROTOCOL)) &&
      Config.V1 != nullptr)
    return TRUE;
  Config.V1 = nullptr;
  return FALSE;
}

// The first entry of a supported-languages text, as a candidate of its own.
CHAR8 *FirstLanguage(const CHAR8 *Supported, BOOLEAN Iso639) {
  // Version 1 lists pack three-letter codes without separators, so "engfra" gives "eng"; version 2
  // lists are split by semicolons, so "en-US;fr" gives "en-US". The result is a new pool string
  // that the caller frees, or null for a null or empty list or when allocation fails.
  if (Supported == nullptr) return nullptr;
  UINTN length = 0;
  if (Iso639)
    length = AsciiStrnLen(Supported, 3);
  else
    while (Supported[length] != 0 && Supported[length] != ';') ++length;
  if (length == 0) return nullptr;
  // The extra zeroed byte is the terminator, as CopyMem copies only the letters.
  auto *first = static_cast<CHAR8 *>(AllocateZeroPool(length + 1));
  if (first != nullptr) CopyMem(first, Supported, length);
  return first;
}

VOID WaitForEnter() {
  VOID *answer = nullptr;
  // Only the pause matters, so the answer is freed unread.
  AskUser(AskEnterKey, nullptr, &answer);
  FreePool(answer);
}

// Used around SetOptions calls, which can draw on the same console.
VOID ClearConsole() { gST->ConOut->ClearScreen(gST->ConOut); }

}  // namespace

// Carries out what a driver asked for after its options changed.
EFI_STATUS HandleActionRequired(EFI_HANDLE Driver, EFI_HANDLE Controller, EFI_HANDLE Child, UINT32 Action) {
  // Each action other than none announces itself and waits for Enter before it touches anything.
  // Child may be null, which widens the action from one child to the whole controller. The callers
  // in this file ignore the returned status.
  switch (Action) {
    case EfiDriverConfigurationActionNone:
      DriverKit::Print(DrvToken::CfgNone);
      return EFI_SUCCESS;
    case EfiDriverConfigurationActionStopController:
      DriverKit::Print(DrvToken::CfgStop);
      DriverKit::Print(DrvToken::CfgPressEnter, u"stop controller");
      WaitForEnter();
      // With a null Child the driver is detached from the controller and all its children go; with
      // a child given, only that child is asked to be destroyed.
      gBS->DisconnectController(Controller, Driver, Child);
      DriverKit::Print(DrvToken::CfgController, u"stopped");
      return EFI_SUCCESS;
    case EfiDriverConfigurationActionRestartController: {
      DriverKit::Print(DrvToken::CfgRestart, u"controller");
      DriverKit::Print(DrvToken::CfgPressEnter, u"restart controller");
      WaitForEnter();
      gBS->DisconnectController(Controller, Driver, Child);
      // ConnectController takes a null-terminated list of driver image handles to try first, hence
      // the second, null element. The TRUE below makes the connection recursive, so devices under
      // the controller are connected again too.
      EFI_HANDLE drivers[2] = {Driver, nullptr};
      gBS->ConnectController(Controller, drivers, nullptr, TRUE);
      DriverKit::Print(DrvToken::CfgController, u"restarted");
      return EFI_SUCCESS;
    }
    case EfiDriverConfigurationActionRestartPlatform:
      DriverKit::Print(DrvToken::CfgRestart, u"platform");
      DriverKit::Print(DrvToken::CfgPressEnter, u"restart platform");
      WaitForEnter();
      // A successful reset does not come back, so nothing after this call can be relied on to run.
      gRT->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr);
      return EFI_SUCCESS;
    default:
      return EFI_INVALID_PARAMETER;
  }
}

namespace {

// Carries what stays the same while one driver's controllers and children are visited. The
// references and the language are borrowed, so the run must not outlive the loop pass that built
// it. Status starts as success and is only ever overwritten by a failure, so one bad controller is
// remembered after later ones succeed.
struct DriverRun {
  const ConfigurationRequest &Request;
  BOOLEAN SetMode;
  EFI_HANDLE Driver;
  const Configuration &Config;
  const CHAR8 *Language;
  SHELL_STATUS Status;
};

// One controller (or child) of a driver: the line, then what was asked.
VOID ConfigureOne(DriverRun &Run, EFI_HANDLE Controller, EFI_HANDLE Child) {
  const ConfigurationRequest &request = Run.Request;
  // Kept as a lambda because set mode prints the line a second time after clearing the screen.
  auto line = [&]() {
    if (Child != nullptr)
      DriverKit::Print(DrvToken::CfgChildLine, HandleNumber(Run.Driver), HandleNumber(Controller), HandleNumber(Child),
                       Run.Config.Languages());
    else
      DriverKit::Print(DrvToken::CfgControllerLine, HandleNumber(Run.Driver), HandleNumber(Controller),
                       Run.Config.Languages());
  };
  line();
  EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED action = EfiDriverConfigurationActionNone;
  // The order of the tests sets the precedence: forcing defaults, then validating, then setting,
  // and plain listing when none applies. A failed call records a device error and returns before
  // any action is carried out, so the action value is used only after a success.
  if (request.ForceDefaults) {
    EFI_STATUS status = Run.Config.ForceDefaults(Controller, Child, request.DefaultType, &action);
    if (EFI_ERROR(status)) {
      DriverKit::Print(DrvToken::CfgForceFailed, status);
      Run.Status = SHELL_DEVICE_ERROR;
      return;
    }
    DriverKit::Print(DrvToken::CfgDefaultsForced);
    HandleActionRequired(Run.Driver, Controller, Child, action);
  } else if (request.Validate) {
    EFI_STATUS status = Run.Config.OptionsValid(Controller, Child);
    if (EFI_ERROR(status)) {
      DriverKit::Print(DrvToken::CfgOptionsNotValid, status);
      Run.Status = SHELL_DEVICE_ERROR;
      return;
    }
    DriverKit::Print(DrvToken::CfgOptionsValid);
  } else if (Run.SetMode) {
    ClearConsole();
    EFI_STATUS status = Run.Config.SetOptions(Controller, Child, Run.Language, &action);
    // Removes what the driver drew. The heading line went with the first clear, so it is printed
    // again before the result.
    ClearConsole();
    line();
    if (EFI_ERROR(status)) {
      DriverKit::Print(DrvToken::CfgOptionsNotSet, status);
      Run.Status = SHELL_DEVICE_ERROR;
      return;
    }
    DriverKit::Print(DrvToken::CfgOptionsSet);
    HandleActionRequired(Run.Driver, Controller, Child, action);
  } else {
    // Plain listing has no result to report, so only the line break is written.
    PrintFormatAt(AtCursor, AtCursor, u"\r\n");
  }
}

}  // namespace

SHELL_STATUS ConfigureThroughDriverConfiguration(const ConfigurationRequest &Request) {
  // "-s" together with "-c" and no given child falls back to a listing, since there is no single
  // target to set. With a child given, "-s" stays in force even when "-c" is present.
  BOOLEAN setMode = Request.Set && !(Request.AllChildren && Request.Child == nullptr);
  if (Request.ForceDefaults)
    DriverKit::Print(DrvToken::CfgForceHeading, Request.DefaultType);
  else if (Request.Validate)
    DriverKit::Print(DrvToken::CfgValidateHeading);
  else if (setMode)
    DriverKit::Print(DrvToken::CfgSetHeading);

  HandleSet drivers;
  // A given driver becomes a set of one, so the loop below serves both cases.
  if (Request.Driver != nullptr) {
    if (!drivers.HoldOnly(Request.Driver)) return SHELL_OUT_OF_RESOURCES;
  } else {
    const EFI_GUID *const guids[] = {&gEfiDriverConfiguration2ProtocolGuid, &gEfiDriverConfigurationProtocolGuid,
                                     nullptr};
    // The collected array ends with a null handle, so it is walked to fill in Count, which the
    // set's users rely on.
    drivers.Handles = CollectHandlesForGuids(guids);
    while (drivers.Handles != nullptr && drivers.Handles[drivers.Count] != nullptr) ++drivers.Count;
    if (drivers.Count == 0) return SHELL_NOT_FOUND;
  }

  // Starts as success and is changed only by failures. One driver's failure does not stop the
  // others, and the last failure is the one returned: an unsupported driver followed by a working
  // one still gives SHELL_UNSUPPORTED.
  SHELL_STATUS result = SHELL_SUCCESS;
  for (UINTN d = 0; d < drivers.Count; ++d) {
    EFI_HANDLE driver = drivers[d];
    Configuration config;
    if (!OpenConfiguration(driver, config)) {
      result = SHELL_UNSUPPORTED;
      continue;
    }
    // The version in use decides the format of the language list, and so how it is split and
    // matched.
    BOOLEAN iso639 = config.V2 == nullptr;
    // Offered after the typed language as the second candidate. Both strings sit in guards, so
    // each continue below frees them.
    PoolPtr<CHAR8> first(FirstLanguage(config.Languages(), iso639));
    // The driver is never handed a missing language.
    PoolPtr<CHAR8> language(MatchSupportedLanguage(config.Languages(), iso639,
                                                   Request.Language != nullptr ? Request.Language : "",
                                                   first ? first.Get() : "", nullptr));
    if (!language) {
      DriverKit::Print(DrvToken::MissingArgument, u"drvcfg", u"-l");
      result = SHELL_INVALID_PARAMETER;
      continue;
    }
    DriverRun run{Request, setMode, driver, config, language.Get(), SHELL_SUCCESS};
    HandleSet controllers;
    ControllersManagedBy(driver, controllers);

    // Setting options with no controller named addresses the driver as a whole: one SetOptions
    // call with null controller and child. The continue at the end of this block keeps the
    // per-controller loop from asking again for each device.
    if (setMode && Request.Controller == nullptr) {
      ClearConsole();
      EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED action = EfiDriverConfigurationActionNone;
      EFI_STATUS status = config.SetOptions(nullptr, nullptr, language.Get(), &action);
      ClearConsole();
      DriverKit::Print(DrvToken::CfgDriverLine, HandleNumber(driver), config.Languages());
      if (EFI_ERROR(status)) {
        DriverKit::Print(DrvToken::CfgOptionsNotSet, status);
        result = SHELL_DEVICE_ERROR;
        continue;
      }
      DriverKit::Print(DrvToken::CfgOptionsSet);
      // The single answer applies to every controller the driver was managing before the call, so
      // the action runs once for each, with its own prompt.
      for (UINTN c = 0; c < controllers.Count; ++c) HandleActionRequired(driver, controllers[c], nullptr, action);
      // A driver that manages nothing still gets its action handled once, so that a platform
      // restart, which needs no controller, is not lost.
      if (controllers.Count == 0) HandleActionRequired(driver, nullptr, nullptr, action);
      continue;
    }

    HandleSet given;
    // Points at the managed controllers by default, or at a set of one when the user named a
    // controller. Both sets outlive the loop that reads them.
    const HandleSet *targets = &controllers;
    if (Request.Controller != nullptr) {
      if (!given.HoldOnly(Request.Controller)) return SHELL_OUT_OF_RESOURCES;
      targets = &given;
    }
    for (UINTN c = 0; c < targets->Count; ++c) {
      EFI_HANDLE controller = (*targets)[c];
      // A named child is handled alone, without its controller. With "-c" and no named child, the
      // controller comes first and then each child: a controller with two children gives three
      // ConfigureOne calls.
      if (Request.Child == nullptr) ConfigureOne(run, controller, nullptr);
      if (Request.AllChildren || Request.Child != nullptr) {
        HandleSet children;
        if (Request.Child != nullptr) {
          if (!children.HoldOnly(Request.Child)) return SHELL_OUT_OF_RESOURCES;
        } else {
          ChildrenCreatedBy(driver, controller, children);
        }
        for (UINTN k = 0; k < children.Count; ++k) ConfigureOne(run, controller, children[k]);
      }
      // Checked once per controller, after its children, so a break never cuts a controller's
      // group short.
      if (ClientBreakRequested()) return SHELL_ABORTED;
    }
    // Copied only on failure, so a clean driver does not erase an earlier driver's error.
    if (run.Status != SHELL_SUCCESS) result = run.Status;
  }
  return result;
}
