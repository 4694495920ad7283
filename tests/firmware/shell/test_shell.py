#!/usr/bin/env python3
"""The Shell under U-Boot: the banner, a line run with "-exit" and its message, the
options that skip the banner and the prompt, and the status the shell returns."""

import dataclasses
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "lib"))
import firmware  # noqa: E402

SHELL = firmware.image("shell/core/Shell.efi")

BANNER = [
    "UEFI Interactive Shell v2.2",
    "Varnel",
    re.compile(r"UEFI v\d+\.\d+ \(Das U-Boot, 0x[0-9A-F]{8}\)"),
]


# Colours and cursor moves of the console: the checks read the text alone.
ESCAPES = re.compile(r"\x1b(\[[0-9;?]*[A-Za-z]|[78])")


def plain(run):
    return dataclasses.replace(run, output=ESCAPES.sub("", run.output))


def not_recognized(word):
    return f"'{word}' is not recognized as an internal or external command, operable program, or script file."


checks = firmware.Checks()
if not os.path.isfile(SHELL):
    checks.check("shell image built", False, f"missing {SHELL}")
    checks.finish()

run = plain(firmware.boot(SHELL, "-nostartup", "-nomap", "-exit", "nosuchcommand", "%uefiversion%"))
# With -exit the shell returns what its line returned: here EFI_NOT_FOUND.
checks.check_boot("shell banner and an unknown command with -exit", run, firmware.IMAGE_ERROR,
                  BANNER + [not_recognized("nosuchcommand")])
checks.check("shell -exit of an unknown command returns EFI_NOT_FOUND", "EFI_NOT_FOUND" in run.message, run.message)

# The arguments are split once as the command line (a caret goes), then run as a line.
run = plain(firmware.boot(SHELL, "-nostartup", "-nomap", "-noversion", "-exit", "echo", "v%uefiversion%", "^^%x^^%"))
checks.check_boot("shell expands variables in the line it runs", run, firmware.SUCCESS,
                  [re.compile(r"v\d+\.\d+ %x%")])

run = plain(firmware.boot(SHELL, "-noversion", "-nomap", "-nostartup", "-noconsolein"))
checks.check_boot("shell without banner, map or prompt", run, firmware.SUCCESS, [])
checks.check("shell -noversion prints no banner", "Varnel" not in run.output, run.output)

run = plain(firmware.boot(SHELL, "-nostartup", "-bad"))
checks.check_boot("shell refuses an unknown option", run, firmware.IMAGE_ERROR,
                  ["The argument '-bad' is incorrect."])
checks.check("shell unknown option is EFI_INVALID_PARAMETER", run.error_number == 2, run.message)

run = plain(firmware.boot(SHELL, "-nomap", "-noversion", "-nostartup",
                          keys="{wait \"Shell> \"}nosuch\n{wait \"Shell> \"}exit 3\n"))
checks.check_boot("shell prompt reads lines until exit", run, firmware.IMAGE_ERROR,
                  ["Shell> nosuch", not_recognized("nosuch"), "Shell> exit 3"])
# The exit code is the shell's status (U-Boot shows it without the top bit).
checks.check("shell returns the exit code", run.error_number == 3, run.message)

checks.finish()
