#!/usr/bin/env python3
"""Joins a PEI and a DXE image into one fuzz input: u16 PEI length, PEI bytes, DXE bytes."""
import struct
import sys

pei_path, dxe_path, out_path = sys.argv[1:4]
pei = open(pei_path, "rb").read()
dxe = open(dxe_path, "rb").read()
with open(out_path, "wb") as out:
    out.write(struct.pack("<H", len(pei)) + pei + dxe)
