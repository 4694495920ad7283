// The SMBIOS tables of the hosted machine, in the system table's configuration table: the
// 2.x entry point under SMBIOS_TABLE_GUID, the 3.0 one under SMBIOS3_TABLE_GUID, each with
// its structure table, placed below 4 GiB in runtime-services data pages as firmware
// places them.
//
// Stand-in for the platform's SMBIOS publication: the tables come from the host's own
// (sysfs DMI entry point and table) or from a dump file, and are published as they stand;
// only the table address in the entry point is moved to where the copy lies, with the
// checksums kept as right or as wrong as they were.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "efi/system_table.h"
#include "host/core.h"

namespace host {

// One entry point and its structure table, as read from a source.
struct SmbiosSource {
  enum class Kind { k2x, k3 } kind = Kind::k3;
  std::vector<uint8_t> entry_point;  // 0x1F bytes (2.x) or 0x18 (3.0), or what the source has
  std::vector<uint8_t> table;        // the structures
};

// The host's own tables: /sys/firmware/dmi/tables/smbios_entry_point and DMI. False with
// *problem empty when the host has none, with *problem set when they cannot be read.
bool ReadHostSmbios(SmbiosSource *source, std::string *problem);
// A dump as `dmidecode --dump-bin` writes it: the entry point at offset 0, the table at the
// offset its table address gives (the kind is the anchor's: "_SM_" or "_SM3_").
bool ReadSmbiosDump(const std::filesystem::path &file, SmbiosSource *source, std::string *problem);
bool ParseSmbiosDump(const std::vector<uint8_t> &bytes, SmbiosSource *source, std::string *problem);

class SmbiosTables {
 public:
  explicit SmbiosTables(Core &core) : core_(core) {}
  ~SmbiosTables();  // takes the entries and their pages away again
  SmbiosTables(const SmbiosTables &) = delete;
  SmbiosTables &operator=(const SmbiosTables &) = delete;

  // Copies the source into pages and publishes its entry point; one source of each kind.
  // The table gets as many bytes as its entry point declares (zero past the source's own).
  bool Publish(const SmbiosSource &source, std::string *problem);

  // Where a kind's copy lies (null when not published).
  const uint8_t *EntryPoint(SmbiosSource::Kind kind) const;
  const uint8_t *Table(SmbiosSource::Kind kind) const;

 private:
  struct Published {
    bool present = false;
    EFI_PHYSICAL_ADDRESS pages = 0;
    UINTN page_count = 0;
    uint8_t *entry_point = nullptr;
    uint8_t *table = nullptr;
  };
  Published &Slot(SmbiosSource::Kind kind) { return kind == SmbiosSource::Kind::k2x ? v2_ : v3_; }
  Core &core_;
  Published v2_, v3_;
};

}  // namespace host
