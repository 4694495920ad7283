// Configuration-database information protocols: type, size and name of a token, and the
// current SKU. EFI_GET_PCD_INFO_PROTOCOL is the PI one; GetPcdInfoProtocol also takes
// the database's own token numbers.
#pragma once
#include "efi/system_table.h"

#define EFI_GET_PCD_INFO_PROTOCOL_GUID \
  EFI_GUID_INIT(0xfd0f4478, 0x0efd, 0x461d, 0xba, 0x2d, 0xe5, 0x8c, 0x45, 0xfd, 0x5f, 0x5e)
#define GET_PCD_INFO_PROTOCOL_GUID \
  EFI_GUID_INIT(0x5be40f57, 0xfa68, 0x4610, 0xbb, 0xbf, 0xe9, 0xc5, 0xfc, 0xda, 0xd3, 0x65)

enum EFI_PCD_TYPE : UINT32 {
  EFI_PCD_TYPE_8,
  EFI_PCD_TYPE_16,
  EFI_PCD_TYPE_32,
  EFI_PCD_TYPE_64,
  EFI_PCD_TYPE_BOOL,
  EFI_PCD_TYPE_PTR
};

struct EFI_PCD_INFO {
  EFI_PCD_TYPE PcdType;
  UINTN PcdSize;
  // "TokenSpace.Token" (or the token space alone), a pool string the caller frees; NULL
  // when the database carries no names.
  CHAR8 *PcdName;
};
static_assert(sizeof(EFI_PCD_INFO) == 24 && offsetof(EFI_PCD_INFO, PcdSize) == 8 &&
              offsetof(EFI_PCD_INFO, PcdName) == 16);

typedef EFI_STATUS(EFIAPI *EFI_GET_PCD_INFO_PROTOCOL_GET_INFO)(const EFI_GUID *Guid, UINTN TokenNumber,
                                                               EFI_PCD_INFO *PcdInfo);
typedef UINTN(EFIAPI *EFI_GET_PCD_INFO_PROTOCOL_GET_SKU)();

struct EFI_GET_PCD_INFO_PROTOCOL {
  EFI_GET_PCD_INFO_PROTOCOL_GET_INFO GetInfo;
  EFI_GET_PCD_INFO_PROTOCOL_GET_SKU GetSku;
};
static_assert(sizeof(EFI_GET_PCD_INFO_PROTOCOL) == 16 && offsetof(EFI_GET_PCD_INFO_PROTOCOL, GetSku) == 8);

typedef EFI_STATUS(EFIAPI *GET_PCD_INFO_BY_NUMBER)(UINTN TokenNumber, EFI_PCD_INFO *PcdInfo);

struct GetPcdInfoProtocol {
  GET_PCD_INFO_BY_NUMBER GetInfoByNumber;
  EFI_GET_PCD_INFO_PROTOCOL_GET_INFO GetInfo;
  EFI_GET_PCD_INFO_PROTOCOL_GET_SKU GetSku;
};
static_assert(sizeof(GetPcdInfoProtocol) == 24 && offsetof(GetPcdInfoProtocol, GetInfo) == 8 &&
              offsetof(GetPcdInfoProtocol, GetSku) == 16);
