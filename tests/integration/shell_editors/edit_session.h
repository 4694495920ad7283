// The editor's tests share this: a quick headless machine with a writable volume (fs0)
// and a read-only one (fs1), the shell started in fs0:, and the screen rows the editor
// draws, built from its layout.
#pragma once
#include <string>
#include <vector>

#include "efi_test/shell_session.h"

namespace edit_test {

inline host::TestMachineOptions EditorMachine() {
  host::TestMachineOptions options = efi_test::QuickMachineOptions();
  options.volumes = {{false, u"FS0"}, {true, u"RO"}};
  return options;
}

// Boots the shell, goes to fs0: and types Keys.
inline efi_test::ShellSession RunEditor(host::TestMachine &Machine, const std::string &Keys) {
  return efi_test::RunShellSession(Machine, "fs0:\n" + Keys);
}

// The title row: the title, the name in a field of 23 columns, the file type, the
// read-only field and "Modified".
inline std::string TitleRow(const std::string &Name, bool Unicode, bool Modified, bool ReadOnly = false) {
  std::string shown = Name.size() > 20 ? Name.substr(0, 17) + "...   " : Name + std::string(23 - Name.size(), ' ');
  std::string row = "UEFI EDIT " + shown + (Unicode ? "     UNICODE   " : "     ASCII     ") +
                    (ReadOnly ? "ReadOnly   " : "           ") + (Modified ? "Modified" : "");
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

// The status row of an 80-column screen: position, message, mode and the help key.
inline std::string StatusRow(int Line, int Column, const std::string &Message, bool Insert = true) {
  std::string row(80, ' ');
  std::string left = " " + std::to_string(Line) + "," + std::to_string(Column) + "       " + Message;
  row.replace(0, left.size(), left);
  std::string right = std::string(Insert ? "|INS|" : "|OVR|") + "   Help: Ctrl-E";
  row.replace(59, right.size(), right);
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

// A 25-row screen: the title, the text rows (the rest blank), the status row.
inline std::vector<std::string> EditorScreen(const std::string &Title, const std::vector<std::string> &Text,
                                             const std::string &Status) {
  std::vector<std::string> screen(25);
  screen[0] = Title;
  for (size_t i = 0; i < Text.size() && i < 23; ++i) screen[1 + i] = Text[i];
  screen[24] = Status;
  return screen;
}

inline std::vector<uint8_t> Bytes(const std::string &Text) { return std::vector<uint8_t>(Text.begin(), Text.end()); }

}  // namespace edit_test
