// Device paths and stored load options written out byte by byte, as a test states them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// One device-path node with its header; Length overrides the real length when not 0.
Bytes Node(uint8_t Type, uint8_t SubType, const Bytes &Body, uint16_t Length = 0);
Bytes EndNode();
// A PCI node (device, function) and a file-path node holding Name with its NUL.
Bytes PciNode(uint8_t Device, uint8_t Function);
Bytes FileNode(const std::u16string &Name);
Bytes Join(std::initializer_list<Bytes> Parts);

// UCS-2 bytes of a text, with its NUL when asked.
Bytes Ucs2(const std::u16string &Text, bool WithNul = true);
Bytes U16(uint16_t Value);
Bytes U32(uint32_t Value);

// Attributes, FilePathListLength, description (with NUL), path, optional data.
Bytes StoredOption(uint32_t Attributes, uint16_t PathLength, const std::u16string &Description, const Bytes &Path,
                   const Bytes &OptionalData = {});
