// IPv4 probe: "Ip4Probe STATION MASK SECONDS" configures a child of the first IPv4
// service with STATION and MASK, keeps the network polled for SECONDS (so that the
// driver answers pings meanwhile) and says how it went.
#include "base/globals.h"
#include "efi/protocol/ip4.h"
#include "efi/protocol/shell_parameters.h"
#include "support/network_address.h"
#include "support/print.h"

namespace {

// Runs one IPv4 child through its whole life: create, configure, poll, reset, destroy. The entry
// checks its arguments before it touches the network, and takes the first handle that offers the
// IPv4 service binding. Once a child exists, the paths out destroy it, and Fail prints the failing
// step and hands its status back as the exit status.
constexpr UINTN kPollStall = 10000;  // microseconds

EFI_STATUS Fail(const CHAR16 *What, EFI_STATUS Status) {
  PrintToConsole(u"ip4: %s: %r\r\n", What, Status);
  return Status;
}

// Gives 0 for empty text or a trailing non-digit, which the caller treats as a usage error. Digits
// are taken while the value is below 3600, so "3600" is accepted, while "36000" stops with a digit
// left over and gives 0.
UINTN Seconds(const CHAR16 *Text) {
  UINTN value = 0;
  for (; *Text >= u'0' && *Text <= u'9' && value < 3600; ++Text) value = value * 10 + (*Text - u'0');
  return *Text == 0 ? value : 0;
}

}  // namespace

extern "C" EFI_STATUS EFIAPI Ip4ProbeMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  EFI_SHELL_PARAMETERS_PROTOCOL *parameters = nullptr;
  EFI_STATUS status = gBS->HandleProtocol(ImageHandle, &gEfiShellParametersProtocolGuid,
                                          reinterpret_cast<VOID **>(&parameters));
  if (EFI_ERROR(status)) return Fail(u"shell parameters", status);
  EFI_IP4_CONFIG_DATA config{};
  UINTN seconds = 0;
  // The count is tested first, so Argv[1] to Argv[3] are read only when they exist; Argv[0] is the
  // program itself.
  if (parameters->Argc != 4 || EFI_ERROR(ConvertTextToIpv4(parameters->Argv[1], &config.StationAddress)) ||
      EFI_ERROR(ConvertTextToIpv4(parameters->Argv[2], &config.SubnetMask)) ||
      (seconds = Seconds(parameters->Argv[3])) == 0) {
    PrintToConsole(u"usage: Ip4Probe STATION MASK SECONDS\r\n");
    return EFI_INVALID_PARAMETER;
  }
  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  status = gBS->LocateHandleBuffer(ByProtocol, &gEfiIp4ServiceBindingProtocolGuid, nullptr, &count, &handles);
  if (EFI_ERROR(status)) return Fail(u"no IPv4 service", status);
  // Success means at least one handle was found. It is copied out before the buffer is freed.
  EFI_HANDLE service_handle = handles[0];
  gBS->FreePool(handles);
  EFI_SERVICE_BINDING_PROTOCOL *service = nullptr;
  gBS->HandleProtocol(service_handle, &gEfiIp4ServiceBindingProtocolGuid, reinterpret_cast<VOID **>(&service));
  EFI_HANDLE child = nullptr;
  status = service->CreateChild(service, &child);
  if (EFI_ERROR(status)) return Fail(u"CreateChild", status);
  EFI_IP4_PROTOCOL *ip4 = nullptr;
  gBS->HandleProtocol(child, &gEfiIp4ProtocolGuid, reinterpret_cast<VOID **>(&ip4));
  config.DefaultProtocol = 17;
  config.TimeToLive = 64;
  status = ip4->Configure(ip4, &config);
  if (EFI_ERROR(status)) {
    service->DestroyChild(service, child);
    return Fail(u"Configure", status);
  }
  EFI_IP4_MODE_DATA mode{};
  ip4->GetModeData(ip4, &mode, nullptr, nullptr);
  PrintToConsole(u"ip4: %d.%d.%d.%d configured, MTU %d, answering for %d s\r\n", mode.ConfigData.StationAddress.Addr[0],
                 mode.ConfigData.StationAddress.Addr[1], mode.ConfigData.StationAddress.Addr[2],
                 mode.ConfigData.StationAddress.Addr[3], mode.MaxPacketSize, seconds);
  // For 5 seconds this makes 5 * 1000000 / 10000 = 500 rounds. Time spent in Poll comes on top, so
  // the wait can run longer than asked.
  for (UINTN i = 0; i < seconds * 1000000 / kPollStall; ++i) {
    ip4->Poll(ip4);
    gBS->Stall(kPollStall);
  }
  // A null configuration resets the instance before its child is destroyed.
  ip4->Configure(ip4, nullptr);
  status = service->DestroyChild(service, child);
  PrintToConsole(u"ip4: done: %r\r\n", status);
  return status;
}
