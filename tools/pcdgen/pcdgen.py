#!/usr/bin/env python3
"""Writes configuration-database images from a readable description.

    pcdgen.py DESCRIPTION.toml [--dxe OUT] [--pei OUT] [--fv OUT] [--list]

--dxe writes the driver's own image (the stored form, Length bytes); --pei writes the
earlier phase's image as it lies in memory (the stored image followed by its zeroed
uninitialised bytes); --fv packs the DXE image into a firmware volume: one FFS file named
80CF7257-87AB-47F9-A3FE-D50B76D89541 holding it as a raw section. --list prints each
token's number. README.md describes the description format and the image layout.
"""

import argparse
import struct
import sys
import tomllib
import uuid

SIGNATURE = "3C7D193C-682C-4C14-A68F-552DEA4F437E"
DXE_FILE = "80CF7257-87AB-47F9-A3FE-D50B76D89541"
FFS2 = "8C8CE578-8A3D-4F1C-9935-896185C32DD3"

HEADER_SIZE = 72
HII_ENTRY_SIZE = 20
LOCATION_MASK = 0x00EFFFFF

TYPE_DATA, TYPE_STRING, TYPE_VPD, TYPE_HII, TYPE_HII_STRING = 0x0, 0x1, 0x4, 0x8, 0x9
SKU_BIT = 1 << 29
BOOL_BIT = 1 << 20

SCALARS = {"uint8": 1, "uint16": 2, "uint32": 4, "uint64": 8, "bool": 1}


class DescriptionError(Exception):
    pass


def guid_bytes(text):
    try:
        return uuid.UUID(text).bytes_le
    except ValueError as error:
        raise DescriptionError(f"bad GUID {text!r}") from error


def align(value, boundary):
    return (value + boundary - 1) // boundary * boundary


class Token:
    """One token of the description, normalised."""

    def __init__(self, raw, index):
        self.raw = raw
        where = f"token {index + 1}" + (f" ({raw['name']})" if "name" in raw else "")
        self.where = where
        self.phase = raw.get("phase", "dxe")
        if self.phase not in ("pei", "dxe"):
            raise DescriptionError(f"{where}: phase must be pei or dxe")
        self.type = raw.get("type")
        if self.type not in SCALARS and self.type != "ptr":
            raise DescriptionError(f"{where}: type must be one of {', '.join(list(SCALARS) + ['ptr'])}")
        self.storage = raw.get("storage", "hii" if "hii" in raw else "image")
        if self.storage not in ("image", "string", "vpd", "hii", "uninit"):
            raise DescriptionError(f"{where}: storage must be image, string, vpd, hii or uninit")
        if self.storage == "string" and self.type != "ptr":
            raise DescriptionError(f"{where}: string storage holds pointer tokens only")
        self.space_name, self.token_name = self._names(raw.get("name"))
        self.space = raw.get("space")
        if (self.space is None) != ("ex_number" not in raw):
            raise DescriptionError(f"{where}: space and ex_number go together")
        self.ex_number = raw.get("ex_number")
        self.hii = raw.get("hii")
        if (self.storage == "hii") != (self.hii is not None):
            raise DescriptionError(f"{where}: hii storage needs an hii table, and only it")
        if self.storage == "vpd" and "sku" not in raw and "vpd_address" not in raw:
            raise DescriptionError(f"{where}: vpd storage needs vpd_address")
        self.max_size = raw.get("max_size")
        if self.type == "ptr" and self.max_size is None:
            raise DescriptionError(f"{where}: pointer tokens need max_size")
        if self.storage == "uninit" and (self.type == "ptr" or "sku" in raw or raw.get("value", 0) != 0):
            raise DescriptionError(f"{where}: uninit storage holds zero-valued scalar tokens without SKU")
        # One element per SKU id, or one element without a SKU head.
        self.has_sku = "sku" in raw
        elements = raw["sku"] if self.has_sku else [raw]
        self.elements = [self._element(e) for e in elements]
        self.sku_ids = [e.get("id") for e in elements] if self.has_sku else []
        if self.has_sku and any(i is None for i in self.sku_ids):
            raise DescriptionError(f"{where}: every sku element needs an id")
        self.number = None  # set when the image is numbered

    def _names(self, name):
        if name is None:
            return "", ""
        if "." not in name:
            raise DescriptionError(f"{self.where}: name must read TokenSpace.Token")
        space, token = name.rsplit(".", 1)
        return space, token

    def _element(self, e):
        """The default value (bytes), current size and per-element extras of one element."""
        if self.type == "ptr":
            given = [k for k in ("bytes", "ascii", "ucs2") if k in e]
            if len(given) > 1:
                raise DescriptionError(f"{self.where}: give one of bytes, ascii, ucs2")
            if not given:
                data = b""
            elif given[0] == "bytes":
                data = bytes(e["bytes"])
            elif given[0] == "ascii":
                data = e["ascii"].encode("ascii") + b"\0"
            else:
                data = e["ucs2"].encode("utf-16-le") + b"\0\0"
            size = e.get("size", len(data))
            if size > self.max_size or len(data) > self.max_size:
                raise DescriptionError(f"{self.where}: value longer than max_size")
            value = data.ljust(self.max_size, b"\0")
        else:
            width = SCALARS[self.type]
            number = e.get("value", 0)
            if isinstance(number, bool):
                number = int(number)
            if not 0 <= number < 1 << (8 * width):
                raise DescriptionError(f"{self.where}: value does not fit {self.type}")
            value = number.to_bytes(width, "little")
            size = width
        hii = dict(self.hii or {})
        for key in ("variable", "guid", "offset", "attributes", "lock"):
            if key in e and e is not self.raw:
                hii[key] = e[key]
        if self.storage == "hii":
            for key in ("variable", "guid"):
                if key not in hii:
                    raise DescriptionError(f"{self.where}: hii needs {key}")
        return {"value": value, "size": size, "vpd": e.get("vpd_address"), "hii": hii}

    @property
    def is_ex(self):
        return self.space is not None

    @property
    def storage_size(self):
        return self.max_size if self.type == "ptr" else SCALARS[self.type]

    def type_nibble(self):
        if self.storage == "string":
            return TYPE_STRING
        if self.storage == "vpd":
            return TYPE_VPD
        if self.storage == "hii":
            return TYPE_HII_STRING if self.hii.get("string_default") else TYPE_HII
        return TYPE_DATA

    def element_size(self):
        if self.storage in ("string", "vpd"):
            return 4
        if self.storage == "hii":
            return HII_ENTRY_SIZE
        return self.storage_size

    def word_bits(self):
        datum = 0 if self.type == "ptr" else SCALARS[self.type]
        bits = (self.type_nibble() << 28) | (datum << 24)
        if self.type == "bool":
            bits |= BOOL_BIT
        if self.has_sku:
            bits |= SKU_BIT
        return bits


class Strings:
    """The string table: UCS-2 strings on even offsets, 8-bit strings, reserved areas."""

    def __init__(self):
        self.data = bytearray()
        self.seen = {}

    def _place(self, blob, even, key=None):
        if key is not None and key in self.seen:
            return self.seen[key]
        if even and len(self.data) % 2:
            self.data += b"\0"
        offset = len(self.data)
        self.data += blob
        if key is not None:
            self.seen[key] = offset
        return offset

    def ucs2(self, text):
        return self._place(text.encode("utf-16-le") + b"\0\0", True, ("u", text))

    def ascii(self, text):
        return self._place(text.encode("ascii") + b"\0", False, ("a", text))

    def area(self, value):
        return self._place(value, True)


class ImageWriter:
    """Lays out one image. Offsets from the image start; tables in the order below."""

    def __init__(self, tokens, first_number, config, phase):
        self.tokens = [t for t in tokens if not t.is_ex] + [t for t in tokens if t.is_ex]
        for i, token in enumerate(self.tokens):
            token.number = first_number + i + 1
        self.config = config
        self.phase = phase
        self.guids = []
        for token in self.tokens:
            if token.is_ex:
                self._guid_index(token.space)
        for token in self.tokens:
            for element in token.elements:
                if token.storage == "hii":
                    self._guid_index(element["hii"]["guid"])

    def _guid_index(self, text):
        blob = guid_bytes(text)
        if blob not in self.guids:
            self.guids.append(blob)
        return self.guids.index(blob)

    def build(self):
        tokens = self.tokens
        count = len(tokens)
        ex_tokens = [t for t in tokens if t.is_ex]
        sku_ids = self.config.get("sku_ids", [0])
        names = self.config.get("names", True)

        local_table = HEADER_SIZE
        ex_map = local_table + 4 * count
        guid_table = align(ex_map + 8 * len(ex_tokens), 8)
        sku_table = guid_table + 16 * len(self.guids)
        size_table = sku_table + 8 + 8 * len(sku_ids)
        size_entries = []
        size_index = {}
        for token in tokens:
            if token.type != "ptr":
                continue
            size_index[token.number] = len(size_entries)
            size_entries.append(token.max_size)
            if token.has_sku and token.storage != "vpd":
                size_entries += [e["size"] for e in token.elements]
            else:
                size_entries.append(token.elements[0]["size"])
        name_table = align(size_table + 2 * len(size_entries), 4)
        data_start = name_table + (8 * count if names else 0)

        data = bytearray()
        strings = Strings()
        words = []
        uninit = []

        def place(blob, boundary):
            while (data_start + len(data)) % boundary:
                data.append(0)
            at = data_start + len(data)
            data.extend(blob)
            return at

        def slot_bytes(token, element):
            """The bytes of one value slot; defaults and strings are placed on the way."""
            if token.storage == "image":
                return element["value"]
            if token.storage == "string":
                return struct.pack("<I", strings.area(element["value"]))
            if token.storage == "vpd":
                return struct.pack("<I", element["vpd"])
            hii = element["hii"]
            if token.hii.get("string_default"):
                default = place(struct.pack("<I", strings.area(element["value"])), 4)
            else:
                default = place(element["value"], 8)
            lock = 1 if hii.get("lock", False) else 0
            return struct.pack("<IIHHIHH", strings.ucs2(hii["variable"]), default, self._guid_index(hii["guid"]),
                               hii.get("offset", 0), hii.get("attributes", 0), lock, 0)

        def write(at, blob):
            data[at - data_start:at - data_start + len(blob)] = blob

        for token in tokens:
            if token.storage == "uninit":
                uninit.append(token)
                words.append(None)
                continue
            size = token.element_size()
            boundary = 8 if size >= 8 else (size if size in (1, 2, 4) else 1)
            slots = [slot_bytes(token, e) for e in token.elements]
            if token.has_sku:
                head = place(b"\0" * 8, 4)
                table = place(struct.pack("<Q", len(token.sku_ids)) +
                              b"".join(struct.pack("<Q", i) for i in token.sku_ids), 8)
                start = place(b"".join(slots), boundary)
                write(head, struct.pack("<II", start, table))
                location = head
            else:
                location = place(slots[0], boundary)
            words.append(token.word_bits() | self._location(token, location))

        string_table = align(data_start + len(data), 2)
        name_entries = []
        if names:
            for token in tokens:
                name_entries.append((strings.ascii(token.space_name), strings.ascii(token.token_name)))
        length = string_table + len(strings.data)

        # Zero-valued tokens live past the stored image, in the uninitialised area.
        uninit_size = 0
        for token in uninit:
            uninit_size = align(length + uninit_size, token.storage_size) - length
            words[tokens.index(token)] = token.word_bits() | self._location(token, length + uninit_size)
            uninit_size += token.storage_size
        uninit_size += self.config.get(f"{self.phase}_extra_uninit", 0)

        image = bytearray(length)
        image[data_start:data_start + len(data)] = data
        image[string_table:string_table + len(strings.data)] = strings.data

        header = struct.pack(
            "<16sIIQIIIIIIIIHHHH", guid_bytes(SIGNATURE), self.config.get("build_version", 7), length,
            self.config.get(f"{self.phase}_system_sku", 0), uninit_size, local_table, ex_map, guid_table,
            string_table, size_table, sku_table, name_table if names else 0, count, len(ex_tokens),
            len(self.guids), 0)
        image[0:HEADER_SIZE] = header
        image[local_table:local_table + 4 * count] = b"".join(struct.pack("<I", w) for w in words)
        image[ex_map:ex_map + 8 * len(ex_tokens)] = b"".join(
            struct.pack("<IHH", t.ex_number, t.number, self.guids.index(guid_bytes(t.space))) for t in ex_tokens)
        image[guid_table:guid_table + 16 * len(self.guids)] = b"".join(self.guids)
        image[sku_table:sku_table + 8 + 8 * len(sku_ids)] = struct.pack(
            "<Q", len(sku_ids)) + b"".join(struct.pack("<Q", i) for i in sku_ids)
        image[size_table:size_table + 2 * len(size_entries)] = b"".join(struct.pack("<H", s) for s in size_entries)
        if names:
            image[name_table:name_table + 8 * count] = b"".join(struct.pack("<II", a, b) for a, b in name_entries)
        for token in tokens:
            if token.is_ex and token.number > 0xFFFF:
                raise DescriptionError(f"{token.where}: token number {token.number} does not fit the ex map")
        return bytes(image), uninit_size

    @staticmethod
    def _location(token, location):
        if location & ~LOCATION_MASK:
            raise DescriptionError(f"{token.where}: location {location:#x} cannot be encoded")
        return location


def load_description(path):
    with open(path, "rb") as f:
        try:
            raw = tomllib.load(f)
        except tomllib.TOMLDecodeError as error:
            raise DescriptionError(f"{path}: {error}") from error
    tokens = [Token(t, i) for i, t in enumerate(raw.get("token", []))]
    return raw.get("database", {}), tokens


def build_images(config, tokens):
    pei_tokens = [t for t in tokens if t.phase == "pei"]
    dxe_tokens = [t for t in tokens if t.phase == "dxe"]
    pei, pei_uninit = ImageWriter(pei_tokens, 0, config, "pei").build()
    dxe, _ = ImageWriter(dxe_tokens, len(pei_tokens), config, "dxe").build()
    return pei + b"\0" * pei_uninit, dxe


def firmware_volume(dxe_image, block_size=0x1000):
    """A firmware volume (FFS2, erase polarity 1) with one free-form file holding the image
    as a raw section."""
    section = struct.pack("<I", (len(dxe_image) + 4) | (0x19 << 24)) + dxe_image
    file_size = 24 + len(section)
    if file_size > 0xFFFFFF:
        raise DescriptionError("database image too large for an FFS file")
    state = ~0x07 & 0xFF  # header construction, header valid, data valid, on erase polarity 1
    header = bytearray(guid_bytes(DXE_FILE) + struct.pack("<BBBB", 0, 0, 0x02, 0x00) +
                       file_size.to_bytes(3, "little") + b"\0")
    header[16] = (-sum(header)) & 0xFF  # header sums to zero with File checksum and State zero
    header[17] = 0xAA  # no file checksum
    header[23] = state
    ffs = bytes(header) + section

    header_length = 56 + 8 + 8
    body_start = align(header_length, 8)
    total = align(body_start + len(ffs), block_size)
    fv = bytearray(b"\xFF" * total)
    attributes = 0x00000EFF  # read/write capabilities and status, lock, sticky, memory mapped, polarity 1
    fv_header = bytearray(b"\0" * 16 + guid_bytes(FFS2) + struct.pack("<QIIHHHBB", total, 0x4856465F, attributes,
                                                                     header_length, 0, 0, 0, 2) +
                          struct.pack("<IIII", total // block_size, block_size, 0, 0))
    checksum = (-sum(struct.unpack(f"<{header_length // 2}H", fv_header))) & 0xFFFF
    fv_header[50:52] = struct.pack("<H", checksum)
    fv[0:header_length] = fv_header
    fv[body_start:body_start + len(ffs)] = ffs
    return bytes(fv)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("description")
    parser.add_argument("--dxe")
    parser.add_argument("--pei")
    parser.add_argument("--fv")
    parser.add_argument("--list", action="store_true")
    args = parser.parse_args(argv)
    try:
        config, tokens = load_description(args.description)
        pei, dxe = build_images(config, tokens)
        outputs = {args.dxe: dxe, args.pei: pei, args.fv: firmware_volume(dxe) if args.fv else None}
    except DescriptionError as error:
        print(f"pcdgen: {error}", file=sys.stderr)
        return 1
    for path, blob in outputs.items():
        if path:
            with open(path, "wb") as f:
                f.write(blob)
    if args.list:
        for token in sorted(tokens, key=lambda t: t.number):
            ex = f" {token.space}:{token.ex_number:#x}" if token.is_ex else ""
            print(f"{token.number:5} {token.phase} {token.space_name}.{token.token_name}{ex}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
