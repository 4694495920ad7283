#!/usr/bin/env python3
"""edit under U-Boot over the serial console: a file on the FAT disk opened, typed into
and saved, a new UCS-2 file made, and the disk read with mtools afterwards. U-Boot's FAT
refuses renames, so a save of an existing file takes the way that writes the new contents
a second time under the name."""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "lib"))
import firmware  # noqa: E402

SHELL = firmware.image("shell/core/Shell.efi")


def mtools(tool, disk, *args):
    """Runs an mtools command on the kept disk's system partition; its output, or None."""
    result = subprocess.run([tool, "-i", f"{disk}@@1M", *args], capture_output=True)
    return result.stdout if result.returncode == 0 else None


def names(disk, folder):
    listing = mtools("mdir", disk, "-b", folder)
    if listing is None:
        return None
    return sorted(os.path.basename(line.rstrip(b"/").decode()) for line in listing.splitlines() if line.strip())


checks = firmware.Checks()
if not os.path.isfile(SHELL):
    checks.check("shell image built", False, f"missing {SHELL}")
    checks.finish()

NOTE = b"first line\r\nsecond\nlast"
UCS2 = b"\xff\xfe" + "caf\u00e9\r\n".encode("utf-16-le")

with tempfile.TemporaryDirectory(prefix="shell-edit.") as tmp:
    adds = []
    for name, data in (("note.txt", NOTE), ("uni.txt", UCS2)):
        with open(os.path.join(tmp, name), "wb") as f:
            f.write(data)
        adds += ["--add", os.path.join(tmp, name) + "=/" + name]
    disk = os.path.join(tmp, "disk.img")
    keys = "".join([
        "{wait \"Shell> \"}fs0:\n",
        "{wait \"FS0:\\\\> \"}edit note.txt\n",
        "{wait \"Lines Read\"}{down}{end} added{ctrl-s}{enter}{noenter}\n",
        "{wait \"Lines Wrote\"}{ctrl-q}{noenter}\n",
        "{wait \"FS0:\\\\> \"}edit uni.txt\n",
        "{wait \"Lines Read\"}{end}!{f2}{enter}{noenter}\n",
        "{wait \"Lines Wrote\"}{f3}{noenter}\n",
        "{wait \"FS0:\\\\> \"}edit fresh.txt\n",
        "{wait \"0 Lines Read\"}one{enter}two{ctrl-q}{noenter}\n",
        "{wait \"Save (Yes/No/Cancel)\"}y{noenter}\n",
        "{wait \"FS0:\\\\> \"}echo %lasterror%\n",
        "{wait \"FS0:\\\\> \"}exit\n",
    ])
    run = firmware.boot(SHELL, "-nostartup", "-noversion", "-nomap", timeout=120, keys=keys,
                        options=["--keep-disk", disk, *adds])

    checks.check("the session ran to its end", run.status == firmware.SUCCESS, run.message + "\n" + run.log)
    checks.check("the editor reported its saves", run.output.count("Lines Wrote") >= 2, run.log)
    checks.check("the typed line saved, each line end kept",
                 mtools("mtype", disk, "::/note.txt") == b"first line\r\nsecond added\nlast",
                 mtools("mtype", disk, "::/note.txt"))
    checks.check("the UCS-2 file saved with its mark",
                 mtools("mtype", disk, "::/uni.txt") == b"\xff\xfe" + "caf\u00e9!\r\n".encode("utf-16-le"),
                 mtools("mtype", disk, "::/uni.txt"))
    checks.check("the new file saved as UCS-2 with CR LF",
                 mtools("mtype", disk, "::/fresh.txt") == b"\xff\xfe" + "one\r\ntwo".encode("utf-16-le"),
                 mtools("mtype", disk, "::/fresh.txt"))
    listed = names(disk, "::/")
    checks.check("nothing left beside the saved files",
                 listed is not None and [n for n in listed if n.lower() not in
                                         ("shell.efi", "note.txt", "uni.txt", "fresh.txt", "ubootefi.var")] == [],
                 listed)
checks.finish()
