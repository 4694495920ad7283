/*
 * Asks the platform to lock the variables that back HII tokens marked for it. The notification
 * handler looks up the lock protocol, returning quietly if it is absent, and then passes over the
 * local tokens of the PEI and DXE images.
 */
#include "variable_locks.h"

#include "base/globals.h"
#include "config_database.h"

namespace knobstore {

VOID EFIAPI OnVariableLockProtocol(EFI_EVENT Event, VOID *Context) {
  const EFI_GUID guid = READ_ONLY_VARIABLE_REQUEST_GUID;
  ReadOnlyVariableRequest *lock = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&guid, nullptr, reinterpret_cast<VOID **>(&lock))) || lock == nullptr) return;
  LockReadOnlyVariables(gConfigDatabase.Pei, lock);
  LockReadOnlyVariables(gConfigDatabase.Dxe, lock);
}

VOID LockReadOnlyVariables(const DatabaseImage &Image, const ReadOnlyVariableRequest *Lock) {
  for (UINT32 i = 0; i < Image.LocalTokenCount; ++i) {
    ResolvedToken resolved{};
    HiiEntry entry{};
    const CHAR16 *name = nullptr;
    const EFI_GUID *vendor = nullptr;
    // Tokens are resolved for the SKU in force at this moment. One that fails any step is passed
    // over, so the rest are still handled.
    if (!ResolveForSku({&Image, i}, CurrentSku(), &resolved) || !resolved.Word.IsHii() ||
        !ReadHiiEntry(Image, resolved.Location, &entry) || (entry.Property & HiiPropertyLockVariable) == 0 ||
        !HiiVariable(Image, entry, &name, &vendor))
      continue;
    // Nothing here depends on the outcome: a refused lock leaves the variable as it was.
    Lock->LockVariable(Lock, name, vendor);
  }
}

}  // namespace knobstore
