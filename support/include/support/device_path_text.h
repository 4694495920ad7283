// Device paths to and from their UEFI text form.
#pragma once
#include "efi/protocol/device_path.h"

// A new pool string (caller frees): nodes joined by "/", instances by ",". NULL for a
// NULL path, a path that is not well formed, or when memory runs out; an empty string
// for a path of only its end node. DisplayOnly asks for the shorter display forms,
// AllowShortcuts for the shortcut keywords of well-known vendor nodes.
CHAR16 *ConvertDevicePathToText(const EFI_DEVICE_PATH_PROTOCOL *DevicePath, BOOLEAN DisplayOnly,
                                BOOLEAN AllowShortcuts);

// A new pool device path (caller frees) built from Text; text that names no keyword
// becomes a file-path node, and an empty text gives the lone end node. NULL for a NULL
// text, a node that cannot be built (its length would pass 65535 bytes, or it would
// break the path) or when memory runs out.
EFI_DEVICE_PATH_PROTOCOL *ConvertTextToDevicePath(const CHAR16 *Text);
