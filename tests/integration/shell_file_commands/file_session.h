// The shell on a headless test machine for the file commands: the lines given are typed
// after "fs0:" makes the first volume current, and the session ends once the shell waits
// for keys that do not come. Helpers read what a command printed and what the volume
// folders hold afterwards.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "efi_test/shell_session.h"
#include "host/test_machine.h"

using efi_test::Lines;
using efi_test::OutputOf;
using SessionResult = efi_test::ShellSession;

// A quick machine: volume 0 "DATA" and, when asked, volume 1 "RO" that is read-only.
host::TestMachineOptions FileMachineOptions(bool ReadOnlySecondVolume = false);

// Types "fs0:" and then each of the lines (host/console.h key notation; each line is
// followed by Enter), booting the shell without banner, "map" or startup script.
SessionResult RunSession(host::TestMachine &Machine, const std::string &Lines);

// What "echo %lasterror%" printed the n-th time (from 1).
std::string LastErrorAt(const SessionResult &Result, int Occurrence = 1);

// Every file and directory under a volume folder: relative path ('/'-separated) to the
// file's contents, or to "<dir>".
std::map<std::string, std::string> ReadTree(const std::filesystem::path &Folder);
// Makes the files (and their directories) of a tree; a value "<dir>" makes a directory.
void MakeTree(const std::filesystem::path &Folder, const std::map<std::string, std::string> &Tree);

// Sets a file's access and modification time (seconds since 1970, UTC).
void SetFileTime(const std::filesystem::path &Path, int64_t Seconds);
