// ARP probe: "ArpProbe STATION TARGET" resolves TARGET through the first ARP service
// with STATION as its own address and prints the hardware address, or why it could not.
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "efi/protocol/arp.h"
#include "efi/protocol/loaded_image.h"
#include "efi/protocol/simple_text_output.h"
#include "support/network_address.h"
#include "support/print.h"

namespace {

// Reads two IPv4 addresses from the load options, creates a child of the first ARP service,
// configures it with the station address and asks for the target. An answer that is not immediate
// arrives through gResolved, set by the event's notify function, while a timer limits the wait.
// Failures up to the child's creation return at once; later ones travel in status past the
// remaining steps, so the events and the child are still released.
constexpr UINT64 kWait = 50000000;  // 5 s

// The words of the command line after the image's own name.
UINTN SplitWords(CHAR16 *Line, UINTN Length, CHAR16 **Words, UINTN Capacity) {
  // Spaces become NULs in place, so each word is a string inside Line and lasts only as long as
  // Line does.
  UINTN count = 0;
  UINTN i = 0;
  while (i < Length && Line[i]) {
    while (i < Length && Line[i] == u' ') Line[i++] = 0;
    if (i >= Length || !Line[i]) break;
    // Words beyond Capacity are counted but not stored: five words with room for four return 5,
    // which the caller's count test refuses.
    if (count < Capacity) Words[count] = &Line[i];
    ++count;
    while (i < Length && Line[i] && Line[i] != u' ') ++i;
  }
  return count;
}

// Set by a notify function while the main loop polls it; volatile makes the loop read it afresh
// each time.
volatile BOOLEAN gResolved;

VOID EFIAPI OnResolved(EFI_EVENT Event, VOID *Context) { gResolved = TRUE; }

EFI_STATUS Fail(const CHAR16 *What, EFI_STATUS Status) {
  PrintToConsole(u"arp: %s: %r\r\n", What, Status);
  return Status;
}

}  // namespace

extern "C" EFI_STATUS EFIAPI ArpProbeMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  EFI_LOADED_IMAGE_PROTOCOL *image = nullptr;
  EFI_STATUS status = gBS->HandleProtocol(ImageHandle, const_cast<EFI_GUID *>(&gEfiLoadedImageProtocolGuid),
                                          reinterpret_cast<VOID **>(&image));
  if (EFI_ERROR(status)) return Fail(u"loaded image", status);
  // The extra zeroed character ends the text even when the load options carry no NUL.
  PoolPtr<CHAR16> line(static_cast<CHAR16 *>(AllocateZeroPool(image->LoadOptionsSize + sizeof(CHAR16))));
  if (!line) return Fail(u"memory", EFI_OUT_OF_RESOURCES);
  if (image->LoadOptions) CopyMem(line.Get(), image->LoadOptions, image->LoadOptionsSize);
  CHAR16 *words[4] = {};
  UINTN count = SplitWords(line.Get(), image->LoadOptionsSize / sizeof(CHAR16), words, 4);
  EFI_IPv4_ADDRESS station{}, target{};
  // The count is tested first because missing words are null pointers; three includes the image's
  // own name.
  if (count != 3 || EFI_ERROR(ConvertTextToIpv4(words[1], &station)) ||
      EFI_ERROR(ConvertTextToIpv4(words[2], &target))) {
    PrintToConsole(u"usage: ArpProbe STATION TARGET\r\n");
    return EFI_INVALID_PARAMETER;
  }

  UINTN handles = 0;
  EFI_HANDLE *buffer = nullptr;
  status = gBS->LocateHandleBuffer(ByProtocol, const_cast<EFI_GUID *>(&gEfiArpServiceBindingProtocolGuid), nullptr,
                                   &handles, &buffer);
  if (EFI_ERROR(status)) return Fail(u"no ARP service", status);
  EFI_HANDLE service_handle = buffer[0];
  gBS->FreePool(buffer);
  EFI_SERVICE_BINDING_PROTOCOL *service = nullptr;
  gBS->HandleProtocol(service_handle, const_cast<EFI_GUID *>(&gEfiArpServiceBindingProtocolGuid),
                      reinterpret_cast<VOID **>(&service));
  EFI_HANDLE child = nullptr;
  status = service->CreateChild(service, &child);
  if (EFI_ERROR(status)) return Fail(u"CreateChild", status);
  EFI_ARP_PROTOCOL *arp = nullptr;
  gBS->HandleProtocol(child, const_cast<EFI_GUID *>(&gEfiArpProtocolGuid), reinterpret_cast<VOID **>(&arp));

  EFI_ARP_CONFIG_DATA config{};
  config.SwAddressType = 0x0800;
  config.SwAddressLength = 4;
  config.StationAddress = &station;
  status = arp->Configure(arp, &config);
  // Null entries let the cleanup skip events that were never created.
  EFI_EVENT events[2] = {};
  UINT8 mac[32] = {};
  // A notified event and a polled timer: polling the timer is what lets the firmware run
  // its timers (the drivers' polling among them) on every platform.
  if (!EFI_ERROR(status)) status = gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, OnResolved, nullptr, &events[0]);
  if (!EFI_ERROR(status)) status = gBS->CreateEvent(EVT_TIMER, TPL_CALLBACK, nullptr, nullptr, &events[1]);
  if (!EFI_ERROR(status)) status = gBS->SetTimer(events[1], TimerRelative, kWait);
  if (!EFI_ERROR(status)) status = arp->Request(arp, &target, events[0], mac);
  // EFI_NOT_READY means the request is under way and the event will follow; EFI_SUCCESS means mac
  // is already filled and no wait is needed.
  if (status == EFI_NOT_READY) {
    // Timeout is assumed until gResolved says otherwise, so the timer running out needs no branch.
    status = EFI_TIMEOUT;
    while (gBS->CheckEvent(events[1]) == EFI_NOT_READY) {
      if (gResolved) {
        status = EFI_SUCCESS;
        break;
      }
      gBS->Stall(1000);
    }
    // The event also fires when resolution fails; mac started as zeros, so six zero bytes mean no
    // address came.
    if (status == EFI_SUCCESS && (mac[0] | mac[1] | mac[2] | mac[3] | mac[4] | mac[5]) == 0) status = EFI_NOT_FOUND;
    // Withdraws the request before its event is closed and the mac buffer goes out of scope.
    if (EFI_ERROR(status)) arp->Cancel(arp, &target, events[0]);
  }
  if (!EFI_ERROR(status))
    PrintToConsole(u"arp: %d.%d.%d.%d is at %02x:%02x:%02x:%02x:%02x:%02x\r\n", target.Addr[0], target.Addr[1],
                   target.Addr[2], target.Addr[3], mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  else
    Fail(u"request", status);
  for (EFI_EVENT event : events)
    if (event) gBS->CloseEvent(event);
  arp->Configure(arp, nullptr);
  service->DestroyChild(service, child);
  return status;
}
