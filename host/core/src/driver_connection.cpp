/*
 * Connects drivers to a controller handle and disconnects them again, through the driver binding
 * interfaces in the handle database. Connecting ranks the candidate bindings, offers them the
 * controller one at a time, and may then go on to the child handles. Disconnecting works from the
 * open records drivers left on the controller, and stops a driver's children before the driver
 * itself. Supported, Start and Stop run driver code that can add or remove handles, so handles and
 * bindings are checked again after such calls.
 */
#include "driver_connection.h"

#include <algorithm>

#include "core_impl.h"
#include "efi/protocol/bus_specific_driver_override.h"
#include "efi/protocol/platform_driver_override.h"

namespace host {
namespace {

// Deeper than any real device tree; stops a driver that makes a handle its own child.
constexpr unsigned kMaxTreeDepth = 64;

// Override protocols name drivers by image handle or by driver binding handle.
bool Names(const EFI_HANDLE named, EFI_HANDLE binding_handle, const EFI_DRIVER_BINDING_PROTOCOL *binding) {
  return named != nullptr && (named == binding_handle || named == binding->ImageHandle);
}

}  // namespace

// Compares pointers without reading through binding.protocol, so it can be asked after a driver
// has removed its binding.
bool DriverConnection::StillBound(const Binding &binding) const {
  return core_.handles.Interface(binding.handle, gEfiDriverBindingProtocolGuid) == binding.protocol;
}

// A binding enters the list once, at the first step that names it, and names matching no binding
// add nothing. With bindings of version 1, 3 and 2, no overrides and a caller's list naming the
// first, the order is 1, 3, 2.
std::vector<DriverConnection::Binding> DriverConnection::DriverOrder(EFI_HANDLE controller,
                                                                     EFI_HANDLE *driver_handles) {
  std::vector<Binding> all;
  for (EFI_HANDLE handle : core_.handles.HandlesWith(gEfiDriverBindingProtocolGuid))
    all.push_back(Binding{handle, static_cast<EFI_DRIVER_BINDING_PROTOCOL *>(
                                      core_.handles.Interface(handle, gEfiDriverBindingProtocolGuid))});
  std::vector<Binding> order;
  auto take = [&](EFI_HANDLE named) {
    for (const Binding &binding : all)
      if (Names(named, binding.handle, binding.protocol) &&
          std::none_of(order.begin(), order.end(), [&](const Binding &b) { return b.handle == binding.handle; }))
        order.push_back(binding);
  };

  // 1. The caller's list.
  if (driver_handles != nullptr)
    for (EFI_HANDLE *named = driver_handles; *named != nullptr; ++named) take(*named);
  // 2. The platform's choice.
  void *found = nullptr;
  if (core_.handles.LocateProtocol(&gEfiPlatformDriverOverrideProtocolGuid, nullptr, &found) == EFI_SUCCESS) {
    auto *platform = static_cast<EFI_PLATFORM_DRIVER_OVERRIDE_PROTOCOL *>(found);
    // GetDriver reads the previous answer from named to find the next one, so it starts as null
    // and keeps its value between calls.
    EFI_HANDLE named = nullptr;
    while (platform->GetDriver(platform, controller, &named) == EFI_SUCCESS && named != nullptr) take(named);
  }
  // 3. The bus's choice for this controller.
  if (auto *bus = static_cast<EFI_BUS_SPECIFIC_DRIVER_OVERRIDE_PROTOCOL *>(
          core_.handles.Interface(controller, gEfiBusSpecificDriverOverrideProtocolGuid))) {
    EFI_HANDLE named = nullptr;
    while (bus->GetDriver(bus, &named) == EFI_SUCCESS && named != nullptr) take(named);
  }
  // 4. Everything else, highest version first.
  std::vector<Binding> rest;
  for (const Binding &binding : all)
    if (std::none_of(order.begin(), order.end(), [&](const Binding &b) { return b.handle == binding.handle; }))
      rest.push_back(binding);
  // Stable, so bindings of equal version keep the order HandlesWith gave them.
  std::stable_sort(rest.begin(), rest.end(),
                   [](const Binding &a, const Binding &b) { return a.protocol->Version > b.protocol->Version; });
  order.insert(order.end(), rest.begin(), rest.end());
  return order;
}

EFI_STATUS DriverConnection::ConnectOne(EFI_HANDLE controller, EFI_HANDLE *driver_handles,
                                        EFI_DEVICE_PATH_PROTOCOL *remaining) {
  std::vector<Binding> order = DriverOrder(controller, driver_handles);
  // Marks drivers that accepted the controller, whether Start then worked or not, so each gets at
  // most one Start per call. Every restart of the search uses up one entry, which bounds the outer
  // loop.
  std::vector<bool> taken(order.size(), false);
  bool started = false;
  // After each start the list is asked again from the top: a driver that just started
  // may have added what a preferred one needs.
  for (bool again = true; again;) {
    again = false;
    for (size_t i = 0; i < order.size() && !again; ++i) {
      // An earlier Start may have removed a binding or the controller itself.
      if (taken[i] || !StillBound(order[i]) || !core_.handles.IsHandle(controller)) continue;
      EFI_DRIVER_BINDING_PROTOCOL *binding = order[i].protocol;
      if (binding->Supported(binding, controller, remaining) != EFI_SUCCESS) continue;
      taken[i] = true;
      if (binding->Start(binding, controller, remaining) == EFI_SUCCESS) {
        started = true;
        again = true;
      }
    }
  }
  return started ? EFI_SUCCESS : EFI_NOT_FOUND;
}

// Returns the status of this controller alone; results for descendants are dropped. The caller's
// driver list and remaining path apply to the top controller, and children get null for both. The
// top has depth 0; a handle at depth 64 is still connected, but its children are not visited.
EFI_STATUS DriverConnection::ConnectTree(EFI_HANDLE controller, EFI_HANDLE *driver_handles,
                                         EFI_DEVICE_PATH_PROTOCOL *remaining, bool recursive, unsigned depth) {
  EFI_STATUS status = ConnectOne(controller, driver_handles, remaining);
  if (!recursive || depth >= kMaxTreeDepth) return status;
  for (EFI_HANDLE child : ChildrenOf(controller, nullptr))
    if (core_.handles.IsHandle(child)) ConnectTree(child, nullptr, nullptr, true, depth + 1);
  return status;
}

EFI_STATUS DriverConnection::Connect(EFI_HANDLE controller, EFI_HANDLE *driver_handles,
                                     EFI_DEVICE_PATH_PROTOCOL *remaining, bool recursive) {
  if (!core_.handles.IsHandle(controller)) return EFI_INVALID_PARAMETER;
  return ConnectTree(controller, driver_handles, remaining, recursive, 0);
}

// Finds children through the by-child-controller opens on the controller's protocols. A null
// driver matches every agent, and a child opened through several protocols is listed once.
std::vector<EFI_HANDLE> DriverConnection::ChildrenOf(EFI_HANDLE controller, EFI_HANDLE driver) const {
  std::vector<EFI_HANDLE> children;
  for (const OpenRecord &open : core_.handles.OpensOn(controller))
    if ((open.attributes & EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER) && (driver == nullptr || open.agent == driver) &&
        std::find(children.begin(), children.end(), open.controller) == children.end())
      children.push_back(open.controller);
  return children;
}

EFI_STATUS DriverConnection::DisconnectDriver(EFI_HANDLE controller, EFI_HANDLE driver, EFI_HANDLE child) {
  auto *binding =
      static_cast<EFI_DRIVER_BINDING_PROTOCOL *>(core_.handles.Interface(driver, gEfiDriverBindingProtocolGuid));
  if (binding == nullptr) return EFI_INVALID_PARAMETER;
  std::vector<OpenRecord> opens = core_.handles.OpensOn(controller);
  // A by-driver open is what marks a driver as managing the controller; without one there is
  // nothing to stop, and that counts as success.
  const bool manages = std::any_of(opens.begin(), opens.end(), [&](const OpenRecord &open) {
    return open.agent == driver && (open.attributes & EFI_OPEN_PROTOCOL_BY_DRIVER);
  });
  if (!manages) return EFI_SUCCESS;

  std::vector<EFI_HANDLE> children = ChildrenOf(controller, driver);
  if (child != nullptr) {
    // Only that child goes; the driver keeps the controller.
    if (std::find(children.begin(), children.end(), child) == children.end()) return EFI_SUCCESS;
    return binding->Stop(binding, controller, 1, &child) == EFI_SUCCESS ? EFI_SUCCESS : EFI_DEVICE_ERROR;
  }
  // All children go in one Stop call; if it fails, the driver is left on the controller.
  if (!children.empty() && binding->Stop(binding, controller, children.size(), children.data()) != EFI_SUCCESS)
    return EFI_DEVICE_ERROR;
  // Stopping the children may have removed the binding, leaving no interface to call.
  if (!StillBound(Binding{driver, binding})) return EFI_SUCCESS;
  return binding->Stop(binding, controller, 0, nullptr) == EFI_SUCCESS ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

EFI_STATUS DriverConnection::Disconnect(EFI_HANDLE controller, EFI_HANDLE driver, EFI_HANDLE child) {
  if (!core_.handles.IsHandle(controller)) return EFI_INVALID_PARAMETER;
  if (driver != nullptr && !core_.handles.IsHandle(driver)) return EFI_INVALID_PARAMETER;
  if (child != nullptr && !core_.handles.IsHandle(child)) return EFI_INVALID_PARAMETER;
  if (driver != nullptr) return DisconnectDriver(controller, driver, child);

  // Agents are gathered before the first is stopped, since Stop can change the open records.
  std::vector<EFI_HANDLE> drivers;
  for (const OpenRecord &open : core_.handles.OpensOn(controller))
    if ((open.attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) &&
        std::find(drivers.begin(), drivers.end(), open.agent) == drivers.end())
      drivers.push_back(open.agent);
  EFI_STATUS result = EFI_SUCCESS;
  for (EFI_HANDLE agent : drivers) {
    // An agent without a binding (an application holding the controller) cannot be asked.
    if (!core_.handles.Interface(agent, gEfiDriverBindingProtocolGuid) || !core_.handles.IsHandle(controller)) continue;
    EFI_STATUS status = DisconnectDriver(controller, agent, child);
    // A failure does not end the loop: the remaining drivers are still asked, and the last error
    // is returned.
    if (EFI_ERROR(status)) result = status;
  }
  return result;
}

}  // namespace host
