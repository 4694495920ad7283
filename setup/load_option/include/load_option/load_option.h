// Boot, driver, system-preparation and platform-recovery options: the stored
// EFI_LOAD_OPTION layout, the variable names, and the operations that read, write, add,
// delete and number options. This is the only code that knows the layout; the shell's
// bcfg and Setupra both go through it.
//
// Stored layout (little-endian, packed): UINT32 Attributes; UINT16 FilePathListLength;
// CHAR16 Description[] with its NUL; FilePathListLength bytes of device path, ending in
// an End Entire node; the rest is optional data.
#pragma once
#include "efi/protocol/device_path.h"
#include "efi/status.h"

enum LoadOptionKind : UINT32 {
  LoadOptionDriver = 0,
  LoadOptionSysPrep = 1,
  LoadOptionBoot = 2,
  LoadOptionPlatformRecovery = 3,
};
constexpr UINT32 LoadOptionKindCount = 4;

// A record's number before it has one.
constexpr UINT64 LoadOptionNoNumber = 0x10000;

// Characters of a buffer that holds any option name ("PlatformRecovery0000" and more).
constexpr UINTN LoadOptionNameLength = 42;

// One option in memory. It owns Description, FilePath and OptionalData (not ExitData).
struct LoadOptionRecord {
  UINT64 Number;
  LoadOptionKind Kind;
  UINT32 Attributes;
  CHAR16 *Description;
  EFI_DEVICE_PATH_PROTOCOL *FilePath;
  UINT8 *OptionalData;        // null exactly when OptionalDataSize is 0
  UINT32 OptionalDataSize;
  EFI_GUID VendorGuid;        // the variable's GUID; zero for a record built from parts
  EFI_STATUS Status;          // of the last boot attempt
  CHAR16 *ExitData;
  UINT64 ExitDataSize;
};

// "Driver", "SysPrep", "Boot", "PlatformRecovery"; null for an invalid kind.
const CHAR16 *LoadOptionKindName(LoadOptionKind Kind);
// "DriverOrder", "SysPrepOrder", "BootOrder"; null for PlatformRecovery and invalid kinds.
const CHAR16 *LoadOptionOrderName(LoadOptionKind Kind);

// The kind name followed by the number in four upper-case hexadecimal digits.
// EFI_INVALID_PARAMETER for an invalid kind or a number above 0xFFFF.
EFI_STATUS FormatLoadOptionName(LoadOptionKind Kind, UINT64 Number, CHAR16 (&Name)[LoadOptionNameLength]);
// TRUE for a kind name followed by exactly four digits '0'-'9' or 'A'-'F'.
BOOLEAN ParseLoadOptionName(const CHAR16 *Name, LoadOptionKind *Kind, UINT64 *Number);

// A stored option checked and taken apart in place: the pointers point into the data.
struct LoadOptionView {
  UINT32 Attributes;
  UINT16 FilePathListLength;
  const CHAR16 *Description;      // inside the data, NUL-terminated there
  UINTN DescriptionSize;          // bytes, with the NUL
  const EFI_DEVICE_PATH_PROTOCOL *FilePath;
  UINTN FilePathSize;             // bytes of the path up to and with its End Entire node
  const UINT8 *OptionalData;      // null when none
  UINTN OptionalDataSize;
};

// EFI_INVALID_PARAMETER unless the data holds more than the fixed header, a description
// whose NUL lies inside the data, a non-zero FilePathListLength that fits, and a path of
// nodes of at least 4 bytes each that ends in an End Entire node within
// FilePathListLength. Nothing outside Size bytes is read.
EFI_STATUS ParseLoadOptionData(const VOID *Data, UINTN Size, LoadOptionView *View);

// One pool block (caller frees) in the stored layout. A null Description is the empty
// text. EFI_INVALID_PARAMETER for a path that is missing, not well formed or longer than
// FilePathListLength can say (65535 bytes), or optional data given by half.
EFI_STATUS SerializeLoadOption(UINT32 Attributes, const CHAR16 *Description, const EFI_DEVICE_PATH_PROTOCOL *FilePath,
                               const VOID *OptionalData, UINTN OptionalDataSize, VOID **Data, UINTN *Size);

// The variable attributes an option of that kind is written with: platform-recovery
// options are volatile.
UINT32 LoadOptionVariableAttributes(LoadOptionKind Kind);
// Writes an option variable with the attributes of its kind; a platform-recovery option
// is then locked (the lock's answer does not change the result).
EFI_STATUS SetLoadOptionVariable(LoadOptionKind Kind, const CHAR16 *Name, UINTN Size, const VOID *Data);

// The record gets the number, kind and attributes and its own copies of the parts.
// EFI_INVALID_PARAMETER for a null record, description or path, a path that is not well
// formed, optional data given by half, or an invalid kind.
EFI_STATUS BuildLoadOptionRecord(LoadOptionRecord *Record, UINT64 Number, LoadOptionKind Kind, UINT32 Attributes,
                                 const CHAR16 *Description, const EFI_DEVICE_PATH_PROTOCOL *FilePath,
                                 const VOID *OptionalData, UINT32 OptionalDataSize);
// EFI_INVALID_PARAMETER for a name that is no option name or data that does not check;
// EFI_NOT_FOUND for an absent variable; else the read's error.
EFI_STATUS ReadLoadOptionVariable(const CHAR16 *Name, const EFI_GUID *VendorGuid, LoadOptionRecord *Record);
// EFI_INVALID_PARAMETER for a record without number or path, or of an invalid kind;
// else the write's status.
EFI_STATUS WriteLoadOptionVariable(const LoadOptionRecord *Record);
// Numbers the record when it has no number, appends it to its order, then writes the
// option; a failed option write takes the number out of the order again and its own
// error is returned. EFI_ALREADY_STARTED (nothing written) when the number is in the
// order already; EFI_INVALID_PARAMETER for platform-recovery and invalid kinds.
EFI_STATUS AddLoadOptionVariable(LoadOptionRecord *Record);
// Takes the first occurrence of the number out of its order, then deletes the option.
// A failed order write deletes nothing and is returned.
EFI_STATUS DeleteLoadOptionVariable(UINT64 Number, LoadOptionKind Kind);
// The smallest number neither in the kind's order nor (for Boot) "BootNext", nor held by
// an option variable that exists outside the order. EFI_OUT_OF_RESOURCES when none is left.
EFI_STATUS FindFreeOptionNumber(LoadOptionKind Kind, UINT64 *Number);
// Every option "BootOrder" names, in its order. Options whose variable is missing or does
// not check are taken out of "BootOrder" and deleted; other read failures skip the option
// and leave it. *Array is null (and *Count 0) when there is none.
EFI_STATUS LoadBootOptionsFromOrder(LoadOptionRecord **Array, UINTN *Count);
// The index of the first record equal to Key (everything but the number and boot
// results), or -1.
INTN FindLoadOptionInArray(const LoadOptionRecord *Key, const LoadOptionRecord *Array, UINTN Count);
// Frees what the record owns and zeroes those fields; EFI_NOT_FOUND for null.
EFI_STATUS FreeLoadOptionRecord(LoadOptionRecord *Record);
// Frees every record and the array; EFI_NOT_FOUND for null.
EFI_STATUS FreeLoadOptionArray(LoadOptionRecord *Array, UINTN Count);

// The kind's order variable as a pool array (caller frees); an absent order is no error
// and gives a null array and a count of 0. EFI_INVALID_PARAMETER for a kind without order.
EFI_STATUS ReadLoadOptionOrder(LoadOptionKind Kind, UINT16 **Order, UINTN *Count);
// Writes the kind's order (attributes 7); a count of 0 deletes it.
EFI_STATUS WriteLoadOptionOrder(LoadOptionKind Kind, const UINT16 *Order, UINTN Count);
// TRUE when the option variable of that kind and number exists (in any size).
BOOLEAN LoadOptionVariableExists(LoadOptionKind Kind, UINT64 Number);
