#!/usr/bin/env python3
"""The Shell under U-Boot on its FAT disk: the mappings made at start-up, map in the
standard format, cd through directories and back, vol and attrib."""

import dataclasses
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "lib"))
import firmware  # noqa: E402

SHELL = firmware.image("shell/core/Shell.efi")

# Colours and cursor moves of the console: the checks read the text alone.
ESCAPES = re.compile(r"\x1b(\[[0-9;?]*[A-Za-z]|[78])")


def plain(run):
    return dataclasses.replace(run, output=ESCAPES.sub("", run.output))


checks = firmware.Checks()
if not os.path.isfile(SHELL):
    checks.check("shell image built", False, f"missing {SHELL}")
    checks.finish()

with tempfile.TemporaryDirectory(prefix="shell-files.") as tmp:
    os.makedirs(os.path.join(tmp, "efi", "boot"))
    with open(os.path.join(tmp, "efi", "boot", "note.txt"), "w") as note:
        note.write("hello from fat\n")
    keys = "".join("{wait > }" + line + "{enter}" for line in [
        "map -sfo", "fs0:", "cd efi\\boot", "cd", "attrib", "cd ..", "cd nosuch", "cd \\", "cd", "vol"]) + "{wait > }"
    run = plain(firmware.boot(SHELL, "-nostartup", "-noversion", timeout=30, keys=keys,
                              options=["--add", os.path.join(tmp, "efi") + "=/efi"]))

# U-Boot's FAT partition carries the file system and its block device on one handle, so
# the partition's BLK name is an alias of FS0:; the whole disk has a BLK name of its own.
checks.check_boot("shell maps U-Boot's FAT partition at start-up", run, firmware.TIMEOUT, [
    "Mapping table",
    re.compile(r" +FS0: Alias\(s\):HD0\w*:;BLK1:"),
    re.compile(r" +\S+/HD\(1,MBR,0x[0-9A-F]+,0x800,0x[0-9A-F]+\)"),
    re.compile(r" +BLK0: Alias\(s\):"),
])
checks.check_boot("map -sfo on U-Boot", run, firmware.TIMEOUT, [
    "Shell> map -sfo",
    'ShellCommand,"map"',
    re.compile(r'Mappings,"FS0:","\S+/HD\(1,MBR,0x[0-9A-F]+,0x800,0x[0-9A-F]+\)",""'),
    re.compile(r'Mappings,"BLK0:","\S+",""'),
])
checks.check_boot("cd through the FAT directories", run, firmware.TIMEOUT, [
    "Shell> fs0:",
    "FS0:\\> cd efi\\boot",
    "FS0:\\efi\\boot\\> cd",
    "FS0:\\efi\\boot",
    "FS0:\\efi\\boot\\> attrib",
    re.compile(r"Attrib: .A... note\.txt"),
    "FS0:\\efi\\boot\\> cd ..",
    "FS0:\\efi\\> cd nosuch",
    "cd: 'FS0:\\efi\\nosuch' is not a directory.",
    "FS0:\\efi\\> cd \\",
    "FS0:\\> cd",
    "FS0:",
])
checks.check_boot("vol on U-Boot's FAT", run, firmware.TIMEOUT, [
    "FS0:\\> vol",
    re.compile(r"Volume .* \(rw?\)"),
    re.compile(r"\d+ bytes total disk space"),
    re.compile(r"\d+ bytes available on disk"),
    re.compile(r"\d+ bytes in each allocation unit"),
])
checks.finish()
