#!/usr/bin/env python3
"""Images, redirection and Execute in the Shell under U-Boot: a startup.nsh starts a test
application by name with arguments, stores its exit status, redirects into UCS-2 and 8-bit
files on the FAT volume (checked byte for byte afterwards), pipes into the application,
runs a line in a nested shell through Execute, and ends on a driver, which the shell
refuses to start: that ends the script, and "exit" typed at the prompt ends the shell."""

import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "lib"))
import firmware  # noqa: E402

SHELL = firmware.image("shell/core/Shell.efi")
CHILD = firmware.image("tests/images/shell_child/ShellChildApp.efi")
DRIVER = firmware.image("tests/images/shell_child/ShellChildDriver.efi")

checks = firmware.Checks()
for path in (SHELL, CHILD, DRIVER):
    if not os.path.isfile(path):
        checks.check("images built", False, f"missing {path}")
        checks.finish()

STARTUP = "\r\n".join([
    "@echo -off",
    "fs0:",
    'child show a "b c"',
    "child return 7",
    "echo lasterror %lasterror%",
    "echo hello > out16.txt",
    "echo more >> out16.txt",
    "echo narrow >a out8.txt",
    "type out16.txt",
    "echo piped | a child in",
    "child execute echo nested",
    "driver",
    "exit 0",
    "",
])
ESCAPES = re.compile(r"\x1b(\[[0-9;?]*[A-Za-z]|[78])")


def wide(text):
    return text.encode("utf-16-le")


with tempfile.TemporaryDirectory(prefix="shell-execute.") as tmp:
    startup = os.path.join(tmp, "startup.nsh")
    with open(startup, "w", newline="") as f:
        f.write(STARTUP)
    disk = os.path.join(tmp, "disk.img")
    options = ["--keep-disk", disk, "--add", f"{startup}=/startup.nsh", "--add", f"{CHILD}=/child.efi",
               "--add", f"{DRIVER}=/driver.efi"]
    keys = "{wait \"(line number 12)\"}{wait \"> \"}exit\n"
    run = firmware.boot(SHELL, "-nomap", "-noversion", "-delay", "0", keys=keys, timeout=90, options=options)
    files = {}
    for name in ("out16.txt", "out8.txt"):
        target = os.path.join(tmp, name)
        copied = subprocess.run(["mcopy", "-n", "-i", f"{disk}@@1M", f"::/{name}", target],
                                capture_output=True, text=True)
        if copied.returncode == 0:
            with open(target, "rb") as f:
                files[name] = f.read()

lines = [ESCAPES.sub("", line) for line in run.lines]
checks.check("exit at the prompt after the script ends the shell", run.status == firmware.SUCCESS, run.message)
missing = firmware.missing_lines(lines, [
    "argc=4",
    "argv[0]=<FS0:\\child.EFI>",
    "argv[3]=<b c>",
    'options=<child show a "b c">',
    "lasterror 0x7",
    "hello",
    "more",
    "in=" + " ".join(f"{b:02X}" for b in b"piped\r\n"),
    "UEFI Interactive Shell v2.2",
    "nested",
    "execute=Success code=0x0",
    "The image is not an application.",
    "Script Error Status: Unsupported (line number 12)",
])
checks.check("images, redirection, pipe and Execute print in order", missing is None,
             f"line not found (in order): {firmware.describe(missing)}\n" + "\n".join(lines) if missing else "")
checks.check("a UCS-2 redirection begins with the mark and appends in UCS-2",
             files.get("out16.txt") == b"\xff\xfe" + wide("hello\r\nmore\r\n"), files.get("out16.txt"))
checks.check("an 8-bit redirection holds the text alone", files.get("out8.txt") == b"narrow\r\n",
             files.get("out8.txt"))

checks.finish()
