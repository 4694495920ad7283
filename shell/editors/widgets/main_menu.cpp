// The menu: function keys and control keys mapped to the editor's commands. Nothing of
// it is drawn.
#include "base/memory.h"
#include "base/pool.h"
#include "editors/widgets.h"

namespace {

EditorMenuItem *gItems = nullptr;
UINTN gItemCount = 0;
const EditorCommand *gControlKeys = nullptr;

constexpr UINT16 ScanF1 = 0x0B;

}  // namespace

EFI_STATUS LoadMenuTable(const EditorMenuItem *Items, const EditorCommand *ControlKeys) {
  MenuCleanup();
  UINTN count = 0;
  while (Items[count].Command != nullptr) ++count;
  gItems = AllocateZeroPoolOf<EditorMenuItem>(count + 1);
  if (gItems == nullptr) return EFI_OUT_OF_RESOURCES;
  CopyMem(gItems, Items, count * sizeof(EditorMenuItem));
  gItemCount = count;
  gControlKeys = ControlKeys;
  return EFI_SUCCESS;
}

EFI_STATUS DispatchFunctionKey(const EFI_INPUT_KEY &Key) {
  UINTN index = static_cast<UINTN>(Key.ScanCode) - ScanF1;
  if (Key.ScanCode < ScanF1 || index >= gItemCount) return SetStatusText(u"Unknown Command"), EFI_SUCCESS;
  return gItems[index].Command();
}

EFI_STATUS DispatchControlKey(const EFI_INPUT_KEY &Key) {
  if (Key.UnicodeChar >= ControlKeyCount || gControlKeys == nullptr || gControlKeys[Key.UnicodeChar] == nullptr)
    return EFI_NOT_FOUND;
  gControlKeys[Key.UnicodeChar]();
  return EFI_SUCCESS;
}

VOID MenuCleanup() {
  FreePool(gItems);
  gItems = nullptr;
  gItemCount = 0;
  gControlKeys = nullptr;
}
