// Firmware file system contents: file and section headers, file types, attributes and
// states, and section types. Records are byte-packed; a file header with
// FFS_ATTRIB_LARGE_FILE is a header2 with a 64-bit size, and a section whose 24-bit Size is
// 0xFFFFFF is a header2 with a 32-bit size.
#pragma once
#include "efi/types.h"

// Describes what a firmware volume holds as nested records: files, and inside most files a chain
// of sections. A reader first settles which header form applies, 24 or 32 bytes for a file and 4
// or 8 for a section, and only then knows where the body starts and how large the record is. The
// next file begins at the next 8-byte boundary and the next section at the next 4-byte one. File
// State has to be checked before the contents are used.
typedef UINT8 EFI_FV_FILETYPE;
#define EFI_FV_FILETYPE_ALL 0x00
// A raw file's body is plain data, so it must not be walked as sections.
#define EFI_FV_FILETYPE_RAW 0x01
#define EFI_FV_FILETYPE_FREEFORM 0x02
#define EFI_FV_FILETYPE_SECURITY_CORE 0x03
#define EFI_FV_FILETYPE_PEI_CORE 0x04
#define EFI_FV_FILETYPE_DXE_CORE 0x05
#define EFI_FV_FILETYPE_PEIM 0x06
#define EFI_FV_FILETYPE_DRIVER 0x07
#define EFI_FV_FILETYPE_COMBINED_PEIM_DRIVER 0x08
#define EFI_FV_FILETYPE_APPLICATION 0x09
#define EFI_FV_FILETYPE_MM 0x0A
// The SMM names share values with the MM names, so a switch cannot have a case for both.
#define EFI_FV_FILETYPE_SMM EFI_FV_FILETYPE_MM
#define EFI_FV_FILETYPE_FIRMWARE_VOLUME_IMAGE 0x0B
#define EFI_FV_FILETYPE_COMBINED_MM_DXE 0x0C
#define EFI_FV_FILETYPE_COMBINED_SMM_DXE EFI_FV_FILETYPE_COMBINED_MM_DXE
#define EFI_FV_FILETYPE_MM_CORE 0x0D
#define EFI_FV_FILETYPE_SMM_CORE EFI_FV_FILETYPE_MM_CORE
#define EFI_FV_FILETYPE_MM_STANDALONE 0x0E
#define EFI_FV_FILETYPE_MM_CORE_STANDALONE 0x0F
#define EFI_FV_FILETYPE_OEM_MIN 0xC0
#define EFI_FV_FILETYPE_OEM_MAX 0xDF
#define EFI_FV_FILETYPE_DEBUG_MIN 0xE0
#define EFI_FV_FILETYPE_DEBUG_MAX 0xEF
#define EFI_FV_FILETYPE_FFS_MIN 0xF0
#define EFI_FV_FILETYPE_FFS_MAX 0xFF
// A pad file only fills space between other files. Its value equals EFI_FV_FILETYPE_FFS_MIN, so a
// range test includes it.
#define EFI_FV_FILETYPE_FFS_PAD 0xF0

typedef UINT8 EFI_FFS_FILE_ATTRIBUTES;
#define FFS_ATTRIB_LARGE_FILE 0x01
#define FFS_ATTRIB_DATA_ALIGNMENT_2 0x02
#define FFS_ATTRIB_FIXED 0x04
// A three-bit field, not a flag: (Attributes & 0x38) >> 3 gives 0 to 7, so 0x18 gives 3.
// FFS_ATTRIB_DATA_ALIGNMENT_2 selects a second set of alignments for the same field.
#define FFS_ATTRIB_DATA_ALIGNMENT 0x38
#define FFS_ATTRIB_CHECKSUM 0x40

// State bits are set by clearing them on flash with erase polarity 1.
typedef UINT8 EFI_FFS_FILE_STATE;
// The highest bit set gives the current state. With erase polarity 1 the byte goes 0xFF, 0xFE,
// 0xFC, 0xF8 as a file is written; inverting 0xF8 gives 0x07, whose top bit is
// EFI_FILE_DATA_VALID.
#define EFI_FILE_HEADER_CONSTRUCTION 0x01
#define EFI_FILE_HEADER_VALID 0x02
#define EFI_FILE_DATA_VALID 0x04
#define EFI_FILE_MARKED_FOR_UPDATE 0x08
#define EFI_FILE_DELETED 0x10
#define EFI_FILE_HEADER_INVALID 0x20

// Stands in IntegrityCheck.Checksum.File when FFS_ATTRIB_CHECKSUM is clear and the body has no
// checksum.
#define FFS_FIXED_CHECKSUM 0xAA

typedef UINT8 EFI_SECTION_TYPE;
#define EFI_SECTION_ALL 0x00
// Types 0x01 to 0x03 wrap further sections, so a search has to descend into them; those from 0x10
// up are leaves.
#define EFI_SECTION_COMPRESSION 0x01
#define EFI_SECTION_GUID_DEFINED 0x02
#define EFI_SECTION_DISPOSABLE 0x03
#define EFI_SECTION_PE32 0x10
#define EFI_SECTION_PIC 0x11
#define EFI_SECTION_TE 0x12
#define EFI_SECTION_DXE_DEPEX 0x13
#define EFI_SECTION_VERSION 0x14
#define EFI_SECTION_USER_INTERFACE 0x15
#define EFI_SECTION_COMPATIBILITY16 0x16
#define EFI_SECTION_FIRMWARE_VOLUME_IMAGE 0x17
#define EFI_SECTION_FREEFORM_SUBTYPE_GUID 0x18
#define EFI_SECTION_RAW 0x19
#define EFI_SECTION_PEI_DEPEX 0x1B
#define EFI_SECTION_MM_DEPEX 0x1C
#define EFI_SECTION_SMM_DEPEX EFI_SECTION_MM_DEPEX

#pragma pack(push, 1)
union EFI_FFS_INTEGRITY_CHECK {
  struct {
    // Makes the header's bytes sum to zero, with File and State counted as zero because they are
    // filled in separately.
    UINT8 Header;
    UINT8 File;
  } Checksum;
  UINT16 Checksum16;
};

struct EFI_FFS_FILE_HEADER {
  EFI_GUID Name;
  EFI_FFS_INTEGRITY_CHECK IntegrityCheck;
  EFI_FV_FILETYPE Type;
  EFI_FFS_FILE_ATTRIBUTES Attributes;
  // Bytes 0x34, 0x12, 0x00 mean 0x1234. Three bytes reach 0xFFFFFF at most, so a larger file needs
  // the header2 form.
  UINT8 Size[3];  // little-endian, header included
  EFI_FFS_FILE_STATE State;
};

// The first 24 bytes match EFI_FFS_FILE_HEADER, so Attributes can be read through either type
// before the form is known.
struct EFI_FFS_FILE_HEADER2 {
  EFI_GUID Name;
  EFI_FFS_INTEGRITY_CHECK IntegrityCheck;
  EFI_FV_FILETYPE Type;
  EFI_FFS_FILE_ATTRIBUTES Attributes;
  UINT8 Size[3];  // zero: ExtendedSize holds the size
  EFI_FFS_FILE_STATE State;
  UINT64 ExtendedSize;
};

struct EFI_COMMON_SECTION_HEADER {
  UINT8 Size[3];  // little-endian, header included
  EFI_SECTION_TYPE Type;
};

struct EFI_COMMON_SECTION_HEADER2 {
  UINT8 Size[3];  // 0xFFFFFF: ExtendedSize holds the size
  EFI_SECTION_TYPE Type;
  UINT32 ExtendedSize;
};

// Section bodies that follow a common header
struct EFI_COMPRESSION_SECTION {
  // Fits only the 4-byte header; with a header2 section the fields below lie 4 bytes further on.
  EFI_COMMON_SECTION_HEADER CommonHeader;
  UINT32 UncompressedLength;
  UINT8 CompressionType;
};
struct EFI_GUID_DEFINED_SECTION {
  EFI_COMMON_SECTION_HEADER CommonHeader;
  EFI_GUID SectionDefinitionGuid;
  // From the section start to the data. Anything between byte 24 and this offset belongs to the
  // format the GUID names.
  UINT16 DataOffset;
  UINT16 Attributes;
};
struct EFI_USER_INTERFACE_SECTION {
  EFI_COMMON_SECTION_HEADER CommonHeader;
  CHAR16 FileNameString[1];
};
struct EFI_VERSION_SECTION {
  EFI_COMMON_SECTION_HEADER CommonHeader;
  UINT16 BuildNumber;
  CHAR16 VersionString[1];
};
#pragma pack(pop)

#define EFI_NOT_COMPRESSED 0x00
#define EFI_STANDARD_COMPRESSION 0x01
// When this bit is clear, the data at DataOffset can be read as sections without the GUID's own
// processing.
#define EFI_GUIDED_SECTION_PROCESSING_REQUIRED 0x01
#define EFI_GUIDED_SECTION_AUTH_STATUS_VALID 0x02

static_assert(sizeof(EFI_FFS_INTEGRITY_CHECK) == 2);
static_assert(offsetof(EFI_FFS_FILE_HEADER, IntegrityCheck) == 16 && offsetof(EFI_FFS_FILE_HEADER, Type) == 18 &&
              offsetof(EFI_FFS_FILE_HEADER, Attributes) == 19 && offsetof(EFI_FFS_FILE_HEADER, Size) == 20 &&
              offsetof(EFI_FFS_FILE_HEADER, State) == 23 && sizeof(EFI_FFS_FILE_HEADER) == 24);
static_assert(offsetof(EFI_FFS_FILE_HEADER2, State) == 23 && offsetof(EFI_FFS_FILE_HEADER2, ExtendedSize) == 24 &&
              sizeof(EFI_FFS_FILE_HEADER2) == 32);
static_assert(sizeof(EFI_COMMON_SECTION_HEADER) == 4 && offsetof(EFI_COMMON_SECTION_HEADER, Type) == 3 &&
              offsetof(EFI_COMMON_SECTION_HEADER2, ExtendedSize) == 4 && sizeof(EFI_COMMON_SECTION_HEADER2) == 8);
static_assert(offsetof(EFI_COMPRESSION_SECTION, UncompressedLength) == 4 &&
              offsetof(EFI_COMPRESSION_SECTION, CompressionType) == 8 && sizeof(EFI_COMPRESSION_SECTION) == 9);
static_assert(offsetof(EFI_GUID_DEFINED_SECTION, SectionDefinitionGuid) == 4 &&
              offsetof(EFI_GUID_DEFINED_SECTION, DataOffset) == 20 &&
              offsetof(EFI_GUID_DEFINED_SECTION, Attributes) == 22 && sizeof(EFI_GUID_DEFINED_SECTION) == 24);
static_assert(offsetof(EFI_USER_INTERFACE_SECTION, FileNameString) == 4 &&
              offsetof(EFI_VERSION_SECTION, BuildNumber) == 4 && offsetof(EFI_VERSION_SECTION, VersionString) == 6);
