#!/usr/bin/env python3
"""Shell.efi -exit with a file under U-Boot returns what the file returned, so that
automation sees failures: a script's exit code, the error that stopped a script, a name
that is nothing, and an application's error status with its error bit (U-Boot shows the
status without that bit, as "r = N")."""

import dataclasses
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "lib"))
import firmware  # noqa: E402

SHELL = firmware.image("shell/core/Shell.efi")
CHILD = firmware.image("tests/images/shell_child/ShellChildApp.efi")

# Colours and cursor moves of the console: the checks read the text alone.
ESCAPES = re.compile(r"\x1b(\[[0-9;?]*[A-Za-z]|[78])")

checks = firmware.Checks()
for path in (SHELL, CHILD):
    if not os.path.isfile(path):
        checks.check("images built", False, f"missing {path}")
        checks.finish()

SCRIPTS = {
    "code.nsh": "echo before\r\nexit 3\r\necho never\r\n",
    "broken.nsh": "echo before\r\ngoto nolabel\r\necho never\r\n",
    "fine.nsh": "echo before\r\n",
}

# (check name, what follows -exit, run-firmware's status, U-Boot's "r = N", a line shown)
CASES = [
    ("a script's exit code comes back", ["fs0:\\code.nsh"], firmware.IMAGE_ERROR, 3, "before"),
    ("the error that stopped a script comes back", ["fs0:\\broken.nsh"], firmware.IMAGE_ERROR, 21,
     "Script Error Status: Aborted (line number 2)"),
    ("a script that ran to its end is a success", ["fs0:\\fine.nsh"], firmware.SUCCESS, None, "before"),
    ("a name that is nothing is not found", ["nosuch"], firmware.IMAGE_ERROR, 14, None),
    ("an application's error comes back as an error", ["fs0:\\child.efi", "fail", "5"], firmware.IMAGE_ERROR, 5,
     None),
]

with tempfile.TemporaryDirectory(prefix="shell-exit.") as tmp:
    adds = ["--add", CHILD + "=/child.efi"]
    for name, text in SCRIPTS.items():
        path = os.path.join(tmp, name)
        with open(path, "w", newline="") as f:
            f.write(text)
        adds += ["--add", path + "=/" + name]
    for name, named, status, number, shown in CASES:
        run = firmware.boot(SHELL, "-nostartup", "-noversion", "-nomap", "-exit", *named, timeout=60, options=adds)
        run = dataclasses.replace(run, output=ESCAPES.sub("", run.output))
        ok = run.status == status and run.error_number == number and "never" not in run.lines
        if shown is not None:
            ok = ok and shown in run.lines
        checks.check(name, ok, f"status {run.status}, r = {run.error_number}: {run.message}\n{run.output}")
checks.finish()
