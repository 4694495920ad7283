// Driver health: the survey of every driver's health, the repairs, configuration forms
// and reconnects the drivers ask for, and a reboot when one is needed.
#pragma once
#include "efi/protocol/driver_health.h"

struct DriverHealthRecord {
  EFI_DRIVER_HEALTH_PROTOCOL *DriverHealth;
  EFI_HANDLE DriverHandle;
  EFI_HANDLE ControllerHandle;  // NULL for the driver as a whole
  EFI_HANDLE ChildHandle;
  EFI_DRIVER_HEALTH_HII_MESSAGE *MessageList;  // owned; ends with a NULL HII handle
  EFI_HII_HANDLE FormHiiHandle;
  EFI_DRIVER_HEALTH_STATUS HealthStatus;
};

EFI_STATUS GetAllDriverHealthInfo(DriverHealthRecord **Records, UINTN *Count);
VOID FreeDriverHealthInfo(DriverHealthRecord *Records, UINTN Count);
VOID RepairAllControllers();
VOID PrintHealthMessages(const DriverHealthRecord &Record);
// The controller's name in the platform's language, else its device path's text; a new
// pool text or NULL.
CHAR16 *GetControllerName(EFI_HANDLE DriverHandle, EFI_HANDLE Controller, EFI_HANDLE Child);

// Bounds on drivers that keep asking: repair passes per round, and rounds after reconnects.
inline constexpr UINTN kMaxRepairPasses = 8;
inline constexpr UINTN kMaxRepairRounds = 4;
