#!/usr/bin/env python3
"""mv, cp -r and ls -r under U-Boot on its FAT disk with folders whose names hold brackets
(a[1] beside a1, which the pattern a[1] matches), mv within the volume (U-Boot refuses
renames through SetInfo: the move copies and then deletes) and onto an existing file, and
output redirected onto a directory for every output operator; the disk is read with mtools
afterwards."""

import dataclasses
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "lib"))
import firmware  # noqa: E402

SHELL = firmware.image("shell/core/Shell.efi")

ESCAPES = re.compile(r"\x1b(\[[0-9;?]*[A-Za-z]|[78])")

OUTPUT_OPERATORS = [">", "1>", ">a", "1>a", ">>", "1>>", ">>a", "1>>a", "2>", "2>>", "2>a"]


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


def output_of(run, typed):
    """The lines after the prompt line that ends with typed, up to the next prompt."""
    lines = run.lines
    for i, line in enumerate(lines):
        if line.endswith("> " + typed):
            shown = []
            for after in lines[i + 1:]:
                if re.match(r"^[A-Za-z0-9]+:\\.*> ", after) or after.startswith("Shell> "):
                    break
                shown.append(after)
            return shown
    return None


checks = firmware.Checks()
if not os.path.isfile(SHELL):
    checks.check("shell image built", False, f"missing {SHELL}")
    checks.finish()

REDIRECTIONS = []
for op in OUTPUT_OPERATORS:
    for folder in ("empty", "full"):
        REDIRECTIONS.append(f"echo shown {op} {folder}")

# mtools takes brackets for patterns: the shell makes a[1] itself, and mtools reads it back
# through "a?1?".
LINES = [
    "fs0:",
    "mkdir a[1]\\in",
    "echo mine >a a[1]\\x.txt",
    "echo deep >a a[1]\\in\\deep.txt",
    "ls -r a[1]",
    "mkdir e",
    "cp -r a?1? e",
    "mv a?1? moved",
    "echo %lasterror%",
    "mv note.txt renamed.txt",
    "echo %lasterror%",
    "mv docs folder",
    "echo %lasterror%",
    "mv new.txt old.txt",
    "y",
    "echo %lasterror%",
] + [line for typed in REDIRECTIONS for line in (typed, "echo %lasterror%")] + ["exit"]

with tempfile.TemporaryDirectory(prefix="shell-moves.") as tmp:
    content = os.path.join(tmp, "content")
    for folder in ("a1", "docs", "empty", "full/sub"):
        os.makedirs(os.path.join(content, folder))
    files = {"a1/y.txt": b"other", "note.txt": b"note",
             "docs/d.txt": b"doc", "new.txt": b"new contents", "old.txt": b"old", "full/kept.txt": b"kept",
             "full/sub/deep.txt": b"deep"}
    for name, data in files.items():
        with open(os.path.join(content, name), "wb") as f:
            f.write(data)
    adds = []
    for name in ("a1", "note.txt", "docs", "new.txt", "old.txt", "empty", "full"):
        adds += ["--add", os.path.join(content, name) + "=/" + name]
    disk = os.path.join(tmp, "disk.img")
    # "y" answers the overwrite question of "mv new.txt old.txt", typed without Enter.
    keys = "".join("{wait \"> \"}" + line + "\n" if line != "y" else "{wait \"ancel \"}y" for line in LINES)
    run = plain(firmware.boot(SHELL, "-nostartup", "-noversion", "-nomap", timeout=150, keys=keys,
                              options=["--keep-disk", disk, *adds]))

    checks.check_boot("ls -r lists a[1] under its own heading", run, firmware.SUCCESS, [
        "FS0:\\> ls -r a[1]",
        "Directory of: FS0:\\a[1]\\",
        re.compile(r".*  x\.txt"),
        "Directory of: FS0:\\a[1]\\in\\",
        re.compile(r".*  deep\.txt"),
    ])
    listed = output_of(run, "ls -r a[1]") or []
    checks.check("ls -r a[1] shows nothing of a1", not any("y.txt" in line for line in listed), listed)
    checks.check("cp -r copied the folder it was given",
                 names(disk, "::/e") == ["a[1]"] and mtools("mtype", disk, "::/e/a?1?/x.txt") == b"mine\r\n"
                 and mtools("mtype", disk, "::/e/a?1?/in/deep.txt") == b"deep\r\n", names(disk, "::/e"))
    checks.check("mv within the volume moved a[1] with its files",
                 names(disk, "::/moved") == ["in", "x.txt"] and mtools("mtype", disk, "::/moved/x.txt") == b"mine\r\n",
                 names(disk, "::/moved"))
    checks.check("a1 stays as it was, a[1] is gone", names(disk, "::/a1") == ["y.txt"]
                 and names(disk, "::/") == sorted(["Shell.efi", "a1", "e", "moved", "renamed.txt", "folder", "old.txt",
                                                   "empty", "full"]), names(disk, "::/"))
    checks.check_boot("mv renames a file within the volume", run, firmware.SUCCESS, [
        "FS0:\\> mv note.txt renamed.txt",
        "Moving FS0:\\note.txt -> FS0:\\renamed.txt",
        "- [ok]",
        "FS0:\\> echo %lasterror%",
        "0x0",
    ])
    checks.check("the renamed file holds its contents",
                 mtools("mtype", disk, "::/renamed.txt") == b"note" and mtools("mtype", disk, "::/note.txt") is None,
                 names(disk, "::/"))
    checks.check_boot("mv renames a folder within the volume", run, firmware.SUCCESS, [
        "FS0:\\> mv docs folder",
        "- [ok]",
        "FS0:\\> echo %lasterror%",
        "0x0",
    ])
    checks.check("the renamed folder holds its file", names(disk, "::/folder") == ["d.txt"], names(disk, "::/folder"))
    checks.check_boot("mv onto an existing file, confirmed", run, firmware.SUCCESS, [
        "FS0:\\> mv new.txt old.txt",
        "- [ok]",
        "FS0:\\> echo %lasterror%",
        "0x0",
    ])
    checks.check("the old file holds the new contents, the source is gone",
                 mtools("mtype", disk, "::/old.txt") == b"new contents" and mtools("mtype", disk, "::/new.txt") is None,
                 mtools("mtype", disk, "::/old.txt"))

    for typed in REDIRECTIONS:
        shown = output_of(run, typed)
        checks.check(f"'{typed}' is refused", shown == ["Unable to redirect file.",
                                                        "Command Error Status: Invalid Parameter"], shown)
    statuses = [line for line in run.lines if line.startswith("0x")]
    checks.check("every refused redirection left lasterror 0x2",
                 statuses[-len(REDIRECTIONS):] == ["0x2"] * len(REDIRECTIONS), statuses)
    checks.check("the empty folder is still an empty folder", names(disk, "::/empty") == [], names(disk, "::/empty"))
    checks.check("the full folder keeps its files",
                 names(disk, "::/full") == ["kept.txt", "sub"] and mtools("mtype", disk, "::/full/kept.txt") == b"kept"
                 and names(disk, "::/full/sub") == ["deep.txt"], names(disk, "::/full"))
checks.finish()
