// Option and order variables under the global variable GUID.
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "efi/global_variable.h"
#include "efi/protocol/variable_lock.h"
#include "load_option/load_option.h"
#include "support/variable.h"

namespace {

// Stores load options and their order lists as firmware variables and keeps the two in step.
// Reading parses the name and the data and then builds a record with its own copies; writing
// serializes the record and sets the variable under the name made from its kind and number. Adding
// an option writes the order before the option, and deleting one shortens the order before the
// option goes. No order is cached between calls: each operation reads the list afresh, changes its
// copy and writes the whole list back.
constexpr UINT32 NonVolatileAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr EFI_GUID ReadOnlyVariableRequestGuid = READ_ONLY_VARIABLE_REQUEST_GUID;

}  // namespace

UINT32 LoadOptionVariableAttributes(LoadOptionKind Kind) {
  // Platform-recovery options lose the non-volatile bit, so they do not survive a reset.
  return Kind == LoadOptionPlatformRecovery ? NonVolatileAttributes & ~EFI_VARIABLE_NON_VOLATILE
                                            : NonVolatileAttributes;
}

EFI_STATUS SetLoadOptionVariable(LoadOptionKind Kind, const CHAR16 *Name, UINTN Size, const VOID *Data) {
  if (!gRT) return EFI_NOT_READY;
  EFI_STATUS status =
      gRT->SetVariable(Name, &gEfiGlobalVariableGuid, LoadOptionVariableAttributes(Kind), Size, Data);
  if (EFI_ERROR(status) || Kind != LoadOptionPlatformRecovery || !gBS) return status;
  // Locked after the write: a lock that holds at once would otherwise refuse the write.
  VOID *interface = nullptr;
  // Locking is best effort: without the protocol the option stays written, and the caller gets the
  // status of the write.
  if (gBS->LocateProtocol(&ReadOnlyVariableRequestGuid, nullptr, &interface) == EFI_SUCCESS && interface) {
    auto *lock = static_cast<ReadOnlyVariableRequest *>(interface);
    lock->LockVariable(lock, Name, &gEfiGlobalVariableGuid);
  }
  return status;
}

// The caller frees Order. A missing variable is an empty list, reported as success with a null
// pointer and a zero count; a kind without an order variable is refused. The count rounds down, so
// five bytes give two entries.
EFI_STATUS ReadLoadOptionOrder(LoadOptionKind Kind, UINT16 **Order, UINTN *Count) {
  if (Order == nullptr || Count == nullptr) return EFI_INVALID_PARAMETER;
  *Order = nullptr;
  *Count = 0;
  const CHAR16 *name = LoadOptionOrderName(Kind);
  if (name == nullptr) return EFI_INVALID_PARAMETER;
  VOID *data = nullptr;
  UINTN size = 0;
  EFI_STATUS status = ReadVariableToPool(name, &gEfiGlobalVariableGuid, &data, &size);
  if (status == EFI_NOT_FOUND) return EFI_SUCCESS;
  if (EFI_ERROR(status)) return status;
  // A stray odd byte is no entry.
  if (size / sizeof(UINT16) == 0) {
    FreePool(data);
    return EFI_SUCCESS;
  }
  *Order = static_cast<UINT16 *>(data);
  *Count = size / sizeof(UINT16);
  return EFI_SUCCESS;
}

EFI_STATUS WriteLoadOptionOrder(LoadOptionKind Kind, const UINT16 *Order, UINTN Count) {
  const CHAR16 *name = LoadOptionOrderName(Kind);
  if (name == nullptr || (Order == nullptr && Count != 0)) return EFI_INVALID_PARAMETER;
  if (!gRT) return EFI_NOT_READY;
  // With Count zero the data size is zero, which deletes the variable; ReadLoadOptionOrder then
  // reports an empty list.
  return gRT->SetVariable(name, &gEfiGlobalVariableGuid, NonVolatileAttributes, Count * sizeof(UINT16), Order);
}

BOOLEAN LoadOptionVariableExists(LoadOptionKind Kind, UINT64 Number) {
  CHAR16 name[LoadOptionNameLength];
  if (EFI_ERROR(FormatLoadOptionName(Kind, Number, name)) || !gRT) return FALSE;
  UINTN size = 0;
  // The zero-size buffer makes this a pure existence test: a variable that holds data answers
  // EFI_BUFFER_TOO_SMALL and nothing is copied.
  EFI_STATUS status = gRT->GetVariable(name, &gEfiGlobalVariableGuid, nullptr, &size, nullptr);
  return status == EFI_BUFFER_TOO_SMALL || status == EFI_SUCCESS;
}

EFI_STATUS ReadLoadOptionVariable(const CHAR16 *Name, const EFI_GUID *VendorGuid, LoadOptionRecord *Record) {
  LoadOptionKind kind;
  UINT64 number = 0;
  // The name is checked before the variable is read, and a null name fails the parse as well.
  // LoadBootOptionsFromOrder takes EFI_INVALID_PARAMETER from here as a malformed option and
  // purges it.
  if (Record == nullptr || VendorGuid == nullptr || !ParseLoadOptionName(Name, &kind, &number))
    return EFI_INVALID_PARAMETER;
  VOID *data = nullptr;
  UINTN size = 0;
  EFI_STATUS status = ReadVariableToPool(Name, VendorGuid, &data, &size);
  if (EFI_ERROR(status)) return status;
  // The raw buffer lives until the function returns, by which time BuildLoadOptionRecord has
  // copied the parts it keeps.
  PoolPtr<VOID> owned(data);
  LoadOptionView view;
  status = ParseLoadOptionData(data, size, &view);
  if (EFI_ERROR(status)) return status;
  // The record's optional-data size is 32 bits.
  if (view.OptionalDataSize > 0xFFFFFFFFU) return EFI_INVALID_PARAMETER;
  status = BuildLoadOptionRecord(Record, number, kind, view.Attributes, view.Description, view.FilePath,
                                 view.OptionalData, static_cast<UINT32>(view.OptionalDataSize));
  if (EFI_ERROR(status)) return status;
  // Set after the build, which zeroes the whole record.
  Record->VendorGuid = *VendorGuid;
  return EFI_SUCCESS;
}

EFI_STATUS WriteLoadOptionVariable(const LoadOptionRecord *Record) {
  if (Record == nullptr || Record->Number > 0xFFFF || Record->FilePath == nullptr ||
      Record->Kind >= LoadOptionKindCount)
    return EFI_INVALID_PARAMETER;
  VOID *data = nullptr;
  UINTN size = 0;
  EFI_STATUS status = SerializeLoadOption(Record->Attributes, Record->Description, Record->FilePath,
                                          Record->OptionalData, Record->OptionalDataSize, &data, &size);
  if (EFI_ERROR(status)) return status;
  PoolPtr<VOID> owned(data);
  CHAR16 name[LoadOptionNameLength];
  // Kind and number were checked on entry, so formatting cannot fail here.
  FormatLoadOptionName(Record->Kind, Record->Number, name);
  return SetLoadOptionVariable(Record->Kind, name, size, data);
}

EFI_STATUS FindFreeOptionNumber(LoadOptionKind Kind, UINT64 *Number) {
  if (Number == nullptr) return EFI_INVALID_PARAMETER;
  UINT16 *order = nullptr;
  UINTN count = 0;
  EFI_STATUS status = ReadLoadOptionOrder(Kind, &order, &count);
  if (EFI_ERROR(status)) return status;
  PoolPtr<UINT16> owned(order);

  BOOLEAN hasNext = FALSE;
  UINT16 next = 0;
  // The number in BootNext is kept back even if no such option exists; otherwise a new option
  // could take it and be started on the next boot by mistake.
  if (Kind == LoadOptionBoot && gRT) {
    UINTN size = sizeof next;
    hasNext = gRT->GetVariable(u"BootNext", &gEfiGlobalVariableGuid, nullptr, &size, &next) == EFI_SUCCESS &&
              size == sizeof next;
  }
  // The counter is wider than 16 bits so that it can pass 0xFFFF and end the loop. With order 0,
  // 1, BootNext 2 and an unlisted Boot0003, the result is 4.
  for (UINT64 candidate = 0; candidate <= 0xFFFF; ++candidate) {
    BOOLEAN used = hasNext && candidate == next;
    for (UINTN i = 0; i < count && !used; ++i) used = order[i] == candidate;
    // An option outside the order still belongs to someone.
    if (!used && !LoadOptionVariableExists(Kind, candidate)) {
      *Number = candidate;
      return EFI_SUCCESS;
    }
  }
  return EFI_OUT_OF_RESOURCES;
}

EFI_STATUS AddLoadOptionVariable(LoadOptionRecord *Record) {
  // Kinds after LoadOptionBoot have no order variable to add to.
  if (Record == nullptr || Record->Kind > LoadOptionBoot) return EFI_INVALID_PARAMETER;
  if (Record->Number == LoadOptionNoNumber) {
    UINT64 number = 0;
    EFI_STATUS status = FindFreeOptionNumber(Record->Kind, &number);
    if (EFI_ERROR(status)) return status;
    // The chosen number stays in the record even when a later step fails.
    Record->Number = number;
  }
  if (Record->Number > 0xFFFF) return EFI_INVALID_PARAMETER;

  UINT16 *order = nullptr;
  UINTN count = 0;
  EFI_STATUS status = ReadLoadOptionOrder(Record->Kind, &order, &count);
  if (EFI_ERROR(status)) return status;
  PoolPtr<UINT16> owned(order);
  // A number already listed ends the call before either variable is written.
  for (UINTN i = 0; i < count; ++i)
    if (order[i] == Record->Number) return EFI_ALREADY_STARTED;

  PoolPtr<UINT16> grown(static_cast<UINT16 *>(ReallocatePool(count * sizeof(UINT16), (count + 1) * sizeof(UINT16),
                                                             owned.Release())));
  if (!grown) return EFI_OUT_OF_RESOURCES;
  // The new option goes to the end of the order, behind those already there.
  grown.Get()[count] = static_cast<UINT16>(Record->Number);
  status = WriteLoadOptionOrder(Record->Kind, grown.Get(), count + 1);
  if (EFI_ERROR(status)) return status;
  status = WriteLoadOptionVariable(Record);
  // The order entry is taken back; the option's own failure is what the caller hears.
  if (EFI_ERROR(status)) DeleteLoadOptionVariable(Record->Number, Record->Kind);
  return status;
}

EFI_STATUS DeleteLoadOptionVariable(UINT64 Number, LoadOptionKind Kind) {
  if (Kind >= LoadOptionKindCount || Number > 0xFFFF) return EFI_INVALID_PARAMETER;
  // Platform-recovery options have no order variable, and ReadLoadOptionOrder would refuse the
  // kind.
  if (Kind != LoadOptionPlatformRecovery) {
    UINT16 *order = nullptr;
    UINTN count = 0;
    EFI_STATUS status = ReadLoadOptionOrder(Kind, &order, &count);
    if (EFI_ERROR(status)) return status;
    PoolPtr<UINT16> owned(order);
    for (UINTN i = 0; i < count; ++i) {
      if (order[i] != Number) continue;
      // Closes the gap: taking 1 out of 3, 1, 2 moves one entry down and leaves 3, 2. Removing the
      // last entry moves nothing.
      CopyMem(&order[i], &order[i + 1], (count - i - 1) * sizeof(UINT16));
      // The order goes first: an option left out of it is harmless, an entry without its
      // option is not.
      status = WriteLoadOptionOrder(Kind, order, count - 1);
      if (EFI_ERROR(status)) return status;
      break;
    }
  }
  CHAR16 name[LoadOptionNameLength];
  FormatLoadOptionName(Kind, Number, name);
  if (!gRT) return EFI_NOT_READY;
  // Zero size and zero attributes delete the variable; an option that does not exist comes back as
  // EFI_NOT_FOUND.
  return gRT->SetVariable(name, &gEfiGlobalVariableGuid, 0, 0, nullptr);
}
