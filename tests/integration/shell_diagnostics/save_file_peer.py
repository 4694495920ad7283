#!/usr/bin/env python3
"""dmpstore save files read and written with struct and zlib, apart from the shell.

  save_file_peer.py read FILE
      One line per record: NAME GUID ATTRIBUTES(hex) DATA(hex, "-" for none). Exits 1
      with a line on stderr when a record is cut short or its CRC-32 is wrong.
  save_file_peer.py write FILE JSON
      Writes the records JSON lists. Each record: "name" (text), "guid", "attributes",
      "data" (hex); to damage it: "name_size" / "data_size" (the fields as written),
      "no_nul" (the name without its NUL), "crc" ("bad", or "without-sizes": computed
      without the two size fields). A top-level {"records": [...], "cut": N} drops the
      last N bytes of the file.
"""
import json
import struct
import sys
import uuid
import zlib


def read(path):
    data = open(path, "rb").read()
    at = 0
    while at < len(data):
        if len(data) - at < 8:
            sys.exit("cut short at %d" % at)
        name_size, data_size = struct.unpack_from("<II", data, at)
        end = at + 8 + name_size + 16 + 4 + data_size
        if end + 4 > len(data):
            sys.exit("record at %d runs past the end" % at)
        (crc,) = struct.unpack_from("<I", data, end)
        if zlib.crc32(data[at:end]) != crc:
            sys.exit("bad CRC-32 at %d" % at)
        name = data[at + 8:at + 8 + name_size].decode("utf-16-le")
        if not name.endswith("\0"):
            sys.exit("name without its NUL at %d" % at)
        guid_at = at + 8 + name_size
        guid = str(uuid.UUID(bytes_le=data[guid_at:guid_at + 16])).upper()
        (attributes,) = struct.unpack_from("<I", data, guid_at + 16)
        value = data[guid_at + 20:guid_at + 20 + data_size].hex().upper() or "-"
        print("%s %s %X %s" % (name[:-1], guid, attributes, value))
        at = end + 4


def record(spec):
    name = spec["name"].encode("utf-16-le") + (b"" if spec.get("no_nul") else b"\0\0")
    value = bytes.fromhex(spec.get("data", ""))
    name_size = spec.get("name_size", len(name))
    data_size = spec.get("data_size", len(value))
    body = (name + uuid.UUID(spec["guid"]).bytes_le + struct.pack("<I", spec["attributes"]) + value)
    sizes = struct.pack("<II", name_size, data_size)
    crc = zlib.crc32(sizes + body)
    if spec.get("crc") == "bad":
        crc ^= 1
    elif spec.get("crc") == "without-sizes":
        crc = zlib.crc32(body)
    return sizes + body + struct.pack("<I", crc)


def write(path, text):
    spec = json.loads(text)
    if isinstance(spec, list):
        spec = {"records": spec}
    data = b"".join(record(r) for r in spec["records"])
    cut = spec.get("cut", 0)
    open(path, "wb").write(data[:len(data) - cut] if cut else data)


if __name__ == "__main__":
    if sys.argv[1] == "read":
        read(sys.argv[2])
    else:
        write(sys.argv[2], sys.argv[3])
