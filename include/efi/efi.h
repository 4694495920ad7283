// All of our UEFI and PI definitions in one include.
#pragma once

#include "efi/types.h"
#include "efi/status.h"
#include "efi/memory.h"
#include "efi/list_entry.h"
#include "efi/system_table.h"
#include "efi/file_info.h"
#include "efi/shell_types.h"

// Consoles and images
#include "efi/protocol/simple_text_input.h"
#include "efi/protocol/simple_text_output.h"
#include "efi/protocol/loaded_image.h"

// Device paths
#include "efi/protocol/device_path.h"
#include "efi/protocol/device_path_utilities.h"
#include "efi/protocol/device_path_to_text.h"
#include "efi/protocol/device_path_from_text.h"

// Files and storage
#include "efi/protocol/file.h"
#include "efi/protocol/simple_file_system.h"
#include "efi/protocol/block_io.h"
#include "efi/protocol/disk_io.h"
#include "efi/protocol/unicode_collation.h"
#include "efi/protocol/load_file.h"

// Driver model
#include "efi/protocol/driver_binding.h"
#include "efi/protocol/component_name.h"
#include "efi/protocol/component_name2.h"
#include "efi/protocol/driver_configuration.h"
#include "efi/protocol/driver_configuration2.h"
#include "efi/protocol/driver_diagnostics.h"
#include "efi/protocol/driver_diagnostics2.h"
#include "efi/protocol/platform_driver_override.h"
#include "efi/protocol/bus_specific_driver_override.h"
#include "efi/protocol/service_binding.h"

// Shell
#include "efi/protocol/shell.h"
#include "efi/protocol/shell_parameters.h"
#include "efi/protocol/shell_dynamic_command.h"
