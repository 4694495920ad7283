#!/usr/bin/env python3
"""help under U-Boot: a command's page by sections, an unknown name, and the page prompt of
the console logger with "Q"."""

import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "lib"))
import firmware  # noqa: E402

SHELL = firmware.image("shell/core/Shell.efi")

checks = firmware.Checks()
if not os.path.isfile(SHELL):
    checks.check("shell image built", False, f"missing {SHELL}")
    checks.finish()

LINES = [
    "help type -usage",
    "help nosuch",
    "help -b",
]
keys = "".join("{wait \"Shell> \"}" + line + "\n" for line in LINES)
keys += "{wait \"'Q' break:\"}q{wait \"Shell> \"}echo after\n{wait \"Shell> \"}{noenter}"
# Nothing ends the shell's prompt loop here: the run ends at its time limit.
run = firmware.boot(SHELL, "-nomap", "-noversion", "-nostartup", keys=keys, timeout=30)
checks.check("shell help session ran until the time limit", run.status == firmware.TIMEOUT, run.message)
ESCAPES = re.compile(r"\x1b(\[[0-9;?]*[A-Za-z]|[78])")
lines = [ESCAPES.sub("", line) for line in run.lines]
missing = firmware.missing_lines(lines, [
    "Sends the contents of a file to the standard output device.",
    "TYPE [-a|-u] file [file...]",
    "No help could be found for command 'nosuch'.",
    re.compile(r"alias +- Displays, creates, or deletes UEFI Shell aliases\."),
    re.compile(r".*Press ENTER to continue or 'Q' break:q"),
    "after",
])
checks.check("shell help prints pages, errors and the page prompt", missing is None,
             f"line not found (in order): {firmware.describe(missing)}\n" + "\n".join(lines) if missing else "")
usage = [line for line in lines if line.startswith("Help usage:")]
checks.check("shell help stops its output at Q", not usage, "\n".join(usage))

checks.finish()
