#!/usr/bin/env python3
"""Writes the SMBIOS dump files the smbiosview tests read, in the layout dmidecode's
--dump-bin writes (entry point at 0, table at 0x20):

  all-types.bin   a 3.3 table with one structure of every type 0-43, an inactive one,
                  an OEM one and the end of the table
  board-2.8.bin   a 2.8 table: BIOS, system, processor, memory device, end
  small-3.0.bin   a 3.0 table: BIOS (version 3.0), system, end

Usage: make_dumps.py OUTPUT_FOLDER"""

import os
import struct
import sys


def structure(kind, handle, body, strings=()):
    formatted = bytes([kind, 4 + len(body)]) + struct.pack("<H", handle) + body
    text = b"".join(s.encode() + b"\0" for s in strings)
    return formatted + (text + b"\0" if strings else b"\0\0")


def checksum(data):
    return (-sum(data)) & 0xFF


def dump3(structures, major, minor, docrev=0):
    table = b"".join(structures)
    ep = bytearray(0x18)
    ep[0:5] = b"_SM3_"
    ep[6] = 0x18
    ep[7], ep[8], ep[9] = major, minor, docrev
    ep[0x0A] = 1
    struct.pack_into("<IQ", ep, 0x0C, len(table), 0x20)
    ep[5] = checksum(ep)
    return bytes(ep) + bytes(8) + table


def dump2(structures, major, minor):
    table = b"".join(structures)
    ep = bytearray(0x1F)
    ep[0:4] = b"_SM_"
    ep[5] = 0x1F
    ep[6], ep[7] = major, minor
    struct.pack_into("<H", ep, 8, max(len(s) for s in structures))
    ep[0x10:0x15] = b"_DMI_"
    struct.pack_into("<HIH", ep, 0x16, len(table), 0x20, len(structures))
    ep[0x1E] = (major << 4) | minor
    ep[0x15] = checksum(ep[0x10:0x1F])
    ep[4] = checksum(ep)
    return bytes(ep) + bytes(1) + table


def u8(*values):
    return bytes(values)


def le(fmt, *values):
    return struct.pack("<" + fmt, *values)


UUID = bytes(range(0x10, 0x20))


def all_types():
    s = []
    # 0: BIOS, with both extension bytes, the release numbers and the extended size.
    s.append(structure(0, 0x0000, u8(1, 2) + le("H", 0xE800) + u8(3, 0x0F) + le("Q", 0x0001_0000_0009_8A90)
                       + u8(0x03, 0x0D, 1, 2, 0xFF, 0xFF) + le("H", 0x0010),
                       ["Hosted Firmware Ltd", "1.2.3", "12/24/2026"]))
    # 1: system, woken by the power switch.
    s.append(structure(1, 0x0001, u8(1, 2, 3, 4) + UUID + u8(6, 5, 6),
                       ["Hosted", "Virtual Board", "rev A", "SN-0001", "SKU-9", "Boards"]))
    # 2: base board, a motherboard that is a hosting board and replaceable.
    s.append(structure(2, 0x0002, u8(1, 2, 3, 4, 5, 0x09, 6) + le("H", 0x0003) + u8(0x0A, 0),
                       ["Hosted", "Mainboard", "2.0", "MB-77", "Tag-1", "Center bay"]))
    # 3: chassis, a locked desktop, with its OEM field, height, cords and SKU.
    s.append(structure(3, 0x0003, u8(1, 0x83, 2, 3, 4, 3, 3, 3, 3) + le("I", 0x12345678) + u8(2, 1, 0, 3, 5),
                       ["Hosted", "1.0", "CH-5", "Asset-5", "Chassis-SKU"]))
    # 4: processor, family 2 ARMv8, 1.2 V.
    s.append(structure(4, 0x0004, u8(1, 3, 0xFE, 2) + le("Q", 0x000000000000D0C1) + u8(3, 0x8C)
                       + le("HHH", 100, 2400, 2000) + u8(0x41, 0x06) + le("HHH", 0x0007, 0xFFFF, 0xFFFF)
                       + u8(4, 5, 6, 4, 4, 8) + le("HHHHH", 0x00EC, 0x0101, 4, 4, 8),
                       ["CPU0", "Hosted Silicon", "Hosted Core", "CPU-SN", "CPU-Tag", "CPU-PN"]))
    # 5: memory controller with two slots.
    s.append(structure(5, 0x0005, u8(3, 0x04, 3, 3, 0x0B) + le("HH", 0x0004, 0x0100) + u8(0x02, 2)
                       + le("HH", 0x0006, 0x0106) + u8(0x04)))
    # 6: memory module, 1024 MB in bank 1.
    s.append(structure(6, 0x0006, u8(1, 0x1F, 60) + le("H", 0x0100) + u8(0x0A, 0x0A, 0), ["DIMM0"]))
    # 7: level 1 data cache, write back, 64 KB.
    s.append(structure(7, 0x0007, u8(1) + le("HHHHH", 0x0180, 0x0040, 0x0040, 0x0002, 0x0002)
                       + u8(0, 5, 4, 7) + le("II", 64, 64), ["L1 Cache"]))
    # 8: an RJ-45 network port.
    s.append(structure(8, 0x0008, u8(1, 0x0B, 2, 0x0B, 0x1F), ["J1", "LAN"]))
    # 9: a PCI Express slot in use.
    s.append(structure(9, 0x0009, u8(1, 0xA5, 0x0D, 4, 4) + le("H", 1) + u8(0x04, 0x03) + le("H", 0) + u8(1, 0x08),
                       ["PCIE0"]))
    # 10: an enabled video device and a disabled network device.
    s.append(structure(10, 0x000A, u8(0x83, 1, 0x05, 2), ["Onboard Video", "Onboard LAN"]))
    s.append(structure(11, 0x000B, u8(2), ["OEM one", "OEM two"]))
    s.append(structure(12, 0x000C, u8(1), ["Jumper J5: clear settings"]))
    s.append(structure(13, 0x000D, u8(2, 1) + bytes(15) + u8(1), ["enUS", "frFR"]))
    s.append(structure(14, 0x000E, u8(1, 4) + le("H", 0x0004), ["Processors"]))
    # 15: an event log behind index and data ports (not read by the viewer).
    s.append(structure(15, 0x000F, le("HHH", 0x0100, 0, 0x10) + u8(0, 0x01) + le("II", 0x11223344, 0x00710070)
                       + u8(1, 2, 2, 0x01, 0x01, 0x08, 0x04)))
    # 16: system memory with multi-bit ECC, 4 GiB.
    s.append(structure(16, 0x0010, u8(3, 3, 6) + le("IHHQ", 0x00400000, 0xFFFE, 2, 0)))
    # 17: an 8 GiB DDR4 DIMM.
    s.append(structure(17, 0x0011, le("HHHHH", 0x0010, 0xFFFE, 72, 64, 0x2000) + u8(9, 0, 1, 2, 0x1A)
                       + le("HH", 0x0080, 2400) + u8(3, 4, 5, 6, 2) + le("IHHHH", 0, 2133, 1200, 1200, 1200),
                       ["DIMM 0", "BANK 0", "Hosted Memory", "DM-SN", "DM-Tag", "DM-PN"]))
    s.append(structure(18, 0x0012, u8(3, 2, 2) + le("IIII", 0, 0x80000000, 0x80000000, 0x80000000)))
    s.append(structure(19, 0x0013, le("IIH", 0, 0x003FFFFF, 0x0010) + u8(2) + le("QQ", 0, 0)))
    s.append(structure(20, 0x0014, le("IIHH", 0, 0x001FFFFF, 0x0011, 0x0013) + u8(1, 1, 1) + le("QQ", 0, 0)))
    s.append(structure(21, 0x0015, u8(7, 4, 2)))
    date = ((2019 - 1980) << 9) | (5 << 5) | 17
    s.append(structure(22, 0x0016, u8(1, 2, 0, 0, 3, 2) + le("HH", 4800, 11100) + u8(4, 2)
                       + le("HH", 0x1234, date) + u8(5, 1) + le("I", 0),
                       ["Rear", "Hosted Power", "Main Battery", "3.1", "LION"]))
    s.append(structure(23, 0x0017, u8(0x2B) + le("HHHH", 5, 10, 60, 5)))
    s.append(structure(24, 0x0018, u8(0x5A)))
    s.append(structure(25, 0x0019, u8(0x12, 0x25, 0x06, 0x30, 0x00)))
    s.append(structure(26, 0x001A, u8(1, 0x67) + le("HHHHHIH", 12600, 11400, 10, 5, 100, 0, 12000), ["12V rail"]))
    s.append(structure(27, 0x001B, le("H", 0x001C) + u8(0x63, 1) + le("IH", 0, 3000) + u8(1), ["CPU Fan"]))
    s.append(structure(28, 0x001C, u8(1, 0x63) + le("HHHHHIH", 1000, 0, 10, 20, 30, 0, 450), ["CPU Temp"]))
    s.append(structure(29, 0x001D, u8(1, 0x67) + le("HHHHHIH", 20000, 0, 10, 20, 30, 0, 5000), ["Input Current"]))
    s.append(structure(30, 0x001E, u8(1, 0x03), ["Hosted Remote"]))
    s.append(structure(31, 0x001F, bytes(0x1C - 4)))
    s.append(structure(32, 0x0020, bytes(6) + u8(0)))
    s.append(structure(33, 0x0021, u8(3, 2, 2) + le("IQQI", 0, 0x8000000000000000, 0x8000000000000000, 0x80000000)))
    s.append(structure(34, 0x0022, u8(1, 4) + le("I", 0x00000290) + u8(3), ["LM78-1"]))
    s.append(structure(35, 0x0023, u8(1) + le("HHH", 0x0022, 0x001A, 0x0024), ["Rail monitor"]))
    s.append(structure(36, 0x0024, le("HHHHHH", 11500, 12500, 11000, 13000, 10000, 14000)))
    s.append(structure(37, 0x0025, u8(3, 4, 1, 2) + le("H", 0x0011)))
    s.append(structure(38, 0x0026, u8(1, 0x20, 0x20, 0xFF) + le("Q", 0x0000000000000CA3) + u8(0, 0)))
    s.append(structure(39, 0x0027, u8(1, 1, 2, 3, 4, 5, 6, 7) + le("HHHHH", 600, 0x11A3, 0x001A, 0x001B, 0x001D),
                       ["PSU bay", "PSU 1", "Hosted Power", "PS-SN", "PS-Tag", "PS-PN", "A1"]))
    s.append(structure(40, 0x0028, u8(1, 6) + le("H", 0x0004) + u8(0x05, 1, 0x42), ["Boost"]))
    s.append(structure(41, 0x0029, u8(1, 0x85, 1) + le("H", 0) + u8(2, 0x00), ["Onboard LAN 1"]))
    s.append(structure(42, 0x002A, u8(0x40, 0)))
    s.append(structure(43, 0x002B, b"IBM\0" + u8(2, 0) + le("II", 0x00010002, 0) + u8(1) + le("QI", 0x10, 0),
                       ["Hosted TPM"]))
    s.append(structure(126, 0x002C, b""))
    s.append(structure(128, 0x002D, le("I", 0xDEADBEEF)))
    s.append(structure(127, 0x002E, b""))
    return dump3(s, 3, 3)


def board_2_8():
    s = [
        structure(0, 0x0000, u8(1, 2) + le("H", 0xF000) + u8(3, 0x07) + le("Q", 0x0000_0000_0001_0080)
                  + u8(0x01, 0x01, 4, 1, 0xFF, 0xFF), ["Old Firmware Inc", "4.1", "01/02/2015"]),
        # Woken by PCI PME#, which the viewer's table words one row early.
        structure(1, 0x0001, u8(1, 2, 3, 4) + UUID + u8(7, 5, 6),
                  ["Old Maker", "Legacy Board", "v2", "LB-1", "LB-SKU", "Legacy"]),
        structure(4, 0x0004, u8(1, 3, 0x02, 2) + le("Q", 0) + u8(3, 0x02) + le("HHH", 100, 1000, 800)
                  + u8(0x41, 0x04) + le("HHH", 0xFFFF, 0xFFFF, 0xFFFF) + u8(0, 0, 0, 1, 1, 1) + le("HH", 0x0004, 0x02),
                  ["Socket 0", "Old Silicon", "Old Core"]),
        structure(17, 0x0011, le("HHHHH", 0x0010, 0xFFFE, 64, 64, 1024) + u8(0x0D, 0, 1, 2, 0x18)
                  + le("HH", 0x0080, 1600) + u8(0, 0, 0, 0, 1) + le("IHHHH", 0, 1600, 1500, 1500, 1500),
                  ["SODIMM", "BANK 1"]),
        structure(127, 0x0012, b""),
    ]
    return dump2(s, 2, 8)


def small_3_0():
    s = [
        structure(0, 0x0000, u8(1, 2) + le("H", 0) + u8(3, 0) + le("Q", 0x08) + u8(0, 0x08, 0, 0, 0xFF, 0xFF),
                  ["EFI Vendor", "3.0", "06/01/2020"]),
        structure(1, 0x0100, u8(1, 2, 0, 0) + UUID + u8(6, 0, 0), ["Small", "Board"]),
        structure(127, 0x0200, b""),
    ]
    return dump3(s, 3, 0)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, data in (("all-types.bin", all_types()), ("board-2.8.bin", board_2_8()), ("small-3.0.bin", small_3_0())):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
