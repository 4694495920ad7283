// Protocol names: the names the shell shows for protocol GUIDs (dh, GetGuidName) and the
// GUIDs it finds for names, the names images add at run time (RegisterGuidName), and the
// dump routines that describe a protocol's instance on a handle in a line or more.
//
// The names are strings of the shell's handle-information package, so they follow the
// current language; the package is published on first use. Rows are searched in three
// sets: the names registered at run time, the hosted platform's own services and the
// main table of the protocols of the UEFI and PI specifications.
#pragma once
#include "efi/hii_package.h"
#include "efi/system_table.h"

// Returns a new pool text (the caller frees it), or null when the protocol cannot be
// opened on the handle or a string is missing. The texts keep "%H" and "%N" escapes for
// the caller's coloured print.
typedef CHAR16 *(*ProtocolDumpRoutine)(EFI_HANDLE Handle, BOOLEAN Verbose);

struct GuidNameRow {
  UINT64 Token;              // the name's string id (16-bit) in the handle-information package
  const EFI_GUID *Guid;      // null ends a table
  ProtocolDumpRoutine Dump;  // null: no dump
};

// The rows before the first run-time one: the hosted platform's and the main table.
constexpr UINTN BuiltinGuidNameCount = 299;

// Publishes the handle-information package for the shell's image handle on first use;
// its HII handle, or null when it cannot be published.
EFI_HII_HANDLE EnsureHandleInfoPackage();
// Withdraws the package (tear-down); the next use publishes it again.
VOID RemoveHandleInfoPackage();

// The first row for Guid: run-time rows first, then the hosted platform's, then the main
// table. Null for an unknown or null Guid.
const GuidNameRow *FindGuidNameRow(const EFI_GUID *Guid);

// The name of Guid in Language (null: "PlatformLang", else the package's first
// language), a new pool string; null for an unknown GUID.
CHAR16 *LookupProtocolName(const EFI_GUID *Guid, const CHAR8 *Language);

// The GUID whose name equals Name caselessly (collation), looked for in the hosted
// platform's rows, the main table, then the run-time rows. *Guid points into the row and
// stays the shell's. EFI_INVALID_PARAMETER for a null Name or Guid, EFI_NOT_FOUND.
EFI_STATUS LookupGuidByName(const CHAR16 *Name, const CHAR8 *Language, const EFI_GUID **Guid);

// Fills Guids (*Count entries of the caller's) with pointers to every known GUID: the
// hosted platform's three, the main table's 296 and the run-time ones, in that order.
// EFI_BUFFER_TOO_SMALL with the count needed in *Count when it is smaller;
// EFI_INVALID_PARAMETER for a null Count.
EFI_STATUS ListKnownProtocolGuids(const EFI_GUID **Guids, UINTN *Count);

// The row's dump of the protocol on Handle; null without a row or a routine.
CHAR16 *DumpProtocolOnHandle(EFI_HANDLE Handle, const EFI_GUID *Guid, BOOLEAN Verbose);

// EFI_SHELL_PROTOCOL.RegisterGuidName: EFI_INVALID_PARAMETER for a null argument,
// EFI_ACCESS_DENIED for a GUID that already has a name, EFI_OUT_OF_RESOURCES when the
// name cannot be stored in every language of the package.
EFI_STATUS EFIAPI ShellRegisterGuidName(const EFI_GUID *Guid, const CHAR16 *GuidName);

// Frees the run-time rows (tear-down).
VOID FreeRegisteredGuidNames();

// The name of a memory type (0-13 and 15) for the Loaded Image dump; null otherwise.
const CHAR16 *MemoryTypeName(UINT32 Type);
