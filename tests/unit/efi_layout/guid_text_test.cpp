// Our GUID constants against the registry text of the standards that define them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "efi/efi.h"

namespace {

// The first three fields are printed as integers, so the text shows their values whatever their
// byte order in memory; Data4 is printed byte by byte, two bytes before the last hyphen and six
// after it.
std::string RegistryText(const EFI_GUID &g) {
  // 32 hex digits, 4 hyphens and the terminating NUL make 37.
  char text[37];
  // The widths keep leading zeros: a Data1 of 0x00720665 must come out as 00720665, or the text
  // would be short and the hyphens would shift. %X gives capital letters, so the expected texts
  // have to be in capitals too.
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

// One constant beside its expected text. The name takes no part in the comparison; it is printed
// when the row fails.
struct GuidRow {
  const char *name;
  EFI_GUID guid;
  const char *text;
};

// A new constant gets a row with its text in capitals and with hyphens, as RegistryText prints it.
// Take that text from the defining standard and not from the constant, since a row copied from the
// constant would agree with any mistake in it.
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
    {"global variable", gEfiGlobalVariableGuid, "8BE4DF61-93CA-11D2-AA0D-00E098032B8C"},
    {"ACPI 2.0 table", gEfiAcpi20TableGuid, "8868E871-E4F1-11D3-BC22-0080C73C8881"},
    {"SMBIOS 3 table", gEfiSmbios3TableGuid, "F2FD1544-9794-4A2C-992E-E5BBCF20E394"},
    {"HOB list", gEfiHobListGuid, "7739F24C-93D7-11D4-9A3A-0090273FC14D"},
    {"DXE services table", gEfiDxeServicesTableGuid, "05AD34BA-6F02-4214-952E-4DA0398E2BB9"},
    {"exit boot services group", gEfiEventExitBootServicesGuid, "27ABF055-B1B8-4C26-8048-748F37BAA2DF"},
    {"ready to boot group", gEfiEventReadyToBootGuid, "7CE88FB3-4BD7-4679-87A8-A8D8DEE50D2B"},
    {"HII database", gEfiHiiDatabaseProtocolGuid, "EF9FC172-A1B2-4693-B327-6D32FC416042"},
    {"HII config access", gEfiHiiConfigAccessProtocolGuid, "330D4706-F2A0-4E4F-A369-B66FA8D54385"},
    {"form browser 2", gEfiFormBrowser2ProtocolGuid, "B9D4C360-BCFB-4F9B-9298-53C136982258"},
    {"platform setup form set class", gEfiHiiPlatformSetupFormsetGuid, "93039971-8545-4B04-B45E-32EB8326040E"},
    {"firmware volume 2", gEfiFirmwareVolume2ProtocolGuid, "220E73B6-6BDB-4413-8405-B974B108619A"},
    {"firmware file system 2", gEfiFirmwareFileSystem2Guid, "8C8CE578-8A3D-4F1C-9935-896185C32DD3"},
    {"decompress", gEfiDecompressProtocolGuid, "D8117CFE-94A6-11D4-9A3A-0090273FC14D"},
    {"ACPI table protocol", gEfiAcpiTableProtocolGuid, "FFE06BDD-6107-46A6-7BB2-5A9C7EC5275C"},
    {"simple network", gEfiSimpleNetworkProtocolGuid, "A19832B9-AC25-11D3-9A2D-0090273FC14D"},
    {"managed network service binding", gEfiManagedNetworkServiceBindingProtocolGuid,
     "F36FF770-A7E1-42CF-9ED2-56F0F271F44C"},
    {"ARP service binding", gEfiArpServiceBindingProtocolGuid, "F44C00EE-1F2C-4A00-AA09-1C9F3E0800A3"},
    {"DHCP4", gEfiDhcp4ProtocolGuid, "8A219718-4EF5-4761-91C8-C0F04BDA9E56"},
    {"TCP4 service binding", gEfiTcp4ServiceBindingProtocolGuid, "00720665-67EB-4A99-BAF7-D3C33A1C7CC9"},
    {"IP4 service binding", gEfiIp4ServiceBindingProtocolGuid, "C51711E7-B4BF-404A-BFB8-0A048EF1FFE4"},
    {"IP4 config 2", gEfiIp4Config2ProtocolGuid, "5B446ED1-E30B-4FAA-871A-3654ECA36080"},
    {"MTFTP4", gEfiMtftp4ProtocolGuid, "78247C57-63DB-4708-99C2-A8B4A9A61F6B"},
    {"VLAN config", gEfiVlanConfigProtocolGuid, "9E23D768-D2F3-4366-9FC3-3A7ABA864374"},
};

TEST(EfiGuid, ConstantsMatchTheirRegistryText) {
  // EXPECT_EQ rather than ASSERT_EQ lets the loop go on after a mismatch, so one run lists all the
  // wrong constants. The left side is a std::string, which makes this a comparison of contents and
  // not of pointers.
  for (const GuidRow &row : kGuids) EXPECT_EQ(RegistryText(row.guid), row.text) << row.name;
}

// The first three fields are stored little-endian, the last eight bytes as written.
TEST(EfiGuid, StoredInTheStandardByteOrder) {
  // Worked from 09576E92-6D3F-11D2-8E39-00A0C969723B: Data1 0x09576E92 becomes 92 6E 57 09, Data2
  // 0x6D3F becomes 3F 6D, Data3 0x11D2 becomes D2 11, and 8E 39 onwards stays in reading order.
  const UINT8 expected[16] = {0x92, 0x6E, 0x57, 0x09, 0x3F, 0x6D, 0xD2, 0x11,
                              0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B};
  // Comparing raw memory catches a wrong field size or padding, which the text comparison above
  // could not show.
  EXPECT_EQ(std::memcmp(&gEfiFileInfoGuid, expected, sizeof expected), 0);
}

TEST(EfiGuid, EqualityComparesAllSixteenBytes) {
  EFI_GUID info = gEfiFileInfoGuid;
  EXPECT_TRUE(info == gEfiFileInfoGuid);
  // Flips the lowest bit of the sixteenth byte, 0x3B to 0x3A. A comparison that stopped one byte
  // early would still call the two equal.
  info.Data4[7] ^= 1;
  EXPECT_TRUE(info != gEfiFileInfoGuid);
  // File info and file system info differ only in Data1.
  EXPECT_TRUE(gEfiFileInfoGuid != gEfiFileSystemInfoGuid);
}

// Package and opcode headers pack their bit-fields from the low bits up.
TEST(HiiHeaders, BitFieldsSitWhereTheWireFormatPutsThem) {
  // Value-initialised, so bits that no assignment touches are zero and the byte comparison has a
  // definite result.
  EFI_HII_PACKAGE_HEADER package{};
  package.Length = 0x123456;
  package.Type = EFI_HII_PACKAGE_STRINGS;
  // Length fills the low 24 bits and Type the high 8, which makes 0x04123456, stored low byte
  // first as 56 34 12 04.
  const UINT8 packageBytes[4] = {0x56, 0x34, 0x12, 0x04};
  EXPECT_EQ(std::memcmp(&package, packageBytes, sizeof packageBytes), 0);

  EFI_IFR_OP_HEADER op{};
  op.OpCode = EFI_IFR_FORM_SET_OP;
  op.Length = 0x17;
  op.Scope = 1;
  // The second byte holds Length in its low seven bits and Scope in the top one: 0x17 | 1 << 7 =
  // 0x97.
  const UINT8 opBytes[2] = {0x0E, 0x97};
  EXPECT_EQ(std::memcmp(&op, opBytes, sizeof opBytes), 0);
}

}  // namespace
