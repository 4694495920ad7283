// connect, disconnect and reconnect: binding drivers to controllers and stopping them.
#include "base/guards.h"
#include "base/pool.h"
#include "driver_command.h"
#include "efi/protocol/driver_binding.h"
#include "shell/client_library.h"
#include "shell/handle_info.h"
#include "shell/number_text.h"

// Binds drivers to controllers, or stops them, through the boot services ConnectController and
// DisconnectController, for typed handles or for a whole set of them. Reconnect has no binding
// logic of its own: it calls disconnect's main and, if that succeeds, connect's main, and each
// parses the command line again. This flag is the state they share. It lets connect accept a third
// argument that only disconnect uses, and reconnect must clear it on every way out, or a later
// plain connect would accept one too.
BOOLEAN gReconnectInProgress;

namespace {

const ArgSpec ConnectFlags[] = {{u"-c", ArgSwitch}, {u"-r", ArgSwitch}, {nullptr, ArgTableEnd}};
const ArgSpec DisconnectFlags[] = {{u"-r", ArgSwitch}, {u"-nc", ArgSwitch}, {nullptr, ArgTableEnd}};
const ArgSpec ReconnectFlags[] = {{u"-r", ArgSwitch}, {nullptr, ArgTableEnd}};

// The handle a typed text names; prints the not-found message otherwise.
BOOLEAN TypedHandle(const CHAR16 *Command, const CHAR16 *Text, EFI_HANDLE *Handle) {
  *Handle = HandleFromText(Text);
  if (*Handle != nullptr) return TRUE;
  DriverKit::Print(DrvToken::HandleNotFound, Command, Text);
  return FALSE;
}

// A typed handle number as the messages show it: hexadecimal, all ones when it is none.
UINT32 TypedNumber(const CHAR16 *Text) {
  UINT64 number = 0;
  if (Text == nullptr) return 0;
  if (EFI_ERROR(TextToUint64(Text, &number, TRUE, FALSE))) return 0xFFFFFFFF;
  // Only messages use this value, so narrowing it to 32 bits does not change which handle is acted
  // on.
  return static_cast<UINT32>(number);
}

}  // namespace

SHELL_STATUS EFIAPI ConnectCommandMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!DriverKit::Start({u"connect", ConnectFlags}, args, &status)) return status;
  BOOLEAN consoles = args.Has(u"-c");
  BOOLEAN recursive = args.Has(u"-r");
  // Under reconnect the line may also hold a child handle for disconnect. Connect counts it but
  // reads only the first two.
  UINTN limit = gReconnectInProgress ? 3 : 2;
  if (args.Count() > limit || (consoles && args.Count() > 0) || (recursive && args.Count() > 1) ||
      (consoles && recursive)) {
    DriverKit::Print(DrvToken::TooManyArguments, u"connect");
    return SHELL_INVALID_PARAMETER;
  }
  if (consoles) return ConnectConsoleVariables() ? SHELL_SUCCESS : SHELL_DEVICE_ERROR;

  EFI_HANDLE first = nullptr;
  EFI_HANDLE second = nullptr;
  // Both texts are looked up before giving up, so two bad handles give two messages.
  BOOLEAN typedOk = TRUE;
  if (args.At(1) != nullptr && !TypedHandle(u"connect", args.At(1), &first)) typedOk = FALSE;
  if (args.At(2) != nullptr && !TypedHandle(u"connect", args.At(2), &second)) typedOk = FALSE;
  if (!typedOk) return SHELL_INVALID_PARAMETER;

  EFI_HANDLE controller = nullptr;
  EFI_HANDLE driver = nullptr;
  // With two handles the order is fixed: controller, then driver. A single handle is sorted by
  // what it carries: with the driver binding protocol it is the driver to try on the device-path
  // handles, otherwise it is the controller to connect.
  if (second != nullptr) {
    if (!HandleHasProtocol(second, gEfiDriverBindingProtocolGuid)) {
      DriverKit::Print(DrvToken::HandleNotFound, u"connect", args.At(2));
      return SHELL_INVALID_PARAMETER;
    }
    controller = first;
    driver = second;
  } else if (first != nullptr) {
    if (HandleHasProtocol(first, gEfiDriverBindingProtocolGuid))
      driver = first;
    else
      controller = first;
  }
  // ConnectController takes a null-terminated list of drivers, hence the second slot. A null list
  // pointer leaves the choice of drivers to the firmware.
  EFI_HANDLE drivers[2] = {driver, nullptr};
  EFI_HANDLE *driverList = driver != nullptr ? drivers : nullptr;

  BOOLEAN connected = FALSE;
  if (controller != nullptr) {
    EFI_STATUS result = gBS->ConnectController(controller, driverList, nullptr, recursive);
    if (!EFI_ERROR(result)) connected = TRUE;
    // A failure is printed here only when a driver was named as well; a lone controller that fails
    // gets just the closing message.
    if (!EFI_ERROR(result) || second != nullptr)
      DriverKit::Print(DrvToken::HandleResult, u"Connect", static_cast<UINT64>(HandleNumber(controller)), result);
  } else {
    PoolPtr<EFI_HANDLE> handles(CollectHandlesForGuid(&gEfiDevicePathProtocolGuid));
    // A handle that fails to connect is passed over without a message, and one success is enough
    // for the command to succeed. A break request ends it as aborted even if some handles were
    // already connected.
    for (EFI_HANDLE *walk = handles.Get(); walk != nullptr && *walk != nullptr; ++walk) {
      EFI_STATUS result = gBS->ConnectController(*walk, driverList, nullptr, recursive);
      if (!EFI_ERROR(result)) {
        connected = TRUE;
        DriverKit::Print(DrvToken::HandleResult, u"Connect", static_cast<UINT64>(HandleNumber(*walk)), result);
      }
      if (ClientBreakRequested()) return SHELL_ABORTED;
    }
  }
  if (connected) return SHELL_SUCCESS;
  DriverKit::Print(DrvToken::NothingConnected);
  return SHELL_DEVICE_ERROR;
}

SHELL_STATUS EFIAPI DisconnectCommandMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  // reconnect's own words are parsed here too: its flags are a subset of these.
  if (!DriverKit::Start({u"disconnect", DisconnectFlags}, args, &status)) return status;
  if (args.Has(u"-r")) {
    if (args.Count() > 0) {
      DriverKit::Print(DrvToken::TooManyArguments, u"disconnect");
      return SHELL_INVALID_PARAMETER;
    }
    UINTN count = 0;
    EFI_HANDLE *handles = nullptr;
    if (!EFI_ERROR(gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &count, &handles))) {
      // The list is a snapshot: disconnecting a parent can destroy child handles that come later
      // in it. The results are therefore ignored and the loop goes on.
      for (UINTN i = 0; i < count; ++i) {
        gBS->DisconnectController(handles[i], nullptr, nullptr);
        if (ClientBreakRequested()) {
          gBS->FreePool(handles);
          return SHELL_ABORTED;
        }
      }
      gBS->FreePool(handles);
    }
    if (!args.Has(u"-nc")) ConnectConsoleVariables();
    return SHELL_SUCCESS;
  }
  // The -nc flag only has meaning beside -r, which has been dealt with above, so on its own it is
  // refused.
  if (args.Has(u"-nc") || args.Count() == 0) {
    DriverKit::Print(DrvToken::TooFewArguments, u"disconnect");
    return SHELL_INVALID_PARAMETER;
  }
  if (args.Count() > 3) {
    DriverKit::Print(DrvToken::TooManyArguments, u"disconnect");
    return SHELL_INVALID_PARAMETER;
  }
  EFI_HANDLE handles[3] = {};
  for (UINTN i = 0; i < args.Count(); ++i)
    if (!TypedHandle(u"disconnect", args.At(i + 1), &handles[i])) return SHELL_INVALID_PARAMETER;
  if (handles[1] != nullptr && !HandleHasProtocol(handles[1], gEfiDriverBindingProtocolGuid)) {
    DriverKit::Print(DrvToken::NotValidHandle, u"disconnect", TypedNumber(args.At(2)), u"driver handle");
    return SHELL_INVALID_PARAMETER;
  }
  // Handles not typed stay null: a null driver stands for all drivers managing the controller, and
  // a null child for all of its children.
  EFI_STATUS result = gBS->DisconnectController(handles[0], handles[1], handles[2]);
  // The numbers as typed; one not typed shows as 0.
  UINT32 numbers[3] = {};
  for (UINTN i = 0; i < args.Count(); ++i) numbers[i] = TypedNumber(args.At(i + 1));
  DriverKit::Print(DrvToken::TripleResult, u"Disconnect", numbers[0], numbers[1], numbers[2], result);
  return DriverModelStatusOf(result);
}

SHELL_STATUS EFIAPI ReconnectCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  gReconnectInProgress = TRUE;
  SHELL_STATUS status = SHELL_SUCCESS;
  {
    CommandArgs args;
    if (!DriverKit::Start({u"reconnect", ReconnectFlags}, args, &status)) {
      gReconnectInProgress = FALSE;
      return status;
    }
    // Typed handles reach disconnect as controller, driver and child, and connect then uses the
    // first two. If disconnecting fails, connect is not run and the failing status is returned.
    status = DisconnectCommandMain(ImageHandle, SystemTable);
    if (status == SHELL_SUCCESS) {
      if (args.Has(u"-r")) ConnectConsoleVariables();
      status = ConnectCommandMain(ImageHandle, SystemTable);
    }
  }
  gReconnectInProgress = FALSE;
  return status;
}
