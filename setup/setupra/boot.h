// Booting one boot option: its number, "BootCurrent", the platform's ready-to-boot
// signal and driver repair, and the image found by expanding the option's path into
// full device paths one after another.
#pragma once
#include "efi/protocol/device_path.h"
#include "load_option/load_option.h"

// The outcome is left in the record: Status, ExitData and ExitDataSize.
VOID BootLoadOption(LoadOptionRecord *Record);

// With Previous NULL the first full path the option's path stands for; otherwise the one
// after Previous in the same walk; NULL when there is none. The caller frees each.
EFI_DEVICE_PATH_PROTOCOL *ExpandLoadOptionPath(const EFI_DEVICE_PATH_PROTOCOL *FilePath,
                                               const EFI_DEVICE_PATH_PROTOCOL *Previous);

// Whether the path names this application itself (its file on a firmware volume).
BOOLEAN IsPathOfThisApplication(const EFI_DEVICE_PATH_PROTOCOL *Path);

// The image at a full path read into a new pool buffer (Firmware Volume 2 file,
// file of a file system, or Load File), checked to be an application this platform
// runs. EFI_NOT_FOUND, EFI_LOAD_ERROR or the reader's failure otherwise.
EFI_STATUS ReadBootImage(const EFI_DEVICE_PATH_PROTOCOL *FullPath, VOID **Buffer, UINTN *Size);

// Whether Buffer holds an application image for this platform.
BOOLEAN IsBootableImage(const VOID *Buffer, UINTN Size);

// The default file of removable media.
inline constexpr const CHAR16 *kRemovableMediaFile = u"\\EFI\\BOOT\\BOOTAA64.EFI";

// RAM disks a boot attempt made from a Load File image: destroyed only when this run
// allocated them.
VOID DestroyRamDiskOf(const EFI_DEVICE_PATH_PROTOCOL *FullPath);
