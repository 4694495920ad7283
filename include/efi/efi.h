// All of our UEFI and PI definitions in one include.
#pragma once

#include "efi/types.h"
#include "efi/status.h"
#include "efi/memory.h"
#include "efi/list_entry.h"
#include "efi/system_table.h"
#include "efi/file_info.h"
#include "efi/shell_types.h"
#include "efi/global_variable.h"
#include "efi/event_groups.h"
#include "efi/configuration_tables.h"

// HII packages and forms
#include "efi/hii_package.h"
#include "efi/hii_string_package.h"
#include "efi/hii_font_package.h"
#include "efi/hii_ifr.h"

// Firmware volumes and hand-off blocks
#include "efi/pi_firmware_volume.h"
#include "efi/pi_firmware_file.h"
#include "efi/pi_hob.h"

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

// HII services
#include "efi/protocol/hii_database.h"
#include "efi/protocol/hii_string.h"
#include "efi/protocol/hii_config_routing.h"
#include "efi/protocol/hii_config_access.h"
#include "efi/protocol/form_browser2.h"
#include "efi/protocol/hii_font.h"
#include "efi/protocol/hii_image.h"
#include "efi/protocol/hii_package_list.h"

// Firmware volumes
#include "efi/protocol/firmware_volume2.h"

// Hardware
#include "efi/protocol/graphics_output.h"
#include "efi/protocol/simple_pointer.h"
#include "efi/protocol/serial_io.h"
#include "efi/protocol/pci_root_bridge_io.h"
#include "efi/protocol/pci_io.h"
#include "efi/protocol/cpu_io2.h"
#include "efi/protocol/decompress.h"
#include "efi/protocol/deferred_procedure_call.h"
#include "efi/protocol/acpi_table.h"

// Network
#include "efi/protocol/simple_network.h"
#include "efi/protocol/managed_network.h"
#include "efi/protocol/arp.h"
#include "efi/protocol/dhcp4.h"
#include "efi/protocol/ip4.h"
#include "efi/protocol/ip4_config2.h"
#include "efi/protocol/tcp4.h"
#include "efi/protocol/mtftp4.h"
#include "efi/protocol/vlan_config.h"

// Platform services outside the UEFI and PI specifications
#include "efi/protocol/pcd.h"
#include "efi/protocol/pcd_info.h"
#include "efi/protocol/variable_lock.h"
