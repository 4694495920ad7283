// drvdiag: lists or runs the diagnostics that drivers publish (version 2 preferred).
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "driver_command.h"
#include "efi/protocol/driver_diagnostics2.h"
#include "handle_relations_view.h"
#include "shell/client_library.h"
#include "shell/handle_info.h"
#include "support/hii.h"

namespace {

// Only -l takes a value. -s, -e and -m each pick a diagnostic type, and without one of them the
// command only lists. The null entry ends the table.
const ArgSpec DrvdiagFlags[] = {{u"-c", ArgSwitch}, {u"-s", ArgSwitch}, {u"-e", ArgSwitch},
                                {u"-m", ArgSwitch}, {u"-l", ArgValue},  {nullptr, ArgTableEnd}};

// Shared by every Diagnose call of one command. The first three fields stay as set at the start;
// LastFailure is overwritten by each failing run and decides the exit status.
struct DiagRun {
  BOOLEAN ListOnly;
  EFI_DRIVER_DIAGNOSTIC_TYPE Type;
  // Borrowed from the PoolPtr in DrvdiagCommandMain, which has to outlive the run.
  const CHAR8 *Language;  // as typed, or null
  EFI_STATUS LastFailure;
};

// Version 1 for an ISO 639-2 code; else version 2, falling back to version 1 only when
// no language was asked for.
EFI_STATUS RunOne(DiagRun &Run, EFI_HANDLE Driver, EFI_HANDLE Controller, EFI_HANDLE Child) {
  // The third character tells the forms apart: "eng" has 'g' there and counts as ISO 639-2,
  // "en-US" has '-' and does not. The tests run left to right and stop at the terminator, so a
  // short text is not read past its end.
  BOOLEAN iso639 = Run.Language != nullptr && (Run.Language[0] == 0 || Run.Language[1] == 0 || Run.Language[2] != '-');
  // "en" and "fr" are RFC 4646 codes too.
  if (Run.Language != nullptr && Run.Language[0] != 0 && Run.Language[1] != 0 && Run.Language[2] == 0) iso639 = FALSE;
  EFI_DRIVER_DIAGNOSTICS2_PROTOCOL *diag2 = nullptr;
  EFI_DRIVER_DIAGNOSTICS_PROTOCOL *diag1 = nullptr;
  EFI_STATUS status = EFI_UNSUPPORTED;
  if (!iso639) {
    status =
        gBS->OpenProtocol(Driver, const_cast<EFI_GUID *>(&gEfiDriverDiagnostics2ProtocolGuid),
                          reinterpret_cast<VOID **>(&diag2), gImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
    // The choices below go by the pointers, not by the status, so a failed open has to leave null.
    if (EFI_ERROR(status)) diag2 = nullptr;
  }
  // For "en-US" on a driver without version 2 this branch is skipped, and the status of the
  // version 2 open is what the caller gets.
  if (diag2 == nullptr && (iso639 || Run.Language == nullptr)) {
    status =
        gBS->OpenProtocol(Driver, const_cast<EFI_GUID *>(&gEfiDriverDiagnosticsProtocolGuid),
                          reinterpret_cast<VOID **>(&diag1), gImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
    if (EFI_ERROR(status)) diag1 = nullptr;
  }
  if (diag2 == nullptr && diag1 == nullptr) return status;
  const CHAR8 *supported = diag2 != nullptr ? diag2->SupportedLanguages : diag1->SupportedLanguages;
  PoolPtr<CHAR8> language(
      diag2 != nullptr
          ? ChoosePlatformLanguage(supported, Run.Language)
          : MatchSupportedLanguage(supported, TRUE, Run.Language != nullptr ? Run.Language : "", "eng", nullptr));
  // Version 1 packs its codes as three letters each without separators, so when nothing matched,
  // the first three letters are the first language: "fraspa" gives "fra". The fourth zeroed byte
  // ends the string.
  if (!language && diag2 == nullptr && supported != nullptr && supported[0] != 0 && supported[1] != 0 &&
      supported[2] != 0) {
    language.Reset(static_cast<CHAR8 *>(AllocateZeroPool(4)));
    if (language) CopyMem(language.Get(), supported, 3);
  }
  // A driver is never handed a missing language.
  if (!language) return EFI_UNSUPPORTED;
  EFI_GUID *errorType = nullptr;
  UINTN size = 0;
  // Starts as null so that a driver which returns no text leaves nothing to free.
  CHAR16 *buffer = nullptr;
  status = diag2 != nullptr
               ? diag2->RunDiagnostics(diag2, Controller, Child, Run.Type, language.Get(), &errorType, &size, &buffer)
               : diag1->RunDiagnostics(diag1, Controller, Child, Run.Type, language.Get(), &errorType, &size, &buffer);
  // The driver allocates this text and the caller has to free it; only the status is reported.
  if (buffer != nullptr) gBS->FreePool(buffer);
  return status;
}

// Lists or runs one driver, controller and child combination. A failed diagnostic is only recorded
// in LastFailure, so the caller's loops go on; the sole result that stops them is the user's
// break.
SHELL_STATUS Diagnose(DiagRun &Run, EFI_HANDLE Driver, EFI_HANDLE Controller, EFI_HANDLE Child) {
  // 0 is shown when there is no child.
  UINT32 child = Child != nullptr ? HandleNumber(Child) : 0;
  if (Run.ListOnly) {
    DriverKit::Print(DrvToken::DiagTriple, HandleNumber(Driver), HandleNumber(Controller), child);
  } else {
    EFI_STATUS status = RunOne(Run, Driver, Controller, Child);
    DriverKit::Print(DrvToken::TripleResult, u"DrvDiag", HandleNumber(Driver), HandleNumber(Controller), child, status);
    if (EFI_ERROR(status)) Run.LastFailure = status;
  }
  return ClientBreakRequested() ? SHELL_ABORTED : SHELL_SUCCESS;
}

// A typed handle: null text is "not given"; a text that names no handle is refused, so a
// typo never runs diagnostics on every driver.
BOOLEAN TypedHandle(const CHAR16 *Text, EFI_HANDLE *Handle) {
  *Handle = nullptr;
  if (Text == nullptr) return TRUE;
  *Handle = HandleFromText(Text);
  if (*Handle != nullptr) return TRUE;
  DriverKit::Print(DrvToken::HandleNotFound, u"drvdiag", Text);
  return FALSE;
}

}  // namespace

// Narrows the work in three nested steps: the drivers, the controllers of each driver and, with
// -c, the children under each controller. A handle typed by the user replaces the search at its
// level.
SHELL_STATUS EFIAPI DrvdiagCommandMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!DriverKit::Start({u"drvdiag", DrvdiagFlags}, args, &status)) return status;
  // Counts the type flags: "-s -e" gives 2 and is refused, and 0 selects listing.
  UINTN types = (args.Has(u"-s") ? 1 : 0) + (args.Has(u"-e") ? 1 : 0) + (args.Has(u"-m") ? 1 : 0);
  if (args.Count() > 3 || types > 1) {
    DriverKit::Print(DrvToken::TooManyArguments, u"drvdiag");
    return SHELL_INVALID_PARAMETER;
  }
  if (LanguageFlagLacksValue(args, u"drvdiag")) return SHELL_INVALID_PARAMETER;
  PoolPtr<CHAR8> language(LanguageFromText(args.Value(u"-l")));
  EFI_HANDLE driver = nullptr;
  EFI_HANDLE controller = nullptr;
  EFI_HANDLE child = nullptr;
  // Checked in the order typed, stopping at the first bad handle, so only one message appears.
  if (!TypedHandle(args.At(1), &driver) || !TypedHandle(args.At(2), &controller) || !TypedHandle(args.At(3), &child))
    return SHELL_INVALID_PARAMETER;
  BOOLEAN allChildren = args.Has(u"-c");
  if (child != nullptr && allChildren) return SHELL_INVALID_PARAMETER;

  // Without a type flag the type still becomes Standard, but ListOnly keeps it from being used.
  DiagRun run{types == 0,
              args.Has(u"-e")   ? EfiDriverDiagnosticTypeExtended
              : args.Has(u"-m") ? EfiDriverDiagnosticTypeManufacturing
                                : EfiDriverDiagnosticTypeStandard,
              language.Get(), EFI_SUCCESS};

  HandleSet drivers;
  if (driver != nullptr) {
    if (!drivers.HoldOnly(driver)) return SHELL_OUT_OF_RESOURCES;
  } else {
    // Both versions are searched, so a driver that publishes only version 1 is found too.
    const EFI_GUID *const guids[] = {&gEfiDriverDiagnostics2ProtocolGuid, &gEfiDriverDiagnosticsProtocolGuid, nullptr};
    // The array comes without a count, so the loop below walks to its null entry. A null array
    // leaves Count at 0.
    drivers.Handles = CollectHandlesForGuids(guids);
    while (drivers.Handles != nullptr && drivers.Handles[drivers.Count] != nullptr) ++drivers.Count;
    if (drivers.Count == 0) {
      DriverKit::Print(DrvToken::ProtocolRequired, u"drvdiag", u"gEfiDriverDiagnosticsProtocolGuid",
                       &gEfiDriverDiagnosticsProtocolGuid);
      DriverKit::Print(DrvToken::ProtocolRequired, u"drvdiag", u"gEfiDriverDiagnostics2ProtocolGuid",
                       &gEfiDriverDiagnostics2ProtocolGuid);
      return SHELL_NOT_FOUND;
    }
  }
  if (run.ListOnly) DriverKit::Print(DrvToken::AvailableDiagnostics);

  for (UINTN d = 0; d < drivers.Count; ++d) {
    if (run.ListOnly) DriverKit::Print(DrvToken::DiagDriver, HandleNumber(drivers[d]));
    HandleSet controllers;
    if (controller != nullptr) {
      if (!controllers.HoldOnly(controller)) return SHELL_OUT_OF_RESOURCES;
    } else {
      ControllersManagedBy(drivers[d], controllers);
    }
    if (controllers.Count == 0) {
      if (run.ListOnly) DriverKit::Print(DrvToken::NoControllers);
      continue;
    }
    if (run.ListOnly) PrintFormatAt(AtCursor, AtCursor, u"\r\n");
    for (UINTN c = 0; c < controllers.Count; ++c) {
      SHELL_STATUS step = SHELL_SUCCESS;
      if (allChildren) {
        HandleSet children;
        // With -c, a controller without children under this driver gets no line and no run.
        ChildrenCreatedBy(drivers[d], controllers[c], children);
        for (UINTN k = 0; k < children.Count && step == SHELL_SUCCESS; ++k)
          step = Diagnose(run, drivers[d], controllers[c], children[k]);
      } else {
        step = Diagnose(run, drivers[d], controllers[c], child);
      }
      // Only a break gets here, since Diagnose reports failed diagnostics as success.
      if (step != SHELL_SUCCESS) return step;
    }
  }
  // An earlier failure still decides the status when later runs succeed.
  return DriverModelStatusOf(run.LastFailure);
}
