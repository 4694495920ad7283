// The boot-services table: C entry points that forward to the active core.
#include <cstdarg>
#include <cstring>

#include "core_impl.h"
#include "tpl_rules.h"

// Refuses the call when the caller, an image, runs above the service's level.
#define REFUSE_ABOVE_TPL(rule, service) \
  if (!TplAllows(TplRule::rule, service, __builtin_return_address(0))) return EFI_UNSUPPORTED

namespace host {
namespace {
namespace entry {

// Entry points are plain C functions with no context argument, so each call looks up the core
// afresh. ActiveCore aborts the process when there is none, which means code that goes through
// here never has to handle a missing core.
Core::Impl &C() { return ActiveCore(); }

// Neither TPL call goes through the refusal macro, which returns EFI_UNSUPPORTED: RaiseTPL has a
// level to return and RestoreTPL returns nothing, so neither could report a refusal.
EFI_TPL EFIAPI RaiseTPL(EFI_TPL tpl) { return C().events.Raise(tpl); }
VOID EFIAPI RestoreTPL(EFI_TPL tpl) { C().events.Restore(tpl); }

// The check has to stand in the entry function itself. __builtin_return_address(0) gives the
// return address of the function it is expanded in, here the image's call site; inside a shared
// helper it would name this file instead. It also runs before the arguments are looked at, so a
// refused call leaves *memory untouched.
EFI_STATUS EFIAPI AllocatePages(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memory_type, UINTN pages,
                                EFI_PHYSICAL_ADDRESS *memory) {
  REFUSE_ABOVE_TPL(kMemory, "AllocatePages");
  return C().memory.AllocatePages(type, memory_type, pages, memory);
}
EFI_STATUS EFIAPI FreePages(EFI_PHYSICAL_ADDRESS memory, UINTN pages) {
  REFUSE_ABOVE_TPL(kMemory, "FreePages");
  return C().memory.FreePages(memory, pages);
}
// The key returned here is what the image later hands to ExitBootServices as map_key. By the UEFI
// rules a later change to the memory map makes it stale, so this is normally the last memory call
// before that one.
EFI_STATUS EFIAPI GetMemoryMap(UINTN *size, EFI_MEMORY_DESCRIPTOR *map, UINTN *key, UINTN *descriptor_size,
                               UINT32 *version) {
  REFUSE_ABOVE_TPL(kMemory, "GetMemoryMap");
  return C().memory.GetMemoryMap(size, map, key, descriptor_size, version);
}
EFI_STATUS EFIAPI AllocatePool(EFI_MEMORY_TYPE type, UINTN size, VOID **buffer) {
  REFUSE_ABOVE_TPL(kMemory, "AllocatePool");
  return C().memory.AllocatePool(type, size, buffer);
}
EFI_STATUS EFIAPI FreePool(VOID *buffer) {
  REFUSE_ABOVE_TPL(kMemory, "FreePool");
  return C().memory.FreePool(buffer);
}

// Shares Create with CreateEventEx and passes a null group, so an event made here belongs to no
// event group and is signalled on its own.
EFI_STATUS EFIAPI CreateEvent(UINT32 type, EFI_TPL tpl, EFI_EVENT_NOTIFY notify, VOID *context, EFI_EVENT *event) {
  REFUSE_ABOVE_TPL(kEvents, "CreateEvent");
  return C().events.Create(type, tpl, notify, context, nullptr, event);
}
EFI_STATUS EFIAPI CreateEventEx(UINT32 type, EFI_TPL tpl, EFI_EVENT_NOTIFY notify, const VOID *context,
                                const EFI_GUID *group, EFI_EVENT *event) {
  REFUSE_ABOVE_TPL(kEvents, "CreateEventEx");
  return C().events.Create(type, tpl, notify, context, group, event);
}
EFI_STATUS EFIAPI SetTimer(EFI_EVENT event, EFI_TIMER_DELAY type, UINT64 trigger) {
  REFUSE_ABOVE_TPL(kEvents, "SetTimer");
  return C().events.SetTimer(event, type, trigger);
}
// No level check is made at this layer, unlike in CreateEvent or CheckEvent: the call reaches Wait
// at whatever level the image runs.
EFI_STATUS EFIAPI WaitForEvent(UINTN count, EFI_EVENT *events, UINTN *index) {
  return C().events.Wait(count, events, index);
}
// Also unchecked. UEFI lets notification functions signal events at high levels, so a refusal here
// would break ordinary callers.
EFI_STATUS EFIAPI SignalEvent(EFI_EVENT event) { return C().events.Signal(event); }
EFI_STATUS EFIAPI CloseEvent(EFI_EVENT event) {
  REFUSE_ABOVE_TPL(kEvents, "CloseEvent");
  return C().events.Close(event);
}
EFI_STATUS EFIAPI CheckEvent(EFI_EVENT event) {
  REFUSE_ABOVE_TPL(kEvents, "CheckEvent");
  return C().events.Check(event);
}

EFI_STATUS EFIAPI InstallProtocolInterface(EFI_HANDLE *handle, const EFI_GUID *protocol, EFI_INTERFACE_TYPE type,
                                           VOID *interface) {
  REFUSE_ABOVE_TPL(kProtocols, "InstallProtocolInterface");
  return C().handles.Install(handle, protocol, type, interface);
}
EFI_STATUS EFIAPI ReinstallProtocolInterface(EFI_HANDLE handle, const EFI_GUID *protocol, VOID *old_interface,
                                             VOID *new_interface) {
  REFUSE_ABOVE_TPL(kProtocols, "ReinstallProtocolInterface");
  return C().handles.Reinstall(handle, protocol, old_interface, new_interface);
}
EFI_STATUS EFIAPI UninstallProtocolInterface(EFI_HANDLE handle, const EFI_GUID *protocol, VOID *interface) {
  REFUSE_ABOVE_TPL(kProtocols, "UninstallProtocolInterface");
  return C().handles.Uninstall(handle, protocol, interface);
}
EFI_STATUS EFIAPI HandleProtocol(EFI_HANDLE handle, const EFI_GUID *protocol, VOID **interface) {
  REFUSE_ABOVE_TPL(kProtocols, "HandleProtocol");
  return C().handles.HandleProtocol(handle, protocol, interface);
}
EFI_STATUS EFIAPI RegisterProtocolNotify(const EFI_GUID *protocol, EFI_EVENT event, VOID **registration) {
  REFUSE_ABOVE_TPL(kProtocols, "RegisterProtocolNotify");
  return C().handles.RegisterNotify(protocol, event, registration);
}
EFI_STATUS EFIAPI LocateHandle(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *protocol, VOID *key, UINTN *size,
                               EFI_HANDLE *buffer) {
  REFUSE_ABOVE_TPL(kProtocols, "LocateHandle");
  return C().handles.LocateHandle(type, protocol, key, size, buffer);
}
EFI_STATUS EFIAPI LocateDevicePath(const EFI_GUID *protocol, EFI_DEVICE_PATH_PROTOCOL **path, EFI_HANDLE *device) {
  REFUSE_ABOVE_TPL(kProtocols, "LocateDevicePath");
  return C().handles.LocateDevicePath(protocol, path, device);
}
// Goes to the Impl rather than to a service object, because the Impl holds both the list of
// configuration tables and the system table that mirrors it.
EFI_STATUS EFIAPI InstallConfigurationTable(const EFI_GUID *guid, VOID *table) {
  REFUSE_ABOVE_TPL(kProtocols, "InstallConfigurationTable");
  return C().InstallConfigurationTable(guid, table);
}

// Host files do not come this way: LoadHostFile calls images.Load directly, so the level check
// applies to calls made through the table.
EFI_STATUS EFIAPI LoadImage(BOOLEAN boot_policy, EFI_HANDLE parent, EFI_DEVICE_PATH_PROTOCOL *path, VOID *buffer,
                            UINTN size, EFI_HANDLE *image) {
  REFUSE_ABOVE_TPL(kImageStart, "LoadImage");
  return C().images.Load(boot_policy, parent, path, buffer, size, image);
}
// No reset landing is pushed here. If Boot starts one image, that image starts a second through
// this call and the second resets, control goes back to Boot's landing and both images are
// abandoned.
EFI_STATUS EFIAPI StartImage(EFI_HANDLE image, UINTN *exit_data_size, CHAR16 **exit_data) {
  REFUSE_ABOVE_TPL(kImageStart, "StartImage");
  return C().images.Start(image, exit_data_size, exit_data);
}
// Uses the kImageEnd rule, shared with UnloadImage, ConnectController and DisconnectController.
// Changing that rule moves the limit for all four.
EFI_STATUS EFIAPI Exit(EFI_HANDLE image, EFI_STATUS status, UINTN exit_data_size, CHAR16 *exit_data) {
  REFUSE_ABOVE_TPL(kImageEnd, "Exit");
  return C().images.Exit(image, status, exit_data_size, exit_data);
}
EFI_STATUS EFIAPI UnloadImage(EFI_HANDLE image) {
  REFUSE_ABOVE_TPL(kImageEnd, "UnloadImage");
  return C().images.Unload(image);
}
// The one entry point held to the kApplication rule. The map key must come from the latest
// GetMemoryMap, as UEFI refuses an outdated one.
EFI_STATUS EFIAPI ExitBootServices(EFI_HANDLE image, UINTN map_key) {
  REFUSE_ABOVE_TPL(kApplication, "ExitBootServices");
  return C().ExitBootServices(image, map_key);
}

EFI_STATUS EFIAPI GetNextMonotonicCount(UINT64 *count) { return C().GetNextMonotonicCount(count); }
EFI_STATUS EFIAPI Stall(UINTN microseconds) {
  // A stall past the clock's range lasts to its end, as it would never end on a board.
  const uint64_t us = microseconds;
  // The event clock counts 100 ns units, ten to a microsecond, so Stall(50) waits 500 ticks. The
  // bound is tested before multiplying: 1844674407370955161 us still fits as 18446744073709551610
  // ticks, while one microsecond more would wrap round to a stall of 4 ticks.
  C().events.Stall(us > UINT64_MAX / 10 ? UINT64_MAX : us * 10);
  return EFI_SUCCESS;
}
// The timeout is in seconds, not in the microseconds of Stall or the 100 ns units of SetTimer, and
// 0 disarms the watchdog.
EFI_STATUS EFIAPI SetWatchdogTimer(UINTN timeout, UINT64 code, UINTN data_size, CHAR16 *data) {
  REFUSE_ABOVE_TPL(kImageStart, "SetWatchdogTimer");
  return C().SetWatchdogTimer(timeout, code, data_size, data);
}

// BOOLEAN is an integer type, so the comparison makes any non-zero value, such as 2, count as
// recursive.
EFI_STATUS EFIAPI ConnectController(EFI_HANDLE controller, EFI_HANDLE *drivers, EFI_DEVICE_PATH_PROTOCOL *remaining,
                                    BOOLEAN recursive) {
  REFUSE_ABOVE_TPL(kImageEnd, "ConnectController");
  return C().drivers.Connect(controller, drivers, remaining, recursive != 0);
}
EFI_STATUS EFIAPI DisconnectController(EFI_HANDLE controller, EFI_HANDLE driver, EFI_HANDLE child) {
  REFUSE_ABOVE_TPL(kImageEnd, "DisconnectController");
  return C().drivers.Disconnect(controller, driver, child);
}

// The agent and controller given here identify the open. UEFI matches CloseProtocol against the
// same pair, so a caller has to close with the values it opened with. HandleProtocol has no such
// arguments and uses the platform's image handle as agent.
EFI_STATUS EFIAPI OpenProtocol(EFI_HANDLE handle, const EFI_GUID *protocol, VOID **interface, EFI_HANDLE agent,
                               EFI_HANDLE controller, UINT32 attributes) {
  REFUSE_ABOVE_TPL(kProtocols, "OpenProtocol");
  return C().handles.Open(handle, protocol, interface, agent, controller, attributes);
}
EFI_STATUS EFIAPI CloseProtocol(EFI_HANDLE handle, const EFI_GUID *protocol, EFI_HANDLE agent, EFI_HANDLE controller) {
  REFUSE_ABOVE_TPL(kProtocols, "CloseProtocol");
  return C().handles.Close(handle, protocol, agent, controller);
}
// Under UEFI the entry array comes from pool and the caller releases it with FreePool.
EFI_STATUS EFIAPI OpenProtocolInformation(EFI_HANDLE handle, const EFI_GUID *protocol,
                                          EFI_OPEN_PROTOCOL_INFORMATION_ENTRY **entries, UINTN *count) {
  REFUSE_ABOVE_TPL(kProtocols, "OpenProtocolInformation");
  return C().handles.OpenInformation(handle, protocol, entries, count);
}

// The caller frees the returned array, but not the GUIDs its elements point to.
EFI_STATUS EFIAPI ProtocolsPerHandle(EFI_HANDLE handle, EFI_GUID ***protocols, UINTN *count) {
  REFUSE_ABOVE_TPL(kProtocols, "ProtocolsPerHandle");
  return C().handles.ProtocolsPerHandle(handle, protocols, count);
}
// Counts handles, where LocateHandle measures its buffer in bytes: three handles give a count of 3
// here and a size of 24 there on a 64-bit host. This one also allocates the buffer, which the
// caller frees.
EFI_STATUS EFIAPI LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *protocol, VOID *key,
                                     UINTN *count, EFI_HANDLE **buffer) {
  REFUSE_ABOVE_TPL(kProtocols, "LocateHandleBuffer");
  return C().handles.LocateHandleBuffer(type, protocol, key, count, buffer);
}
EFI_STATUS EFIAPI LocateProtocol(const EFI_GUID *protocol, VOID *registration, VOID **interface) {
  REFUSE_ABOVE_TPL(kProtocols, "LocateProtocol");
  return C().handles.LocateProtocol(protocol, registration, interface);
}
// The arguments after the handle are GUID and interface pairs, ended by a null GUID; without that
// end the walk would read past the arguments. The refusal comes before va_start, so its early
// return leaves no argument list open.
EFI_STATUS EFIAPI InstallMultipleProtocolInterfaces(EFI_HANDLE *handle, ...) {
  REFUSE_ABOVE_TPL(kProtocols, "InstallMultipleProtocolInterfaces");
  va_list pairs;
  va_start(pairs, handle);
  // The result is held in a local because va_end has to run before the function returns.
  EFI_STATUS status = C().handles.InstallMultiple(handle, pairs);
  va_end(pairs);
  return status;
}
// Takes the handle by value, where the install call takes a pointer: installing may create a
// handle and has to pass it back, removing does not.
EFI_STATUS EFIAPI UninstallMultipleProtocolInterfaces(EFI_HANDLE handle, ...) {
  REFUSE_ABOVE_TPL(kProtocols, "UninstallMultipleProtocolInterfaces");
  va_list pairs;
  va_start(pairs, handle);
  EFI_STATUS status = C().handles.UninstallMultiple(handle, pairs);
  va_end(pairs);
  return status;
}

// Needs no core, so it works at any level and even when none is active. Crc32 itself would give 0
// for an empty buffer; the service reports zero length as an error instead.
EFI_STATUS EFIAPI CalculateCrc32(const VOID *data, UINTN size, UINT32 *crc) {
  if (data == nullptr || size == 0 || crc == nullptr) return EFI_INVALID_PARAMETER;
  *crc = Crc32(data, size);
  return EFI_SUCCESS;
}
// UEFI allows the two buffers to overlap, hence memmove and not memcpy. The length test keeps null
// pointers with length 0 away from the C library, where they would be undefined even for no bytes.
VOID EFIAPI CopyMem(VOID *destination, const VOID *source, UINTN length) {
  if (length != 0) std::memmove(destination, source, length);
}
// Size comes before value, the reverse of memset: SetMem(p, 16, 0xFF) becomes memset(p, 0xFF, 16).
VOID EFIAPI SetMem(VOID *buffer, UINTN size, UINT8 value) {
  if (size != 0) std::memset(buffer, value, size);
}

}  // namespace entry
}  // namespace

// Run once from the Impl constructor. Code that later replaces a pointer in the table has to
// recompute the CRC, since the checksum covers the pointers too.
void Core::Impl::FillBootServices() {
  EFI_BOOT_SERVICES &bs = boot_services;
  bs.Hdr.Signature = EFI_BOOT_SERVICES_SIGNATURE;
  bs.Hdr.Revision = EFI_SPECIFICATION_VERSION;
  // Must be set before UpdateCrc, which takes this field as the number of bytes to checksum.
  bs.Hdr.HeaderSize = sizeof(EFI_BOOT_SERVICES);
  bs.RaiseTPL = entry::RaiseTPL;
  bs.RestoreTPL = entry::RestoreTPL;
  bs.AllocatePages = entry::AllocatePages;
  bs.FreePages = entry::FreePages;
  bs.GetMemoryMap = entry::GetMemoryMap;
  bs.AllocatePool = entry::AllocatePool;
  bs.FreePool = entry::FreePool;
  bs.CreateEvent = entry::CreateEvent;
  bs.SetTimer = entry::SetTimer;
  bs.WaitForEvent = entry::WaitForEvent;
  bs.SignalEvent = entry::SignalEvent;
  bs.CloseEvent = entry::CloseEvent;
  bs.CheckEvent = entry::CheckEvent;
  bs.InstallProtocolInterface = entry::InstallProtocolInterface;
  bs.ReinstallProtocolInterface = entry::ReinstallProtocolInterface;
  bs.UninstallProtocolInterface = entry::UninstallProtocolInterface;
  bs.HandleProtocol = entry::HandleProtocol;
  bs.Reserved = nullptr;
  bs.RegisterProtocolNotify = entry::RegisterProtocolNotify;
  bs.LocateHandle = entry::LocateHandle;
  bs.LocateDevicePath = entry::LocateDevicePath;
  bs.InstallConfigurationTable = entry::InstallConfigurationTable;
  bs.LoadImage = entry::LoadImage;
  bs.StartImage = entry::StartImage;
  bs.Exit = entry::Exit;
  bs.UnloadImage = entry::UnloadImage;
  bs.ExitBootServices = entry::ExitBootServices;
  bs.GetNextMonotonicCount = entry::GetNextMonotonicCount;
  bs.Stall = entry::Stall;
  bs.SetWatchdogTimer = entry::SetWatchdogTimer;
  bs.ConnectController = entry::ConnectController;
  bs.DisconnectController = entry::DisconnectController;
  bs.OpenProtocol = entry::OpenProtocol;
  bs.CloseProtocol = entry::CloseProtocol;
  bs.OpenProtocolInformation = entry::OpenProtocolInformation;
  bs.ProtocolsPerHandle = entry::ProtocolsPerHandle;
  bs.LocateHandleBuffer = entry::LocateHandleBuffer;
  bs.LocateProtocol = entry::LocateProtocol;
  bs.InstallMultipleProtocolInterfaces = entry::InstallMultipleProtocolInterfaces;
  bs.UninstallMultipleProtocolInterfaces = entry::UninstallMultipleProtocolInterfaces;
  bs.CalculateCrc32 = entry::CalculateCrc32;
  bs.CopyMem = entry::CopyMem;
  bs.SetMem = entry::SetMem;
  bs.CreateEventEx = entry::CreateEventEx;
  // Last on purpose: an assignment after this line would leave the stored CRC wrong.
  UpdateCrc(&bs.Hdr);
}

}  // namespace host
