// The bcfg command set: its string tokens, its HII handle, its command kit, and the
// operation record the parser fills and each operation carries out.
#pragma once
#include "efi/protocol/device_path.h"
#include "efi/shell_types.h"
#include "efi/system_table.h"
#include "load_option/load_option.h"
#include "shell/command_kit.h"

namespace BcfgToken {
constexpr UINT16 NoMemory = 2;             // "%H%s%N: Memory is not available.\r\n"
constexpr UINT16 UnknownFlag = 3;          // "%H%s%N: Unknown flag - '%H%s%N'\r\n"
constexpr UINT16 MissingFlagValue = 4;     // "%H%s%N: Missing argument for flag - '%H%s%N'\r\n"
constexpr UINT16 InvalidArgument = 5;      // "%H%s%N: Invalid argument - '%H%s%N'\r\n"
constexpr UINT16 NoTarget = 6;             // "%H%s%N: Driver or Boot must be selected.\r\n"
constexpr UINT16 HotKeyNeedsBoot = 7;      // "%H%s%N: Boot must be selected for hot key options.\r\n"
constexpr UINT16 TooFewArguments = 8;      // "%H%s%N: Too few arguments.\r\n"
constexpr UINT16 TooManyArguments = 9;     // "%H%s%N: Too many arguments\r\n"
constexpr UINT16 CannotOpenFile = 10;      // "%H%s%N: Cannot open file - '%H%s%N'\r\n"
constexpr UINT16 FileNotFound = 11;        // "%H%s%N: File not found - '%H%s%N'\r\n"
constexpr UINT16 AllocationFailed = 12;    // "%H%s%N: Memory allocation was not successful.\r\n"
constexpr UINT16 CannotWrite = 13;         // "%H%s%N: Unable to write to '%H%s%N'\r\n"
constexpr UINT16 CannotRead = 14;          // "%H%s%N: Unable to read from '%H%s%N'\r\n"
constexpr UINT16 VariableCorrupt = 15;     // "%H%s%N: Variable '%H%s%N' corrupt.\r\n"
constexpr UINT16 HandleHasNoPath = 16;     // "%H%s%N: The handle [%H%02x%N] does not have DevicePath.\r\n"
constexpr UINT16 MultipleFiles = 17;       // "%H%s%N: The file '%H%s%N' matches multiple files.\r\n"
constexpr UINT16 FileDidNotOpen = 18;      // "%H%s%N: The file '%H%s%N' did not open.\r\n"
constexpr UINT16 FileHasNoPath = 19;       // "%H%s%N: The file '%H%s%N' could not convert to DevPath.\r\n"
constexpr UINT16 NoUnusedNumber = 20;      // "%H%s%N: Could not find unused target index.\r\n"
constexpr UINT16 Target = 21;              // "Target = %04x.\r\n"
constexpr UINT16 CannotSet = 22;           // "%H%s%N: Unable to set %H%s%N\r\n"
constexpr UINT16 NoFreeKeyNumber = 23;     // "...Cannot create Key#### variable: All the numbers ... have been used.\r\n"
constexpr UINT16 NumberTooLarge = 24;      // "%H%s%N: Numbers must be under %d.\r\n"
constexpr UINT16 NoOptions = 25;           // "No options found.\r\n"
constexpr UINT16 OptionLines = 26;         // "Option: %B%02x%N. Variable: %B%-11s%N\r\n  Desc ..."
constexpr UINT16 BcfgHelp = 27;
}  // namespace BcfgToken

// The set's published string package (0 until it is published).
extern EFI_HII_HANDLE gBcfgHiiHandle;

// The set's start and messages (shell/command_kit.h).
using BcfgKit = CommandSetKit<gBcfgHiiHandle, BcfgToken::UnknownFlag>;

// The name every message of the command begins with.
inline constexpr const CHAR16 *BcfgName = u"bcfg";

SHELL_STATUS EFIAPI BcfgCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

enum class BcfgTarget : UINT32 { Boot = 0, Driver = 1, None = 2 };
enum class BcfgType : UINT32 {
  Dump = 0,
  Add = 1,
  Addp = 2,
  Addh = 3,
  Remove = 4,
  Move = 5,
  OptionalData = 6,
  Modify = 7,
  ModifyFile = 8,
  ModifyPartition = 9,
  ModifyHandle = 10,
  None = 11,
};

// One bcfg command line, parsed. The texts point into the parsed arguments.
struct BcfgOperation {
  BcfgTarget Target = BcfgTarget::None;
  BcfgType Type = BcfgType::None;
  UINT64 Number1 = 0;         // a position in the order (add: where to insert)
  UINT64 Number2 = 0;         // mv: the new position
  UINT64 HandleIndex = 0;     // addh, modh
  const CHAR16 *FileName = nullptr;
  const CHAR16 *Description = nullptr;
  const CHAR16 *OptData = nullptr;  // the "-opt" value
  BOOLEAN Verbose = FALSE;
  UINT16 *Order = nullptr;    // the order variable (owned by the command), null when absent
  UINTN Count = 0;
};

inline LoadOptionKind KindOf(BcfgTarget Target) {
  return Target == BcfgTarget::Driver ? LoadOptionDriver : LoadOptionBoot;
}

// Each operation returns the command's status.
SHELL_STATUS BcfgDump(const BcfgOperation &Op);
SHELL_STATUS BcfgAdd(const BcfgOperation &Op);
SHELL_STATUS BcfgRemove(const BcfgOperation &Op);
SHELL_STATUS BcfgMove(const BcfgOperation &Op);
SHELL_STATUS BcfgModify(const BcfgOperation &Op);
SHELL_STATUS BcfgOptionalData(const BcfgOperation &Op);

// Device paths for options. On success (0) *Path is a pool path the caller frees; any
// other result has been reported (where the command reports it) and is the status.
// From a file (wildcards allowed, exactly one match); FromPartition keeps the path from
// its first hard-drive node on.
SHELL_STATUS PathFromFile(const CHAR16 *FileName, BOOLEAN FromPartition, EFI_DEVICE_PATH_PROTOCOL **Path);
// The handle of a typed handle number; null (reported) when there is none.
EFI_HANDLE HandleOfIndex(UINT64 Index);
// TRUE when drivers manage the handle, it has parents or it has children.
BOOLEAN IsControllerHandle(EFI_HANDLE Handle);
// The image's device: its DeviceHandle's path with its FilePath appended (pool), or null.
EFI_DEVICE_PATH_PROTOCOL *LoadedImagePath(EFI_HANDLE Handle);
