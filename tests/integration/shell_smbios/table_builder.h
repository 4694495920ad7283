// SMBIOS tables a test builds byte by byte, published on a test machine after it is
// assembled (for tables no dump file can carry: damaged ones, or ones pointing at memory).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "efi_test/shell_session.h"
#include "host/smbios_tables.h"

namespace smbios_test {

// One structure: type, handle, the formatted bytes after the header, the strings.
std::vector<uint8_t> Structure(uint8_t Type, uint16_t Handle, const std::vector<uint8_t> &Body,
                               const std::vector<std::string> &Strings = {});

// A 3.0 entry point declaring MaxSize (the table's own size when 0).
host::SmbiosSource Source3(const std::vector<uint8_t> &Table, uint32_t MaxSize = 0, uint8_t Major = 3,
                           uint8_t Minor = 0);
// A 2.x entry point claiming Count structures in Length bytes (the table's own when 0).
host::SmbiosSource Source2(const std::vector<uint8_t> &Table, uint16_t Count, uint16_t Length = 0);

// A quick machine publishing Sources; the tables live as long as it does.
class TableMachine {
 public:
  explicit TableMachine(const std::vector<host::SmbiosSource> &Sources);
  ~TableMachine();
  host::TestMachine &machine() { return *machine_; }
  host::SmbiosTables &tables() { return *tables_; }
  // Memory below 4 GiB for the tables to point at; zeroed, freed with the machine.
  uint8_t *LowMemory(size_t Size);
  void Publish(const host::SmbiosSource &Source);
  efi_test::ShellSession Run(const std::string &Keys);

 private:
  std::unique_ptr<host::TestMachine> machine_;
  std::unique_ptr<host::SmbiosTables> tables_;
  std::vector<std::pair<uint64_t, size_t>> pages_;
};

}  // namespace smbios_test
