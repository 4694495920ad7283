// smbiosview on a test machine with SMBIOS tables, and what it showed, structure by
// structure.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "efi_test/shell_session.h"

namespace smbios_test {

using efi_test::Lines;

// A dump file make_dumps.py wrote.
std::filesystem::path Dump(const std::string &Name);

// Boots the shell on a machine publishing Dumps and types Keys.
efi_test::ShellSession RunWithDumps(const std::vector<std::filesystem::path> &Dumps, const std::string &Keys);

struct Shown {
  int type = -1;
  int handle = -1;
  Lines dump;     // the hexadecimal dump lines
  Lines decoded;  // what follows the dump, trailing blank lines left out
};
// The structures in one command's output, in the order shown.
std::vector<Shown> ShownStructures(const Lines &Output);

// The bytes of hexadecimal dump lines ("00000010: 0A 0B ...-... *..*").
std::vector<uint8_t> DumpedBytes(const Lines &Dump);

}  // namespace smbios_test
