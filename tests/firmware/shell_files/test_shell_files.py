#!/usr/bin/env python3
"""The Shell under U-Boot on its FAT disk: the mappings made at start-up, map in the
standard format, cd through directories and back, vol and attrib; and the Shell
protocol's file members as the "fileprobe" driver, loaded from the disk, calls them."""

import dataclasses
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "lib"))
import firmware  # noqa: E402

SHELL = firmware.image("shell/core/Shell.efi")
PROBE = firmware.image("tests/images/shell_file_probe/ShellFileProbe.efi")

# Colours and cursor moves of the console: the checks read the text alone.
ESCAPES = re.compile(r"\x1b(\[[0-9;?]*[A-Za-z]|[78])")


def plain(run):
    return dataclasses.replace(run, output=ESCAPES.sub("", run.output))


checks = firmware.Checks()
for path in (SHELL, PROBE):
    if not os.path.isfile(path):
        checks.check("shell and probe images built", False, f"missing {path}")
        checks.finish()

with tempfile.TemporaryDirectory(prefix="shell-files.") as tmp:
    os.makedirs(os.path.join(tmp, "efi", "boot"))
    with open(os.path.join(tmp, "efi", "boot", "note.txt"), "w") as note:
        note.write("hello from fat\n")
    keys = "".join("{wait \"> \"}" + line + "\n" for line in [
        "map -sfo", "fs0:", "cd efi\\boot", "cd", "attrib", "cd ..", "cd nosuch", "cd \\", "cd", "vol"]) + "{wait \"> \"}{noenter}"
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

# The file members through the probe: a one-character name after the mapping is a file,
# deleting a missing file creates none, wildcards, directory lists walked up through
# "..", relative names and the names of a device.
probe_lines = [
    "fs0:", "load probe.efi", "fileprobe devpath fs0:x", "fileprobe delete fs0:\\nothere.txt",
    "fileprobe open fs0:\\nothere.txt r", "fileprobe find fs0:\\*\\one\\x.efi", "fileprobe dir fs0:\\docs\\one",
    "fileprobe create fs0:\\docs\\new.txt", "fileprobe delete fs0:\\docs\\new.txt", "cd docs",
    "fileprobe list a.txt", "fileprobe maps fs0:"]
with tempfile.TemporaryDirectory(prefix="shell-files.") as tmp:
    os.makedirs(os.path.join(tmp, "docs", "one"))
    for name, text in (("x", "x\n"), ("docs/a.txt", "a\n"), ("docs/one/x.efi", "x\n")):
        with open(os.path.join(tmp, name), "w") as f:
            f.write(text)
    run = plain(firmware.boot(
        SHELL, "-nostartup", "-noversion", "-nomap", timeout=30,
        keys="".join("{wait \"> \"}" + line + "\n" for line in probe_lines) + "{wait \"> \"}{noenter}",
        options=["--add", PROBE + "=/probe.efi", "--add", os.path.join(tmp, "docs") + "=/docs",
                 "--add", os.path.join(tmp, "x") + "=/x"]))
checks.check_boot("Shell protocol file members on U-Boot's FAT", run, firmware.TIMEOUT, [
    re.compile(r"Image 'FS0:\\probe\.efi' loaded at [0-9A-F]+ - Success"),
    re.compile(r"path=<\S+/HD\(1,MBR,0x[0-9A-F]+,0x800,0x[0-9A-F]+\)/x>"),
    "FS0:\\> fileprobe delete fs0:\\nothere.txt",
    "status=Not Found",
    "FS0:\\> fileprobe open fs0:\\nothere.txt r",
    "status=Not Found",
    "entry=<FS0:\\docs\\one\\x.efi> name=<x.efi>",
    "FS0:\\> fileprobe dir fs0:\\docs\\one",
    "status=Success",
    "entry=<FS0:\\docs\\one\\> name=<.>",
    "entry=<FS0:\\docs\\> name=<..>",
    "entry=<FS0:\\docs\\one\\x.efi> name=<x.efi>",
    "FS0:\\> fileprobe create fs0:\\docs\\new.txt",
    "status=Success",
    "FS0:\\> fileprobe delete fs0:\\docs\\new.txt",
    "status=Success",
    "FS0:\\docs\\> fileprobe list a.txt",
    "status=Success",
    "dup=Success",
    "entry=<FS0:\\docs\\a.txt> status=Success open=1",
    re.compile(r"names=<FS0:;HD0\w*:;BLK1:>"),
])
checks.finish()
