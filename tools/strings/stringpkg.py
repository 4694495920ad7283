#!/usr/bin/env python3
"""String-package generator: a string source (TOML, see README.md) becomes the HII
string packages of the UEFI specification, one per language, written as a package list
file and as a C++ source and header that define the packages as a byte array behind
their 32-bit length."""

import argparse
import os
import re
import struct
import sys
import tomllib

EFI_HII_PACKAGE_STRINGS = 0x04
EFI_HII_PACKAGE_END = 0xDF
SIBT_END = 0x00
SIBT_STRING_UCS2 = 0x14
SIBT_SKIP2 = 0x21
SIBT_SKIP1 = 0x22
STRING_HEADER_FIXED = 46  # up to the Language field of EFI_HII_STRING_PACKAGE_HDR
MAX_PACKAGE_LENGTH = 0xFFFFFF
MAX_TOKEN = 0xFFFF
ALL_LANGUAGES = "*"

LANGUAGE_CODE = re.compile(r"^[A-Za-z]{1,8}(-[A-Za-z0-9]{1,8})*$")
GUID_TEXT = re.compile(r"^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$")
C_NAME = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")


class SourceError(Exception):
    pass


def parse_guid(text):
    if not GUID_TEXT.match(text):
        raise SourceError(f"GUID {text!r} is not of the form 8-4-4-4-12 hexadecimal digits")
    parts = text.split("-")
    return struct.pack("<IHH", int(parts[0], 16), int(parts[1], 16), int(parts[2], 16)) + bytes.fromhex(
        parts[3] + parts[4])


def parse_token(key):
    try:
        token = int(key, 0)
    except ValueError:
        raise SourceError(f"string {key!r}: a token is a decimal or 0x-prefixed number") from None
    if not 1 <= token <= MAX_TOKEN:
        raise SourceError(f"string {key}: tokens run from 1 to {MAX_TOKEN}")
    return token


def check_text(token, language, text):
    if not isinstance(text, str):
        raise SourceError(f"string {token} ({language}): the text must be a string")
    for character in text:
        code = ord(character)
        if code == 0:
            raise SourceError(f"string {token} ({language}): a text cannot hold NUL")
        if code > 0xFFFF or 0xD800 <= code <= 0xDFFF:
            raise SourceError(f"string {token} ({language}): U+{code:04X} has no UCS-2 form")
    return text


def load_source(path):
    """Returns (languages, language-name token or 0, {token: {language: text}})."""
    with open(path, "rb") as source:
        try:
            data = tomllib.load(source)
        except tomllib.TOMLDecodeError as error:
            raise SourceError(str(error)) from None
    unknown = set(data) - {"languages", "language-name", "fill-gaps", "strings"}
    if unknown:
        raise SourceError(f"unknown top-level key {sorted(unknown)[0]!r}")

    languages = data.get("languages")
    if not isinstance(languages, list) or not languages:
        raise SourceError("'languages' must list at least one language code")
    folded = set()
    for language in languages:
        if not isinstance(language, str) or not LANGUAGE_CODE.match(language):
            raise SourceError(f"language {language!r} is not an RFC 4646 code such as \"en-US\"")
        if language.lower() in folded:
            raise SourceError(f"language {language} is listed twice")
        folded.add(language.lower())

    strings = {}
    for key, texts in data.get("strings", {}).items():
        token = parse_token(key)
        if token in strings:
            raise SourceError(f"string {token} is given twice")
        if isinstance(texts, str):
            texts = {ALL_LANGUAGES: texts}
        if not isinstance(texts, dict):
            raise SourceError(f"string {token}: give a text, or a table of texts by language")
        for language in texts:
            if language != ALL_LANGUAGES and language not in languages:
                raise SourceError(f"string {token}: language {language!r} is not in 'languages'")
        per_language = {}
        for language in languages:
            text = texts.get(language, texts.get(ALL_LANGUAGES))
            if text is None:
                raise SourceError(f"string {token} has no text in {language}")
            per_language[language] = check_text(token, language, text)
        strings[token] = per_language
    if not strings:
        raise SourceError("the source gives no strings")

    # Some firmware (U-Boot) reads no skip blocks: the ids between are then empty strings.
    fill_gaps = data.get("fill-gaps", False)
    if not isinstance(fill_gaps, bool):
        raise SourceError("'fill-gaps' must be true or false")
    if fill_gaps:
        for token in range(1, max(strings)):
            strings.setdefault(token, {language: "" for language in languages})

    language_name = data.get("language-name", 0)
    if language_name and (not isinstance(language_name, int) or language_name not in strings):
        raise SourceError(f"'language-name' {language_name!r} is not a token of the source")
    return languages, language_name, strings


def skip_blocks(count):
    out = bytearray()
    while count > 0:
        if count <= 0xFF:
            out += bytes([SIBT_SKIP1, count])
            break
        step = min(count, 0xFFFF)
        out += bytes([SIBT_SKIP2]) + struct.pack("<H", step)
        count -= step
    return out


def string_package(language, language_name, strings):
    code = language.encode("ascii") + b"\0"
    header_size = STRING_HEADER_FIXED + len(code)
    blocks = bytearray()
    next_token = 1
    for token in sorted(strings):
        blocks += skip_blocks(token - next_token)
        blocks += bytes([SIBT_STRING_UCS2]) + strings[token][language].encode("utf-16-le") + b"\0\0"
        next_token = token + 1
    blocks.append(SIBT_END)
    length = header_size + len(blocks)
    if length > MAX_PACKAGE_LENGTH:
        raise SourceError(f"the {language} package would be {length} bytes, more than a package can hold")
    header = struct.pack("<III", length | EFI_HII_PACKAGE_STRINGS << 24, header_size, header_size)
    header += bytes(32)  # LanguageWindow
    header += struct.pack("<H", language_name) + code
    return bytes(header + blocks)


def build(languages, language_name, strings):
    return b"".join(string_package(language, language_name, strings) for language in languages)


def package_list(guid, packages):
    end = struct.pack("<I", 4 | EFI_HII_PACKAGE_END << 24)
    return guid + struct.pack("<I", 20 + len(packages) + len(end)) + packages + end


def guid_initializer(guid):
    d1, d2, d3 = struct.unpack("<IHH", guid[:8])
    rest = ", ".join(f"0x{b:02x}" for b in guid[8:])
    return f"EFI_GUID_INIT(0x{d1:08x}, 0x{d2:04x}, 0x{d3:04x}, {rest})"


def header_text(name, source, guid):
    return f"""// Generated by tools/strings/stringpkg.py from {source}; do not edit.
#pragma once
#include "efi/types.h"

// The string packages, one per language, behind a 32-bit little-endian length that
// counts itself: the form the package-list helpers take.
extern const UINT8 {name}[];
// The GUID to register the package list under.
inline constexpr EFI_GUID {name}Guid = {guid_initializer(guid)};
"""


def source_text(name, source, prefixed):
    lines = []
    for at in range(0, len(prefixed), 16):
        lines.append("    " + ", ".join(f"0x{b:02x}" for b in prefixed[at:at + 16]) + ",")
    body = "\n".join(lines)
    return f"""// Generated by tools/strings/stringpkg.py from {source}; do not edit.
#include "{name}.h"

const UINT8 {name}[{len(prefixed)}] = {{
{body}
}};
"""


def write(path, content):
    with open(path, "wb") as out:
        out.write(content if isinstance(content, bytes) else content.encode("utf-8"))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("source", help="the string source (TOML)")
    parser.add_argument("--guid", required=True, help="the package list's GUID, 8-4-4-4-12 hexadecimal digits")
    parser.add_argument("--name", help="the C++ name of the byte array (needed with --cpp or --header)")
    parser.add_argument("--package-list", help="write the package list (header, packages, end package) here")
    parser.add_argument("--cpp", help="write the C++ source defining the array here")
    parser.add_argument("--header", help="write the C++ header declaring the array here")
    args = parser.parse_args()
    try:
        guid = parse_guid(args.guid)
        if (args.cpp or args.header) and not (args.name and C_NAME.match(args.name)):
            raise SourceError("--name must be a C++ identifier when --cpp or --header is given")
        packages = build(*load_source(args.source))
    except (SourceError, OSError) as error:
        print(f"{args.source}: {error}", file=sys.stderr)
        return 1
    prefixed = struct.pack("<I", 4 + len(packages)) + packages
    source_name = os.path.basename(args.source)
    if args.package_list:
        write(args.package_list, package_list(guid, packages))
    if args.header:
        write(args.header, header_text(args.name, source_name, guid))
    if args.cpp:
        write(args.cpp, source_text(args.name, source_name, prefixed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
