// Our GUID constants against the registry text of the standards that define them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "efi/efi.h"

namespace {

std::string RegistryText(const EFI_GUID &g) {
  char text[37];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

struct GuidRow {
  const char *name;
  EFI_GUID guid;
  const char *text;
};

const GuidRow kGuids[] = {
    {"device path", gEfiDevicePathProtocolGuid, "09576E91-6D3F-11D2-8E39-00A0C969723B"},
    {"device path to text", gEfiDevicePathToTextProtocolGuid, "8B843E20-8132-4852-90CC-551A4E4A7F1C"},
    {"simple file system", gEfiSimpleFileSystemProtocolGuid, "964E5B22-6459-11D2-8E39-00A0C969723B"},
    {"file info", gEfiFileInfoGuid, "09576E92-6D3F-11D2-8E39-00A0C969723B"},
    {"file system volume label", gEfiFileSystemVolumeLabelGuid, "DB47D7D3-FE81-11D3-9A35-0090273FC14D"},
    {"unicode collation 2", gEfiUnicodeCollation2ProtocolGuid, "A4C751FC-23AE-4C3E-92E9-4964CF63F349"},
    {"component name 2", gEfiComponentName2ProtocolGuid, "6A7A5CFF-E8D9-4F70-BADA-75AB3025CE14"},
    {"shell", gEfiShellProtocolGuid, "6302D008-7F9B-4F30-87AC-60C9FEF5DA4E"},
    {"shell parameters", gEfiShellParametersProtocolGuid, "752F3136-4E16-4FDC-A22A-E5F46812F4CA"},
    {"shell dynamic command", gEfiShellDynamicCommandProtocolGuid, "3C7200E9-005F-4EA4-87DE-A3DFAC8A27C3"},
};

TEST(EfiGuid, ConstantsMatchTheirRegistryText) {
  for (const GuidRow &row : kGuids) EXPECT_EQ(RegistryText(row.guid), row.text) << row.name;
}

// The first three fields are stored little-endian, the last eight bytes as written.
TEST(EfiGuid, StoredInTheStandardByteOrder) {
  const UINT8 expected[16] = {0x92, 0x6E, 0x57, 0x09, 0x3F, 0x6D, 0xD2, 0x11,
                              0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B};
  EXPECT_EQ(std::memcmp(&gEfiFileInfoGuid, expected, sizeof expected), 0);
}

TEST(EfiGuid, EqualityComparesAllSixteenBytes) {
  EFI_GUID info = gEfiFileInfoGuid;
  EXPECT_TRUE(info == gEfiFileInfoGuid);
  info.Data4[7] ^= 1;
  EXPECT_TRUE(info != gEfiFileInfoGuid);
  // File info and file system info differ only in Data1.
  EXPECT_TRUE(gEfiFileInfoGuid != gEfiFileSystemInfoGuid);
}

}  // namespace
