// Firmware Volume 2 protocol: files and sections of a firmware volume by GUID.
#pragma once
#include "efi/pi_firmware_file.h"
#include "efi/system_table.h"

// Declares the function table through which a caller reads, writes and lists the files of one
// firmware volume. A client finds the table by its GUID, uses KeySize to allocate a search key,
// steps through the files with GetNextFile and passes the names it gets to ReadFile or
// ReadSection. WriteFile goes the other way and takes its input as an array of records. The table
// is shared with separately built firmware, so the order and width of the members are fixed, and
// the static_asserts pin them for 8-byte pointers.
#define EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID \
  EFI_GUID_INIT(0x220e73b6, 0x6bdb, 0x4413, 0x84, 0x05, 0xb9, 0x74, 0xb1, 0x08, 0x61, 0x9a)
inline constexpr EFI_GUID gEfiFirmwareVolume2ProtocolGuid = EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID;

// The _CAP bits tell what the volume can be switched to, the _STATUS bits what holds now. A set
// EFI_FV2_WRITE_ENABLE_CAP therefore does not mean that a write will be accepted;
// EFI_FV2_WRITE_STATUS tells that.
typedef UINT64 EFI_FV_ATTRIBUTES;
#define EFI_FV2_READ_DISABLE_CAP 0x0000000000000001ULL
#define EFI_FV2_READ_ENABLE_CAP 0x0000000000000002ULL
#define EFI_FV2_READ_STATUS 0x0000000000000004ULL
#define EFI_FV2_WRITE_DISABLE_CAP 0x0000000000000008ULL
#define EFI_FV2_WRITE_ENABLE_CAP 0x0000000000000010ULL
#define EFI_FV2_WRITE_STATUS 0x0000000000000020ULL
#define EFI_FV2_LOCK_CAP 0x0000000000000040ULL
#define EFI_FV2_LOCK_STATUS 0x0000000000000080ULL
#define EFI_FV2_WRITE_POLICY_RELIABLE 0x0000000000000100ULL
#define EFI_FV2_READ_LOCK_CAP 0x0000000000001000ULL
#define EFI_FV2_READ_LOCK_STATUS 0x0000000000002000ULL
#define EFI_FV2_WRITE_LOCK_CAP 0x0000000000004000ULL
#define EFI_FV2_WRITE_LOCK_STATUS 0x0000000000008000ULL
// A five-bit number in bits 16 to 20, not a flag. Mask, shift right by 16 and use the result as a
// power of two: 0x00030000 gives 3, an alignment of 8 bytes.
#define EFI_FV2_ALIGNMENT 0x00000000001F0000ULL

typedef UINT32 EFI_FV_FILE_ATTRIBUTES;
// Also a power of two, but already in the low bits, so no shift is needed: 4 means 16 bytes.
#define EFI_FV_FILE_ATTRIB_ALIGNMENT 0x0000001FU
#define EFI_FV_FILE_ATTRIB_FIXED 0x00000100U
#define EFI_FV_FILE_ATTRIB_MEMORY_MAPPED 0x00000200U

typedef UINT32 EFI_FV_WRITE_POLICY;
#define EFI_FV_UNRELIABLE_WRITE 0x00000000U
#define EFI_FV_RELIABLE_WRITE 0x00000001U

struct EFI_FV_WRITE_FILE_DATA {
  EFI_GUID *NameGuid;
  EFI_FV_FILETYPE Type;
  EFI_FV_FILE_ATTRIBUTES FileAttributes;
  VOID *Buffer;
  // 32 bits wide, while ReadFile reports a UINTN, so a size carried over from a read has to fit
  // before it is narrowed.
  UINT32 BufferSize;
};
// The members end at byte 28; the tail padding to 32 is the stride of the array passed to
// WriteFile.
static_assert(offsetof(EFI_FV_WRITE_FILE_DATA, Type) == 8 && offsetof(EFI_FV_WRITE_FILE_DATA, FileAttributes) == 12 &&
              offsetof(EFI_FV_WRITE_FILE_DATA, Buffer) == 16 && offsetof(EFI_FV_WRITE_FILE_DATA, BufferSize) == 24 &&
              sizeof(EFI_FV_WRITE_FILE_DATA) == 32);

struct EFI_FIRMWARE_VOLUME2_PROTOCOL {
  EFI_STATUS(EFIAPI *GetVolumeAttributes)(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, EFI_FV_ATTRIBUTES *FvAttributes);
  // FvAttributes goes both ways: it holds the requested settings on entry and the resulting ones
  // after success, so don't pass a constant that is needed again.
  EFI_STATUS(EFIAPI *SetVolumeAttributes)(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, EFI_FV_ATTRIBUTES *FvAttributes);
  // *Buffer NULL: the volume allocates the pool buffer, which the caller frees.
  EFI_STATUS(EFIAPI *ReadFile)(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *NameGuid, VOID **Buffer,
                               UINTN *BufferSize, EFI_FV_FILETYPE *FoundType,
                               EFI_FV_FILE_ATTRIBUTES *FileAttributes, UINT32 *AuthenticationStatus);
  // SectionInstance counts from 0 among the sections of SectionType, not among all sections of the
  // file.
  EFI_STATUS(EFIAPI *ReadSection)(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *NameGuid,
                                  EFI_SECTION_TYPE SectionType, UINTN SectionInstance, VOID **Buffer,
                                  UINTN *BufferSize, UINT32 *AuthenticationStatus);
  // FileData points to NumberOfFiles consecutive records, not to a single one.
  EFI_STATUS(EFIAPI *WriteFile)(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, UINT32 NumberOfFiles,
                                EFI_FV_WRITE_POLICY WritePolicy, EFI_FV_WRITE_FILE_DATA *FileData);
  // Key is KeySize bytes of caller storage, zeroed before the first call.
  EFI_STATUS(EFIAPI *GetNextFile)(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, VOID *Key, EFI_FV_FILETYPE *FileType,
                                  EFI_GUID *NameGuid, EFI_FV_FILE_ATTRIBUTES *Attributes, UINTN *Size);
  // Four bytes of padding follow, which puts ParentHandle at 56 rather than 52.
  UINT32 KeySize;
  EFI_HANDLE ParentHandle;
  EFI_STATUS(EFIAPI *GetInfo)(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *InformationType,
                              UINTN *BufferSize, VOID *Buffer);
  EFI_STATUS(EFIAPI *SetInfo)(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *InformationType,
                              UINTN BufferSize, const VOID *Buffer);
};
static_assert(offsetof(EFI_FIRMWARE_VOLUME2_PROTOCOL, ReadFile) == 16 &&
              offsetof(EFI_FIRMWARE_VOLUME2_PROTOCOL, ReadSection) == 24 &&
              offsetof(EFI_FIRMWARE_VOLUME2_PROTOCOL, GetNextFile) == 40 &&
              offsetof(EFI_FIRMWARE_VOLUME2_PROTOCOL, KeySize) == 48 &&
              offsetof(EFI_FIRMWARE_VOLUME2_PROTOCOL, ParentHandle) == 56 &&
              offsetof(EFI_FIRMWARE_VOLUME2_PROTOCOL, GetInfo) == 64 &&
              offsetof(EFI_FIRMWARE_VOLUME2_PROTOCOL, SetInfo) == 72 && sizeof(EFI_FIRMWARE_VOLUME2_PROTOCOL) == 80);
