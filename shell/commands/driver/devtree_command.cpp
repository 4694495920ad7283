// devtree: the tree of controllers, from each root (a device without parents) down
// through the children their drivers created.
#include "base/guards.h"
#include "base/pool.h"
#include "driver_command.h"
#include "efi/protocol/driver_binding.h"
#include "efi/protocol/loaded_image.h"
#include "handle_relations_view.h"
#include "shell/client_library.h"
#include "shell/handle_info.h"
#include "support/device_path.h"
#include "support/hii.h"
#include "support/print.h"

namespace {

const ArgSpec DevtreeFlags[] = {{u"-d", ArgSwitch}, {u"-l", ArgValue}, {nullptr, ArgTableEnd}};

// A faulty driver can make the child relation a cycle: a branch never revisits a handle
// of its own path, and never runs deeper than this.
constexpr UINTN MaxDepth = 64;

struct TreeWalk {
  const CHAR8 *Language;
  UINT32 NameFlags;
  const CHAR16 *LineFormat;   // string 81 in the language
  EFI_HANDLE Path[MaxDepth];  // the handles from the root down to the current one
  UINTN Depth;
};

BOOLEAN OnPath(const TreeWalk &Walk, EFI_HANDLE Handle) {
  for (UINTN i = 0; i < Walk.Depth; ++i)
    if (Walk.Path[i] == Handle) return TRUE;
  return FALSE;
}

SHELL_STATUS PrintDeviceTreeBranch(EFI_HANDLE Handle, TreeWalk &Walk, UINTN Indent) {
  if (ClientBreakRequested()) return SHELL_ABORTED;
  if (HandleHasProtocol(Handle, gEfiDriverBindingProtocolGuid) ||
      HandleHasProtocol(Handle, gEfiLoadedImageProtocolGuid))
    return SHELL_SUCCESS;
  PoolPtr<CHAR16> format(AppendFormatted(nullptr, u"%%%ds %s", static_cast<UINT32>(Indent), Walk.LineFormat));
  if (!format) return SHELL_OUT_OF_RESOURCES;
  PoolPtr<CHAR16> name(DeviceNameOf(Handle, Walk.NameFlags, Walk.Language));
  PrintFormatAt(AtCursor, AtCursor, format.Get(), u"", HandleNumber(Handle), name ? name.Get() : u"Unknown");
  if (Walk.Depth >= MaxDepth) return SHELL_SUCCESS;
  Walk.Path[Walk.Depth++] = Handle;
  HandleSet children;
  ChildrenOf(Handle, children);
  SHELL_STATUS status = SHELL_SUCCESS;
  for (UINTN i = 0; i < children.Count && status == SHELL_SUCCESS; ++i)
    if (!OnPath(Walk, children[i])) status = PrintDeviceTreeBranch(children[i], Walk, Indent + 2);
  --Walk.Depth;
  return status;
}

}  // namespace

SHELL_STATUS EFIAPI DevtreeCommandMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!DriverKit::Start({u"devtree", DevtreeFlags}, args, &status)) return status;
  if (args.Count() > 1) {
    DriverKit::Print(DrvToken::TooManyArguments, u"devtree");
    return SHELL_INVALID_PARAMETER;
  }
  if (LanguageFlagLacksValue(args, u"devtree")) return SHELL_INVALID_PARAMETER;
  PoolPtr<CHAR8> language(LanguageFromText(args.Value(u"-l")));
  PoolPtr<CHAR16> line(LookupHiiText(gDriverHiiHandle, DrvToken::DevtreeLine, language.Get()));
  if (!line) return SHELL_NOT_FOUND;
  PoolPtr<TreeWalk> walk(static_cast<TreeWalk *>(AllocateZeroPool(sizeof(TreeWalk))));
  if (!walk) return SHELL_OUT_OF_RESOURCES;
  walk->Language = language.Get();
  walk->NameFlags = args.Has(u"-d") ? EFI_DEVICE_NAME_USE_DEVICE_PATH
                                    : EFI_DEVICE_NAME_USE_COMPONENT_NAME | EFI_DEVICE_NAME_USE_DEVICE_PATH;
  walk->LineFormat = line.Get();

  if (args.At(1) != nullptr) {
    EFI_HANDLE handle = HandleFromText(args.At(1));
    if (handle == nullptr) {
      DriverKit::Print(DrvToken::HandleNotFound, u"devtree", args.At(1));
      return SHELL_INVALID_PARAMETER;
    }
    return PrintDeviceTreeBranch(handle, *walk, 0);
  }
  // Every handle in the firmware's order, not the index numbers: a number whose handle
  // is gone must not end the walk.
  PoolPtr<EFI_HANDLE> handles(CollectHandlesForGuid(nullptr));
  if (!handles) return SHELL_SUCCESS;
  for (EFI_HANDLE *each = handles.Get(); *each != nullptr; ++each) {
    if (GetHandleDevicePath(*each) == nullptr) continue;
    HandleSet parents;
    ParentsOf(*each, parents);
    if (parents.Count > 0) continue;
    status = PrintDeviceTreeBranch(*each, *walk, 0);
    if (status != SHELL_SUCCESS) return status;
  }
  return SHELL_SUCCESS;
}
