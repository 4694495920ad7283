#!/usr/bin/env python3
"""eficompress, efidecompress and loadpcirom under U-Boot, which has no Decompress protocol
of its own: the platform's Decompress driver is loaded from the disk first. Files round
trip through the FAT volume (an older, longer target keeps no tail), a damaged stream is
refused, and option ROM files built here around the test driver start it under the file
path NAME[index]; one with a bad header is refused. A second boot of the same disk loads
a ROM whose driver image was compressed by the first boot's eficompress."""

import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "lib"))
import firmware  # noqa: E402

SHELL = firmware.image("shell/core/Shell.efi")
DECOMPRESS = firmware.image("platform/decompress/Decompress.efi")
DRIVER = firmware.image("tests/images/option_rom_driver/OptionRomTestDriver.efi")

ESCAPES = re.compile(r"\x1b(\[[0-9;?]*[A-Za-z]|[78])")
UNIT = 512
PCIR_AT = 0x1C
EFI_IMAGE_AT = 0x38


def rom_image(efi, payload=b"", subsystem=11, compression=0, last=False):
    """One image of an option ROM, padded to whole 512-byte units."""
    code = payload if efi else b"\xcb"
    code_at = EFI_IMAGE_AT if efi else PCIR_AT + 0x18
    units = (code_at + len(code) + UNIT - 1) // UNIT
    b = bytearray(units * UNIT)
    b[0:2] = b"\x55\xaa"
    if efi:
        b[0x02:0x04] = units.to_bytes(2, "little")
        b[0x04:0x08] = (0x0EF1).to_bytes(4, "little")
        b[0x08:0x0A] = subsystem.to_bytes(2, "little")
        b[0x0A:0x0C] = (0xAA64).to_bytes(2, "little")
        b[0x0C:0x0E] = compression.to_bytes(2, "little")
        b[0x16:0x18] = EFI_IMAGE_AT.to_bytes(2, "little")
    else:
        b[0x02] = units
    b[0x18:0x1A] = PCIR_AT.to_bytes(2, "little")
    p = PCIR_AT
    b[p:p + 4] = b"PCIR"
    b[p + 4:p + 8] = bytes([0xF4, 0x1A, 0x00, 0x10])
    b[p + 0x0A:p + 0x0C] = (0x18).to_bytes(2, "little")
    b[p + 0x0C] = 3
    b[p + 0x0F] = 0x02
    b[p + 0x10:p + 0x12] = units.to_bytes(2, "little")
    b[p + 0x12:p + 0x14] = (1).to_bytes(2, "little")
    b[p + 0x14] = 3 if efi else 0
    b[p + 0x15] = 0x80 if last else 0
    b[code_at:code_at + len(code)] = code
    return bytes(b)


def text(size):
    out = b"".join(b"line %d of the file under U-Boot\r\n" % (i % 89) for i in range(size // 20 + 1))
    return out[:size]


def plain(run):
    return ESCAPES.sub("", run.output)


checks = firmware.Checks()
for path in (SHELL, DECOMPRESS, DRIVER):
    if not os.path.isfile(path):
        checks.check("shell, Decompress and test driver images built", False, f"missing {path}")
        checks.finish()

with open(DRIVER, "rb") as f:
    driver = f.read()

with tempfile.TemporaryDirectory(prefix="shell-compress.") as tmp:
    files = {
        "text.txt": text(40000),
        "small.txt": b"small contents\r\n",
        "small.z": b"Z" * 6000,
        "small.out": b"O" * 6000,
        "two.rom": rom_image(False) + rom_image(True, driver, last=True),
        "bad.rom": b"\x00\x00" + rom_image(True, driver, last=True)[2:],
        "app.rom": rom_image(True, driver, subsystem=10, last=True),
    }
    adds = []
    for name, data in files.items():
        path = os.path.join(tmp, name)
        with open(path, "wb") as f:
            f.write(data)
        adds += ["--add", f"{path}=/{name}"]
    adds += ["--add", f"{DECOMPRESS}=/Decompress.efi", "--add", f"{DRIVER}=/OptionRomTestDriver.efi"]
    disk = os.path.join(tmp, "disk.img")
    lines = [
        "fs0:",
        "efidecompress small.z none.out",
        "echo %lasterror%",
        "load Decompress.efi",
        "eficompress text.txt text.z",
        "efidecompress text.z text.out",
        "echo %lasterror%",
        "eficompress small.txt small.z",
        "efidecompress small.z small.out",
        "efidecompress small.txt nothing.out",
        "echo %lasterror%",
        "eficompress OptionRomTestDriver.efi drv.z",
        "loadpcirom two.rom",
        "echo %lasterror%",
        "loadpcirom -nc bad.rom app.rom",
    ]
    keys = "".join('{wait "> "}' + line + "\n" for line in lines) + '{wait "> "}exit\n'
    run = firmware.boot(SHELL, "-nostartup", "-noversion", timeout=90, keys=keys,
                        options=["--keep-disk", disk, *adds])
    out = plain(run)

    def read_back(name):
        result = subprocess.run(["mcopy", "-n", "-i", disk + "@@1M", "::/" + name, "-"],
                                capture_output=True)
        return result.stdout if result.returncode == 0 else None

    checks.check("U-Boot has no Decompress protocol of its own",
                 "Unable to decompress: Not Found." in out and read_back("none.out") is None, out)
    checks.check("the Decompress driver loads under U-Boot", "Image 'FS0:\\Decompress.efi' loaded" in out, out)
    checks.check("eficompress then efidecompress gives the file back", read_back("text.out") == files["text.txt"],
                 out)
    z = read_back("text.z") or b""
    checks.check("the compressed file's header holds its sizes",
                 len(z) > 16 and int.from_bytes(z[0:4], "little") == len(z) - 8
                 and int.from_bytes(z[4:8], "little") == len(files["text.txt"]), z[:8].hex())
    small_z = read_back("small.z") or b""
    checks.check("a longer target keeps no tail (eficompress)",
                 len(small_z) == int.from_bytes(small_z[0:4] or b"\0\0\0\0", "little") + 8, len(small_z))
    checks.check("a longer target keeps no tail (efidecompress)", read_back("small.out") == files["small.txt"],
                 read_back("small.out"))
    checks.check("a file that is not compressed is refused and makes no target",
                 "The file does not appear to be a compressed file.  Cannot continue. \"small.txt\"" in out
                 and read_back("nothing.out") is None, out)
    codes = re.findall(r"^(0x[0-9A-F]+)\s*$", out, re.M)
    checks.check("the statuses: 14 without the protocol, 0 after a round trip, 7 after a refusal, "
                 "0 after loadpcirom", codes == ["0xE", "0x0", "0x7", "0x0"], codes)
    checks.check("loadpcirom starts the UEFI image after a legacy one as FS0:\\two.rom[1]",
                 "option ROM driver started from FS0:\\two.rom[1]" in out
                 and "Image 'FS0:\\two.rom' load result: Success" in out, out)
    checks.check("a ROM with a bad header is refused",
                 "loadpcirom: File 'FS0:\\bad.rom' Image 0 is corrupt." in out
                 and "Image 'FS0:\\bad.rom' load result: Not Found" in out
                 and "bad.rom[" not in out, out)
    checks.check("an application image in a ROM is skipped",
                 "Image 'FS0:\\app.rom' load result: Not Found" in out and "app.rom[0]" not in out, out)

    # The second boot: a ROM around the driver image the first boot compressed.
    packed = read_back("drv.z")
    if not checks.check("eficompress compressed the driver image", packed is not None and len(packed) > 16, out):
        checks.finish()
    path = os.path.join(tmp, "packed.rom")
    with open(path, "wb") as f:
        f.write(rom_image(True, packed, compression=1, last=True))
    lines = ["fs0:", "load Decompress.efi", "loadpcirom packed.rom"]
    keys = "".join('{wait "> "}' + line + "\n" for line in lines) + '{wait "> "}exit\n'
    run = firmware.boot(SHELL, "-nostartup", "-noversion", timeout=60, keys=keys,
                        options=["--disk", disk, "--add", f"{path}=/packed.rom"])
    out = plain(run)
    checks.check("loadpcirom expands a compressed image through the Decompress driver",
                 "option ROM driver started from FS0:\\packed.rom[0]" in out
                 and "Image 'FS0:\\packed.rom' load result: Success" in out, out)

checks.finish()
