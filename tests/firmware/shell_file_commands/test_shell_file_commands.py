#!/usr/bin/env python3
"""The file commands of the Shell under U-Boot on its FAT disk: ls, mkdir, cp (also onto
its own source under another case, which FAT takes for the same file) and rm, with the
disk read with mtools afterwards."""

import dataclasses
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "lib"))
import firmware  # noqa: E402

SHELL = firmware.image("shell/core/Shell.efi")

# Colours and cursor moves of the console: the checks read the text alone.
ESCAPES = re.compile(r"\x1b(\[[0-9;?]*[A-Za-z]|[78])")

# Two whole chunks of the copy and a short one.
BIG = bytes((ord("a") + i % 26) for i in range(10000))


def plain(run):
    return dataclasses.replace(run, output=ESCAPES.sub("", run.output))


def mtools(tool, disk, *args):
    """Runs an mtools command on the kept disk's system partition; its output, or None."""
    result = subprocess.run([tool, "-i", disk + "@@1M", *args], capture_output=True,
                            env=dict(os.environ, MTOOLS_SKIP_CHECK="1"))
    return result.stdout if result.returncode == 0 else None


def names(disk, folder):
    """The entries mdir lists in a folder (long names), without "." and ".."."""
    listing = mtools("mdir", disk, "-b", folder)
    if listing is None:
        return None
    return sorted(os.path.basename(line.rstrip("/")) for line in listing.decode("utf-8", "replace").splitlines()
                  if line and os.path.basename(line.rstrip("/")) not in (".", ".."))


checks = firmware.Checks()
if not os.path.isfile(SHELL):
    checks.check("shell image built", False, f"missing {SHELL}")
    checks.finish()

LINES = [
    "fs0:",
    "ls",
    "mkdir work\\deep\\er",
    "cp note.txt work\\copy.txt",
    "cp note.txt .\\NOTE.TXT",
    "cp big.bin work",
    "cp -r docs work",
    "ls work",
    "rm -q work\\docs",
    "rm olddir",
    "y",
    "y",
    "echo %lasterror%",
    "exit",
]

with tempfile.TemporaryDirectory(prefix="shell-file-commands.") as tmp:
    content = os.path.join(tmp, "content")
    for folder in ("docs", "olddir/inner"):
        os.makedirs(os.path.join(content, folder))
    files = {"note.txt": b"hello from fat\r\n", "big.bin": BIG, "docs/a.txt": b"doc a", "docs/b.txt": b"doc b",
             "olddir/inner/x.txt": b"x"}
    for name, data in files.items():
        with open(os.path.join(content, name), "wb") as f:
            f.write(data)
    adds = []
    for name in ("note.txt", "big.bin", "docs", "olddir"):
        adds += ["--add", os.path.join(content, name) + "=/" + name]
    disk = os.path.join(tmp, "disk.img")
    # "y" answers a subtree question of "rm olddir" (one for it, one for the directory in
    # it): typed without Enter.
    keys = "".join("{wait \"> \"}" + line + "\n" if line != "y" else "{wait \"?\"}y" for line in LINES)
    raw = firmware.boot(SHELL, "-nostartup", "-noversion", "-nomap", timeout=90, keys=keys,
                        options=["--keep-disk", disk, *adds])
    run = plain(raw)

    # Images in light green, directories in light blue.
    checks.check("ls colours images and directories",
                 "\x1b[1;32;40mShell.efi" in raw.output and "\x1b[1;34;40mdocs" in raw.output, raw.output)

    # U-Boot lists a FAT directory in the order of its entries and stamps its own files
    # with no date: the checks read names, sizes and marks.
    checks.check_boot("ls lists the root of the FAT disk", run, firmware.SUCCESS, [
        "FS0:\\> ls",
        "Directory of: FS0:\\",
        re.compile(r".* +16  note\.txt"),
        re.compile(r".* +10,000  big\.bin"),
        re.compile(r".* <DIR> +0  docs"),
        re.compile(r".* <DIR> +0  olddir"),
        re.compile(r" +3 File\(s\) +[\d,]+ bytes"),
        re.compile(r" +2 Dir\(s\)"),
    ])
    checks.check_boot("cp onto its source in another case is refused", run, firmware.SUCCESS, [
        "FS0:\\> cp note.txt .\\NOTE.TXT",
        "cp: The source and destination are the same.",
    ])
    checks.check_boot("ls of the copies", run, firmware.SUCCESS, [
        "FS0:\\> ls work",
        "Directory of: FS0:\\work\\",
        re.compile(r".* <DIR> +0  deep"),
        re.compile(r".* +16  copy\.txt"),
        re.compile(r".* +10,000  big\.bin"),
        re.compile(r".* <DIR> +0  docs"),
        re.compile(r" +2 File\(s\) +10,016 bytes"),
    ])
    checks.check_boot("rm asks about each subtree and deletes it", run, firmware.SUCCESS, [
        "FS0:\\> rm olddir",
        "Remove Subtree 'FS0:\\olddir' [y/n]?y",
        "Remove Subtree 'FS0:\\olddir\\inner' [y/n]?y",
        "Deleting 'FS0:\\olddir\\inner\\x.txt'",
        "Deleting 'FS0:\\olddir'",
        "Delete successful.",
    ])
    checks.check_boot("the commands succeeded", run, firmware.SUCCESS, ["FS0:\\> echo %lasterror%", "0x0"])

    checks.check("the FAT root afterwards, without olddir",
                 names(disk, "::/") == ["Shell.efi", "big.bin", "docs", "note.txt", "work"], names(disk, "::/"))
    checks.check("the source of the refused copy is whole",
                 mtools("mtype", disk, "::/note.txt") == files["note.txt"], mtools("mtype", disk, "::/note.txt"))
    checks.check("mkdir made every level", names(disk, "::/work/deep") == ["er"], names(disk, "::/work/deep"))
    checks.check("cp copied the file", mtools("mtype", disk, "::/work/copy.txt") == files["note.txt"],
                 mtools("mtype", disk, "::/work/copy.txt"))
    checks.check("cp copied the last short chunk too", mtools("mtype", disk, "::/work/big.bin") == BIG,
                 "big.bin differs")
    checks.check("rm -q removed the copied tree", names(disk, "::/work") == ["big.bin", "copy.txt", "deep"],
                 names(disk, "::/work"))
    checks.check("cp -r left its source", names(disk, "::/docs") == ["a.txt", "b.txt"], names(disk, "::/docs"))
checks.finish()
