/*
 * Asks the drivers that publish the Driver Health protocol how they and their controllers are
 * doing, and acts on the answers. RepairAllControllers drives it: it runs RepairPass until a pass
 * finds nothing to do or the pass limit is reached, surveys again, reconnects the controllers that
 * ask for it, and resets at the very end if needed. Both take their rows from
 * GetAllDriverHealthInfo, and the array, with the message lists in it, goes back through
 * FreeDriverHealthInfo. Rows describe the moment of the survey, so each pass and round takes a new
 * one.
 */
#include "driver_health.h"

#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "efi/global_variable.h"
#include "efi/protocol/component_name.h"
#include "efi/protocol/component_name2.h"
#include "efi/protocol/form_browser2.h"
#include "forms/form_sets.h"
#include "support/device_path.h"
#include "support/device_path_text.h"
#include "support/hii.h"
#include "support/print.h"
#include "support/variable.h"

namespace {

constexpr EFI_GUID kDriverHealthFormSetGuid =
    EFI_GUID_INIT(0x4296d9f4, 0xf6fc, 0x4dde, 0x86, 0x85, 0x8c, 0xe2, 0xd7, 0x9d, 0x90, 0xf0);
constexpr UINTN kMaxMessages = 256;

// A growing pool array without a destructor: GetAllDriverHealthInfo hands Records to its caller,
// who owns it from then on.
struct RecordList {
  DriverHealthRecord *Records = nullptr;
  UINTN Count = 0, Capacity = 0;
};

bool Append(RecordList *List, const DriverHealthRecord &Record) {
  if (List->Count == List->Capacity) {
    // Capacity runs 8, 16, 32 and so on, so the ninth record is the first that makes a filled
    // array grow.
    const UINTN capacity = List->Capacity ? List->Capacity * 2 : 8;
    auto *grown = static_cast<DriverHealthRecord *>(ReallocatePool(
        List->Capacity * sizeof(DriverHealthRecord), capacity * sizeof(DriverHealthRecord), List->Records));
    // On failure the list keeps its old array and count, and the new record's message list stays
    // with the caller.
    if (!grown) return false;
    List->Records = grown;
    List->Capacity = capacity;
  }
  List->Records[List->Count++] = Record;
  return true;
}

// A row for one (controller, child) pair, when the driver answers for it.
VOID Survey(RecordList *List, EFI_DRIVER_HEALTH_PROTOCOL *Health, EFI_HANDLE Driver, EFI_HANDLE Controller,
            EFI_HANDLE Child) {
  DriverHealthRecord row{Health, Driver, Controller, Child, nullptr, nullptr, EfiDriverHealthStatusHealthy};
  // A driver answers with an error for a pair it does not manage, so such pairs leave no row.
  if (EFI_ERROR(Health->GetHealthStatus(Health, Controller, Child, &row.HealthStatus, &row.MessageList,
                                        &row.FormHiiHandle)))
    return;
  // A stored row owns its message list; when storing fails, nothing else would release the list.
  if (!Append(List, row)) FreePool(row.MessageList);
}

// A string of an HII package list in the platform's language, or NULL.
CHAR16 *MessageText(const EFI_DRIVER_HEALTH_HII_MESSAGE &Message) {
  return LookupHiiText(Message.HiiHandle, Message.StringId, nullptr);
}

EFI_STATUS EFIAPI RepairNotify(UINTN Value, UINTN Limit) {
  PrintToConsole(u"[BDS]RepairNotify: %d/%d\n", Value, Limit);
  return EFI_SUCCESS;
}

// The driver-health configuration form, sent to each package list until one shows it.
VOID ShowConfigurationForm() {
  VOID *interface = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&gEfiFormBrowser2ProtocolGuid, nullptr, &interface)) || !interface) return;
  auto *browser = static_cast<EFI_FORM_BROWSER2_PROTOCOL *>(interface);
  PoolPtr<EFI_HII_HANDLE> handles(ListHiiHandles());
  if (!handles) return;
  // The handle list ends with NULL. Offering one package list at a time turns a failure into a
  // step to the next list.
  for (UINTN i = 0; handles[i]; ++i) {
    EFI_HII_HANDLE one[1] = {handles[i]};
    if (!EFI_ERROR(browser->SendForm(browser, one, 1, &kDriverHealthFormSetGuid, 0, nullptr, nullptr))) return;
  }
}

// One repair pass; TRUE when another is called for.
bool RepairPass() {
  DriverHealthRecord *records = nullptr;
  UINTN count = 0;
  if (EFI_ERROR(GetAllDriverHealthInfo(&records, &count))) return false;
  bool configure = false, repaired = false;
  for (UINTN i = 0; i < count; ++i) {
    DriverHealthRecord &r = records[i];
    // Only noted here, so that the form is shown once after the loop, however many rows ask for
    // it.
    if (r.HealthStatus == EfiDriverHealthStatusConfigurationRequired) configure = true;
    if (r.HealthStatus != EfiDriverHealthStatusRepairRequired) continue;
    repaired = true;
    PrintHealthMessages(r);
    EFI_STATUS status = r.DriverHealth->Repair(r.DriverHealth, r.ControllerHandle, r.ChildHandle, RepairNotify);
    // A repair can leave the controller wanting configuration, so its health is read again. With
    // configure already set the answer would change nothing, and the query is skipped.
    if (!EFI_ERROR(status) && !configure) {
      EFI_DRIVER_HEALTH_STATUS now = EfiDriverHealthStatusHealthy;
      EFI_DRIVER_HEALTH_HII_MESSAGE *messages = nullptr;
      EFI_HII_HANDLE form = nullptr;
      if (!EFI_ERROR(r.DriverHealth->GetHealthStatus(r.DriverHealth, r.ControllerHandle, r.ChildHandle, &now,
                                                     &messages, &form)) &&
          now == EfiDriverHealthStatusConfigurationRequired)
        configure = true;
      FreePool(messages);
    }
  }
  if (configure) ShowConfigurationForm();
  FreeDriverHealthInfo(records, count);
  // Configuration counts as work too, so the caller surveys again after the form. A pass that
  // finds neither ends the caller's loop.
  return repaired || configure;
}

}  // namespace

EFI_STATUS GetAllDriverHealthInfo(DriverHealthRecord **Records, UINTN *Count) {
  *Records = nullptr;
  *Count = 0;
  UINTN drivers = 0;
  PoolPtr<EFI_HANDLE> driverHandles;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiDriverHealthProtocolGuid, nullptr, &drivers,
                                        driverHandles.Receive())))
    return EFI_SUCCESS;
  UINTN all = 0;
  PoolPtr<EFI_HANDLE> handles;
  // Without the handle list the pair search below has nothing to walk, but healthy drivers still
  // get their row.
  if (EFI_ERROR(gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &all, handles.Receive()))) all = 0;
  RecordList list;
  for (UINTN d = 0; d < drivers; ++d) {
    VOID *interface = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(driverHandles[d], &gEfiDriverHealthProtocolGuid, &interface))) continue;
    auto *health = static_cast<EFI_DRIVER_HEALTH_PROTOCOL *>(interface);
    EFI_DRIVER_HEALTH_STATUS status = EfiDriverHealthStatusHealthy;
    // NULL for controller and child asks about the driver as a whole. A healthy answer makes one
    // row enough and spares the pair search.
    if (EFI_ERROR(health->GetHealthStatus(health, nullptr, nullptr, &status, nullptr, nullptr))) continue;
    if (status == EfiDriverHealthStatusHealthy) {
      Append(&list, {health, driverHandles[d], nullptr, nullptr, nullptr, nullptr, status});
      continue;
    }
    // Tries each handle as a controller, first alone and then with each handle as its child. That
    // is n + n * n queries per unhealthy driver: 100 handles cost 10,100.
    for (UINTN c = 0; c < all; ++c) {
      Survey(&list, health, driverHandles[d], handles[c], nullptr);
      for (UINTN k = 0; k < all; ++k) Survey(&list, health, driverHandles[d], handles[c], handles[k]);
    }
  }
  *Records = list.Records;
  *Count = list.Count;
  return EFI_SUCCESS;
}

VOID FreeDriverHealthInfo(DriverHealthRecord *Records, UINTN Count) {
  if (!Records) return;
  for (UINTN i = 0; i < Count; ++i) FreePool(Records[i].MessageList);
  FreePool(Records);
}

// Component Name is tried only when the driver has no Component Name 2; a Component Name 2 that
// yields no name leads straight to the device path. The name a driver returns remains the
// driver's, so the caller gets a copy.
CHAR16 *GetControllerName(EFI_HANDLE DriverHandle, EFI_HANDLE Controller, EFI_HANDLE Child) {
  VOID *interface = nullptr;
  CHAR16 *name = nullptr;
  if (!EFI_ERROR(gBS->HandleProtocol(DriverHandle, &gEfiComponentName2ProtocolGuid, &interface)) && interface) {
    auto *cn2 = static_cast<EFI_COMPONENT_NAME2_PROTOCOL *>(interface);
    PoolPtr<CHAR8> language(ChoosePlatformLanguage(cn2->SupportedLanguages, nullptr));
    if (!language) language.Reset(MatchSupportedLanguage(cn2->SupportedLanguages, FALSE, "en-US", nullptr));
    if (language && !EFI_ERROR(cn2->GetControllerName(cn2, Controller, Child, language.Get(), &name)) && name)
      return StrDuplicate(name);
  } else if (!EFI_ERROR(gBS->HandleProtocol(DriverHandle, &gEfiComponentNameProtocolGuid, &interface)) && interface) {
    auto *cn = static_cast<EFI_COMPONENT_NAME_PROTOCOL *>(interface);
    VOID *lang = nullptr;
    UINTN size = 0;
    PoolPtr<CHAR8> wanted;
    if (ReadVariableToPool(u"Lang", &gEfiGlobalVariableGuid, &lang, &size) == EFI_SUCCESS) {
      // The extra byte leaves room for a terminator behind the variable's data. If the pool call
      // fails, lang is still the old buffer and is freed here.
      wanted.Reset(static_cast<CHAR8 *>(ReallocatePool(size, size + 1, lang)));
      if (!wanted) FreePool(lang);
    }
    PoolPtr<CHAR8> language(
        MatchSupportedLanguage(cn->SupportedLanguages, TRUE, wanted ? wanted.Get() : "eng", "eng", nullptr));
    if (language && !EFI_ERROR(cn->GetControllerName(cn, Controller, Child, language.Get(), &name)) && name)
      return StrDuplicate(name);
  }
  // The child's path is the more exact one; the controller's stands in when there is no child or
  // the child has no path.
  EFI_DEVICE_PATH_PROTOCOL *path = Child ? GetHandleDevicePath(Child) : nullptr;
  if (!path) path = GetHandleDevicePath(Controller);
  return path ? ConvertDevicePathToText(path, FALSE, TRUE) : nullptr;
}

VOID PrintHealthMessages(const DriverHealthRecord &Record) {
  // An empty list prints nothing, not even the controller line.
  if (!Record.MessageList || !Record.MessageList[0].HiiHandle) return;
  PoolPtr<CHAR16> controller(GetControllerName(Record.DriverHandle, Record.ControllerHandle, Record.ChildHandle));
  PrintToConsole(u"Controller: %s\n", controller ? controller.Get() : u"");
  for (UINTN i = 0; i < kMaxMessages && Record.MessageList[i].HiiHandle; ++i) {
    PoolPtr<CHAR16> text(MessageText(Record.MessageList[i]));
    if (text) PrintToConsole(u"  %s\n", text.Get());
  }
}

// Reconnecting can bring up new trouble, so a round that reconnected something is followed by
// another, up to kMaxRepairRounds. With 4 rounds of 8 passes there are at most 32 repair passes.
VOID RepairAllControllers() {
  bool reboot = false;
  for (UINTN round = 0; round < kMaxRepairRounds; ++round) {
    // The work happens in the condition; the limit is tested first, so a pass beyond it is not
    // started.
    for (UINTN pass = 0; pass < kMaxRepairPasses && RepairPass(); ++pass) {
    }
    DriverHealthRecord *records = nullptr;
    UINTN count = 0;
    if (EFI_ERROR(GetAllDriverHealthInfo(&records, &count))) break;
    bool reconnected = false;
    for (UINTN i = 0; i < count; ++i) {
      const DriverHealthRecord &r = records[i];
      PrintHealthMessages(r);
      if (r.HealthStatus == EfiDriverHealthStatusReconnectRequired && r.ControllerHandle) {
        // A controller that cannot be disconnected cannot be restarted in place, so a reset takes
        // over.
        if (EFI_ERROR(gBS->DisconnectController(r.ControllerHandle, nullptr, nullptr))) {
          reboot = true;
        } else {
          gBS->ConnectController(r.ControllerHandle, nullptr, nullptr, TRUE);
          reconnected = true;
        }
      } else if (r.HealthStatus == EfiDriverHealthStatusRebootRequired) {
        reboot = true;
      }
    }
    FreeDriverHealthInfo(records, count);
    if (!reconnected) break;
  }
  // Held back until the rounds are over, so that the remaining rows get their messages printed and
  // their reconnects done first.
  if (reboot) gRT->ResetSystem(EfiResetWarm, EFI_SUCCESS, 0, nullptr);
}
