// The shell at the prompt of a headless test machine (tests/common/shell_session).
#pragma once
#include "efi_test/shell_session.h"

using efi_test::OutputOf;
using HelpSession = efi_test::ShellSession;

// Boots the shell quietly with Keys typed, on Machine or on a quick machine of its own.
HelpSession RunShell(host::TestMachine &Machine, const std::string &Keys);
HelpSession RunShell(const std::string &Keys);
