// The driver-model command set: its string tokens, its HII handle, its command kit and
// what its handlers share (handle numbers typed and shown in hexadecimal, driver and
// image names, the status mapping and the console connection).
#pragma once
#include "efi/shell_types.h"
#include "efi/system_table.h"
#include "shell/command_kit.h"

namespace DrvToken {
constexpr UINT16 UnknownFlag = 2;
constexpr UINT16 BadValue = 3;
constexpr UINT16 InvalidArgument = 4;
constexpr UINT16 TooFewArguments = 5;
constexpr UINT16 TooManyArguments = 6;
constexpr UINT16 HandleNotFound = 7;
constexpr UINT16 FlagsConflict = 8;
constexpr UINT16 MissingArgument = 9;
constexpr UINT16 NotValidHandle = 10;
constexpr UINT16 ProtocolRequired = 12;
constexpr UINT16 FileNotFound = 13;
constexpr UINT16 FileExists = 14;
constexpr UINT16 CannotOpenFile = 15;
constexpr UINT16 WriteFileError = 16;
constexpr UINT16 ReadFileError = 17;
constexpr UINT16 FunctionReturned = 19;
constexpr UINT16 SfoHeader = 20;
constexpr UINT16 AvailableDiagnostics = 21;
constexpr UINT16 DiagDriver = 22;
constexpr UINT16 NoControllers = 23;
constexpr UINT16 HandleResult = 24;
constexpr UINT16 TripleResult = 25;
constexpr UINT16 NothingConnected = 26;
constexpr UINT16 NoConfigurable = 27;
constexpr UINT16 CfgComplete = 28;
constexpr UINT16 CfgUpdated = 29;
constexpr UINT16 CfgHiiAccess = 30;
constexpr UINT16 CfgDriverLine = 31;
constexpr UINT16 CfgControllerLine = 32;
constexpr UINT16 CfgChildLine = 33;
constexpr UINT16 CfgRestart = 34;
constexpr UINT16 CfgStop = 35;
constexpr UINT16 CfgPressEnter = 36;
constexpr UINT16 CfgNone = 37;
constexpr UINT16 CfgController = 38;
constexpr UINT16 CfgForceHeading = 39;
constexpr UINT16 CfgValidateHeading = 40;
constexpr UINT16 CfgSetHeading = 41;
constexpr UINT16 CfgNotSupported = 42;
constexpr UINT16 CfgOptionsSet = 43;
constexpr UINT16 CfgOptionsNotSet = 44;
constexpr UINT16 CfgDefaultsForced = 45;
constexpr UINT16 CfgForceFailed = 46;
constexpr UINT16 CfgOptionsValid = 47;
constexpr UINT16 CfgOptionsNotValid = 48;
constexpr UINT16 CfgPathNotFound = 49;
constexpr UINT16 DevicesHeading = 50;
constexpr UINT16 DevicesLine = 51;
constexpr UINT16 DevicesSfoLine = 52;
constexpr UINT16 DriversHeading = 53;
constexpr UINT16 DriversLine = 54;
constexpr UINT16 DriversSfoLine = 55;
constexpr UINT16 GuidNameLine = 56;
constexpr UINT16 UnknownProtocolName = 57;
constexpr UINT16 UnknownProtocolGuid = 58;
constexpr UINT16 DhListLine = 59;
constexpr UINT16 DhAll = 60;
constexpr UINT16 DhByGuid = 61;
constexpr UINT16 DhByName = 62;
constexpr UINT16 DhOneLine = 63;
constexpr UINT16 DhOneVerbose = 64;
constexpr UINT16 DhSfo = 65;
constexpr UINT16 DhControllerName = 66;
constexpr UINT16 DhControllerPart = 67;
constexpr UINT16 DhManagedBy = 68;
constexpr UINT16 DhManagingDriver = 70;
constexpr UINT16 DhParents = 71;
constexpr UINT16 DhParent = 72;
constexpr UINT16 DhChildren = 73;
constexpr UINT16 DhChild = 74;
constexpr UINT16 DhDriverChild = 75;
constexpr UINT16 DhDriverName = 76;
constexpr UINT16 DhDriverImage = 77;
constexpr UINT16 DhDriverPart = 78;
constexpr UINT16 DhManaging = 79;
constexpr UINT16 DhManagedController = 80;
constexpr UINT16 DevtreeLine = 81;
constexpr UINT16 UnloadPrompt = 82;
constexpr UINT16 OpeninfoHandle = 83;
constexpr UINT16 OpeninfoEntry = 84;
constexpr UINT16 OpeninfoEntryNoController = 85;
constexpr UINT16 DiagTriple = 86;

// The commands' help pages.
constexpr UINT16 DrvcfgHelp = 87;
constexpr UINT16 DriversHelp = 88;
constexpr UINT16 DisconnectHelp = 89;
constexpr UINT16 DhHelp = 90;
constexpr UINT16 DevtreeHelp = 91;
constexpr UINT16 DevicesHelp = 92;
constexpr UINT16 ConnectHelp = 93;
constexpr UINT16 OpeninfoHelp = 94;
constexpr UINT16 DrvdiagHelp = 95;
constexpr UINT16 ReconnectHelp = 96;
constexpr UINT16 UnloadHelp = 97;
}  // namespace DrvToken

// The set's published string package (0 until the constructor list published it).
extern EFI_HII_HANDLE gDriverHiiHandle;
using DriverKit = CommandSetKit<gDriverHiiHandle, DrvToken::UnknownFlag>;

SHELL_STATUS EFIAPI ConnectCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI DevicesCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI OpeninfoCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI DisconnectCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ReconnectCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI UnloadCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI DrvdiagCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI DhCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI DriversCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI DevtreeCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI DrvcfgCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

// The handle a typed number names (hexadecimal, the whole text); null when the text is
// no number or names no handle.
EFI_HANDLE HandleFromText(const CHAR16 *Text);
// The handle's index number, as the messages show it.
UINT32 HandleNumber(EFI_HANDLE Handle);
// TRUE when the handle carries the protocol (a test-protocol open).
BOOLEAN HandleHasProtocol(EFI_HANDLE Handle, const EFI_GUID &Guid);
// The command status of a firmware status for disconnect, unload and drvdiag: security
// violation 26, invalid parameter 2, any other error 14, success 0.
SHELL_STATUS DriverModelStatusOf(EFI_STATUS Status);
// A pool 8-bit copy of a typed language code; null for null.
CHAR8 *LanguageFromText(const CHAR16 *Text);
// "-l" given without a value: prints the message and gives TRUE.
BOOLEAN LanguageFlagLacksValue(const CommandArgs &Args, const CHAR16 *Command);

// The driver's name from Component Name 2, else Component Name, in the best language; a
// pool copy, or null.
CHAR16 *ComponentDriverName(EFI_HANDLE Driver, const CHAR8 *Language);
// The text of the image's file path (display-only, shortcuts); pool, or null.
CHAR16 *ImageFilePathText(EFI_HANDLE Image);
// The Shell protocol's best name for a device (Flags: component name and/or device
// path); pool, or null.
CHAR16 *DeviceNameOf(EFI_HANDLE Handle, UINT32 Flags, const CHAR8 *Language);
// The device path of a handle as display-only text (shortcuts as given); pool, or null.
CHAR16 *HandlePathText(EFI_HANDLE Handle, BOOLEAN Shortcuts);

// Connects the device paths of one console variable (a multi-instance path under the
// global variable GUID). EFI_SUCCESS when an instance connected, EFI_NOT_FOUND when none
// did, EFI_UNSUPPORTED for an empty or malformed variable, or the read's failure.
EFI_STATUS ConnectVariableDevices(const CHAR16 *Name);
// Each console variable in turn; TRUE when every one connected something.
BOOLEAN ConnectConsoleVariables();

// Set while reconnect runs its disconnect and connect steps.
extern BOOLEAN gReconnectInProgress;
