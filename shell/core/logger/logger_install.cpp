// Putting the logger in place of the system table's console output, and back.
#include "base/container_of.h"
#include "base/globals.h"
#include "base/guards.h"
#include "logger_members.h"
#include "shell/shell_info.h"

namespace {

constexpr UINT64 DefaultScreensToKeep = 3;

}  // namespace

ConsoleLogger *LoggerFromTextOut(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *TextOut) {
  // Steps back from the embedded TextOut to the record holding it, so it works only on a pointer
  // to a ConsoleLogger's own TextOut, not on the firmware's console.
  return ContainerOf(TextOut, &ConsoleLogger::TextOut);
}

EFI_STATUS InstallConsoleLogger() {
  PoolPtr<ConsoleLogger> logger(AllocateZeroPoolOf<ConsoleLogger>());
  if (!logger) return EFI_OUT_OF_RESOURCES;
  logger->Signature = ConsoleLoggerSignature;
  logger->UnderlyingConOut = gST->ConOut;
  logger->UnderlyingConsoleOutHandle = gST->ConsoleOutHandle;
  // A setting of 0 counts as not set and gives 3 screens.
  logger->ScreensToKeep = gShellInfo.LoggerScreens != 0 ? gShellInfo.LoggerScreens : DefaultScreensToKeep;
  logger->OutputEnabled = TRUE;
  // The Mode pointer is the underlying console's own, so callers reading it through the logger see
  // the live cursor and attribute.
  logger->TextOut = EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL{
      LoggerReset,        LoggerOutputString, LoggerTestString,        LoggerQueryMode,    LoggerSetMode,
      LoggerSetAttribute, LoggerClearScreen,  LoggerSetCursorPosition, LoggerEnableCursor, gST->ConOut->Mode,
  };
  EFI_STATUS status = BuildLoggerHistory(logger.Get());
  if (EFI_ERROR(status)) {
    // PoolPtr gives back the record alone, so the two buffers it points to are freed by hand.
    FreePool(logger->TextHistory);
    FreePool(logger->AttributeHistory);
    return status;
  }
  EFI_HANDLE handle = gImageHandle;
  status = gBS->InstallProtocolInterface(&handle, &gEfiSimpleTextOutProtocolGuid, EFI_NATIVE_INTERFACE,
                                         &logger->TextOut);
  if (EFI_ERROR(status)) {
    FreePool(logger->TextHistory);
    FreePool(logger->AttributeHistory);
    return status;
  }
  // The system table changes only after the protocol is installed, so each failure above leaves
  // the old console in place.
  gST->ConsoleOutHandle = gImageHandle;
  gST->ConOut = &logger->TextOut;
  UpdateSystemTableCrc();
  // Release keeps the record alive past this return, as gST->ConOut now points into it.
  gShellInfo.Logger = logger.Release();
  return EFI_SUCCESS;
}

VOID RemoveConsoleLogger() {
  ConsoleLogger *logger = gShellInfo.Logger;
  if (logger == nullptr) return;
  gShellInfo.Logger = nullptr;
  FreePool(logger->TextHistory);
  FreePool(logger->AttributeHistory);
  logger->TextHistory = nullptr;
  logger->AttributeHistory = nullptr;
  gST->ConsoleOutHandle = logger->UnderlyingConsoleOutHandle;
  // The table must point back at the old console before the record is freed.
  gST->ConOut = logger->UnderlyingConOut;
  UpdateSystemTableCrc();
  gBS->UninstallProtocolInterface(gImageHandle, &gEfiSimpleTextOutProtocolGuid, &logger->TextOut);
  FreePool(logger);
}

VOID ResetConsoleLoggerForLine() {
  if (ConsoleLogger *logger = gShellInfo.Logger) {
    // Lifts the block that a Quit answer at the page prompt leaves behind, and starts the next
    // line with a full page to fill.
    logger->OutputEnabled = TRUE;
    logger->PageLineCount = 0;
  }
}
