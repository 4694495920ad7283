// The shell at the prompt of a headless test machine (tests/common/shell_session).
#pragma once
#include "efi_test/shell_session.h"

using efi_test::DataOf;
using efi_test::kShellAliasGuid;
using efi_test::kShellVariableGuid;
using efi_test::OutputOf;
using efi_test::TextOf;
using SessionResult = efi_test::ShellSession;

// Boots the shell quietly with Keys typed, on Machine or on a quick machine of its own.
SessionResult RunShell(host::TestMachine &Machine, const std::string &Keys);
SessionResult RunShell(const std::string &Keys);
