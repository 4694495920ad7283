// Protocol names both ways for GUIDs of the UEFI and PI specifications, the names images
// register, and the list of every known GUID.
#include <cstring>
#include <string>

#include "efi_test/shell_hii_fixture.h"

namespace {

// A GUID from its registry form, as the specifications print it.
EFI_GUID G(const char *text) {
  // The %x conversions write unsigned int, so the fields are read into wide variables and narrowed
  // afterwards; scanning straight into UINT8 members would overwrite their neighbours.
  unsigned a = 0, b = 0, c = 0, d[8] = {};
  // Eleven conversions are the three leading groups and eight single bytes. A missing dash or
  // digit stops the scan early and fails here with the text.
  EXPECT_EQ(sscanf(text, "%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x", &a, &b, &c, &d[0], &d[1], &d[2], &d[3], &d[4],
                   &d[5], &d[6], &d[7]),
            11)
      << text;
  EFI_GUID guid{a, static_cast<UINT16>(b), static_cast<UINT16>(c), {}};
  // The last two groups are bytes in printed order: "8E3F-00A0C969723B" gives 8E, 3F, 00, A0 and
  // so on. The first three groups are integers instead, stored in the byte order of the machine.
  for (int i = 0; i < 8; ++i) guid.Data4[i] = static_cast<UINT8>(d[i]);
  return guid;
}

// The null test comes first so that a failed lookup reads as "not the same" instead of crashing.
// The comparison is by content, since the GUIDs parsed by G never share an address with the table.
bool Same(const EFI_GUID *first, const EFI_GUID &second) {
  return first != nullptr && memcmp(first, &second, sizeof(EFI_GUID)) == 0;
}

// One pair serves both directions: the GUID must give the name, and the name the GUID. An entry
// therefore has to be the first row for its name as well as for its GUID.
struct Named {
  const char16_t *name;
  const char *guid;
};

// Names of the table and the published GUIDs of their protocols.
const Named StandardProtocols[] = {
    {u"LoadedImage", "5B1B31A1-9562-11D2-8E3F-00A0C969723B"},
    {u"DevicePath", "09576E91-6D3F-11D2-8E39-00A0C969723B"},
    {u"ImageDevicePath", "BC62157E-3E33-4FEC-9920-2D3B36D750DF"},
    {u"DevicePathToText", "8B843E20-8132-4852-90CC-551A4E4A7F1C"},
    {u"DriverBinding", "18A031AB-B443-4D1A-A5C0-0C09261E9F71"},
    {u"ComponentName2", "6A7A5CFF-E8D9-4F70-BADA-75AB3025CE14"},
    {u"SimpleTextIn", "387477C1-69C7-11D2-8E39-00A0C969723B"},
    {u"SimpleTextInEx", "DD9E7534-7762-4698-8C14-F58517A625AA"},
    {u"SimpleTextOut", "387477C2-69C7-11D2-8E39-00A0C969723B"},
    {u"GraphicsOutput", "9042A9DE-23DC-4A38-96FB-7ADED080516A"},
    {u"SimpleFileSystem", "964E5B22-6459-11D2-8E39-00A0C969723B"},
    {u"BlockIO", "964E5B21-6459-11D2-8E39-00A0C969723B"},
    {u"DiskIO", "CE345171-BA0B-11D2-8E4F-00A0C969723B"},
    {u"UnicodeCollation2", "A4C751FC-23AE-4C3E-92E9-4964CF63F349"},
    {u"PCIRootBridgeIO", "2F707EBB-4A1A-11D4-9A38-0090273FC14D"},
    {u"PCIIO", "4CF5B200-68B8-4CA5-9EEC-B23E3F50029A"},
    {u"SimpleNetwork", "A19832B9-AC25-11D3-9A2D-0090273FC14D"},
    {u"ManagedNetworkServiceBinding", "F36FF770-A7E1-42CF-9ED2-56F0F271F44C"},
    {u"IPv4", "41D94CD2-35B6-455A-8258-D4E51334AADD"},
    {u"IPv4Config2", "5B446ED1-E30B-4FAA-871A-3654ECA36080"},
    {u"TCPv4", "65530BC7-A359-410F-B010-5AADC7EC2B62"},
    {u"HIIDatabase", "EF9FC172-A1B2-4693-B327-6D32FC416042"},
    {u"HIIString", "0FD96974-23AA-4CDC-B9CB-98D17750322A"},
    {u"HIIConfigAccess", "330D4706-F2A0-4E4F-A369-B66FA8D54385"},
    {u"FileInfo", "09576E92-6D3F-11D2-8E39-00A0C969723B"},
    {u"EFIGlobalVariable", "8BE4DF61-93CA-11D2-AA0D-00E098032B8C"},
    {u"ExtendedSCSIPassThru", "143B7632-B81B-4CB7-ABD3-B625A5B9BFFE"},
    {u"iSCSIInitiatorName", "59324945-EC44-4C0D-B1CD-9DB139DF070C"},
    {u"VlanConfig", "9E23D768-D2F3-4366-9FC3-3A7ABA864374"},
    {u"FirmwareVolume2", "220E73B6-6BDB-4413-8405-B974B108619A"},
    {u"NvmExpressPassThru", "52C78312-8EDC-4233-98F2-1A1AA5E388A5"},
    {u"RamDisk", "AB38A0DF-6873-44A9-87E6-D4EB56148449"},
    {u"Rng", "3152BCA5-EADE-433D-862E-C01CDC291F44"},
    {u"ShellParameters", "752F3136-4E16-4FDC-A22A-E5F46812F4CA"},
    {u"Shell", "6302D008-7F9B-4F30-87AC-60C9FEF5DA4E"},
    {u"ShellDynamicCommand", "3C7200E9-005F-4EA4-87DE-A3DFAC8A27C3"},
    // The rows whose GUIDs the shell's own description gives.
    {u"Pcd", "11B34006-D85B-4D0A-A290-D5A571310EF7"},
    {u"SmartCardReader", "2A4D1ADF-21DC-4B81-A42F-8B8EE2380060"},
    {u"GetPcdInfo", "FD0F4478-0EFD-461D-BA2D-E58C45FD5F5E"},
    {u"GetPcdInfoProtocol", "5BE40F57-FA68-4610-BBBF-E9C5FCDAD365"},
};

class ProtocolNamesTest : public ShellHiiTest {
 protected:
  // Stops a case before its body when the package is not there.
  void SetUp() override { ASSERT_NE(EnsureHandleInfoPackage(), nullptr); }

  // Passes null as the second argument, as the other lookups of this file do. For a GUID without a
  // name, call LookupProtocolName directly, as UnknownGuidsAndNames does, and compare with null.
  std::u16string NameOf(const EFI_GUID &guid) { return Take(LookupProtocolName(&guid, nullptr)); }
};

TEST_F(ProtocolNamesTest, StandardGuidsHaveTheirNames) {
  for (const Named &p : StandardProtocols) {
    EXPECT_EQ(NameOf(G(p.guid)), p.name) << p.guid;
  }
}

// Pcd stands on two rows of the table. The list expects 11B34006, so a search by name must stop at
// the earlier row and not go on to 13A3F0F6.
TEST_F(ProtocolNamesTest, NamesGiveTheirStandardGuids) {
  for (const Named &p : StandardProtocols) {
    const EFI_GUID *found = nullptr;
    // ASSERT ends the case at the first name not found, before the comparison uses a pointer that
    // was never set.
    ASSERT_EQ(LookupGuidByName(p.name, nullptr, &found), EFI_SUCCESS) << Narrow(p.name);
    EXPECT_TRUE(Same(found, G(p.guid))) << Narrow(p.name);
  }
}

TEST_F(ProtocolNamesTest, NamesAreMatchedWithoutCase) {
  for (const char16_t *name : {u"loadedimage", u"LOADEDIMAGE", u"LoadedImage"}) {
    const EFI_GUID *found = nullptr;
    ASSERT_EQ(LookupGuidByName(name, nullptr, &found), EFI_SUCCESS) << Narrow(name);
    EXPECT_TRUE(Same(found, G("5B1B31A1-9562-11D2-8E3F-00A0C969723B")));
  }
}

TEST_F(ProtocolNamesTest, RowsThatShareANameOrAGuid) {
  // The second Pcd row is the PI configuration-database protocol under the same name.
  EXPECT_EQ(NameOf(G("13A3F0F6-264A-3EF0-F2E0-DEC512342F34")), u"Pcd");
  // Later names for a GUID that an earlier row has: the earlier row names it.
  EXPECT_EQ(NameOf(G("8F644FA9-E850-4DB1-9CE2-0B44698E8DA4")), u"FirmwareVolumeBlock");
  // The row order decides which name wins, so moving rows of the table can change these results.
  EXPECT_EQ(NameOf(G("607F766C-7455-42BE-930B-E4D76DB2720F")), u"TrEE");
  EXPECT_EQ(NameOf(G("24E70042-D5C5-4260-8C39-0AD3AA32E93D")), u"SmmEndOfDxe");
  // The alias still works in the other direction: MmEndOfDxe finds the GUID whose own name comes
  // back as SmmEndOfDxe. The two lookups are therefore not exact inverses.
  const EFI_GUID *found = nullptr;
  ASSERT_EQ(LookupGuidByName(u"MmEndOfDxe", nullptr, &found), EFI_SUCCESS);
  EXPECT_TRUE(Same(found, G("24E70042-D5C5-4260-8C39-0AD3AA32E93D")));
}

TEST_F(ProtocolNamesTest, TheStatusCodeProtocolIsNotNamedASmartCardReader) {
  // The list above gives SmartCardReader another GUID, 2A4D1ADF and so on, so the two must stay
  // separate rows.
  EXPECT_EQ(NameOf(G("D2B2B828-0826-48A7-B3DF-983C006024F0")), u"StatusCode");
}

TEST_F(ProtocolNamesTest, UnknownGuidsAndNames) {
  EFI_GUID unknown = G("01234567-89AB-CDEF-0123-456789ABCDEF");
  // A name lookup reports failure by null alone, for an unknown GUID and for a null pointer alike.
  EXPECT_EQ(LookupProtocolName(&unknown, nullptr), nullptr);
  EXPECT_EQ(LookupProtocolName(nullptr, nullptr), nullptr);
  const EFI_GUID *found = nullptr;
  EXPECT_EQ(LookupGuidByName(u"NoSuchProtocol", nullptr, &found), EFI_NOT_FOUND);
  // Shell is a known name, so the error can come only from the missing output pointer. Bad
  // arguments and unknown names have different codes.
  EXPECT_EQ(LookupGuidByName(u"Shell", nullptr, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(LookupGuidByName(nullptr, nullptr, &found), EFI_INVALID_PARAMETER);
}

TEST_F(ProtocolNamesTest, KnownGuidsAreListedInTableOrder) {
  // Asks for the size: 10 is too small, so the call fails, leaves the null buffer alone and
  // replaces count by the number needed. The count is in entries, not bytes. Without a count there
  // is nowhere to put it, hence the invalid parameter.
  UINTN count = 10;
  EXPECT_EQ(ListKnownProtocolGuids(nullptr, &count), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(count, 299u);
  EXPECT_EQ(ListKnownProtocolGuids(nullptr, nullptr), EFI_INVALID_PARAMETER);

  const EFI_GUID *guids[299] = {};
  count = 299;
  // An exact fit must succeed, so the capacity check has to accept count equal to the number of
  // rows.
  ASSERT_EQ(ListKnownProtocolGuids(guids, &count), EFI_SUCCESS);
  EXPECT_EQ(count, 299u);
  // Three of the hosted platform first, then the main table from LoadedImage to
  // GetPcdInfoProtocol.
  EXPECT_TRUE(Same(guids[3], G("5B1B31A1-9562-11D2-8E3F-00A0C969723B")));
  EXPECT_TRUE(Same(guids[4], G("09576E91-6D3F-11D2-8E39-00A0C969723B")));
  // Index 298 is the last of the 299, after 3 platform rows and 296 of the main table. Adding a
  // row changes the numbers here and in the cases below.
  EXPECT_TRUE(Same(guids[298], G("5BE40F57-FA68-4610-BBBF-E9C5FCDAD365")));
  for (UINTN i = 0; i < 299; ++i) EXPECT_NE(LookupProtocolName(guids[i], nullptr), nullptr) << i;
}

TEST_F(ProtocolNamesTest, RegisteredNamesAreFoundBothWaysAndBuiltInGuidsAreRefused) {
  EFI_GUID builtin = G("964E5B21-6459-11D2-8E39-00A0C969723B");
  // The refusal is about the GUID: MyBlockIo is a new name, but BlockIO already has this GUID.
  EXPECT_EQ(ShellRegisterGuidName(&builtin, u"MyBlockIo"), EFI_ACCESS_DENIED);
  EXPECT_EQ(ShellRegisterGuidName(nullptr, u"X"), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ShellRegisterGuidName(&builtin, nullptr), EFI_INVALID_PARAMETER);

  EFI_GUID first = G("11111111-2222-3333-4444-555555555555");
  EFI_GUID second = G("66666666-7777-8888-9999-AAAAAAAAAAAA");
  ASSERT_EQ(ShellRegisterGuidName(&first, u"FirstWidget"), EFI_SUCCESS);
  ASSERT_EQ(ShellRegisterGuidName(&second, u"SecondWidget"), EFI_SUCCESS);
  // A registered GUID is as fixed as a built-in one. The checks below confirm that the refused
  // call did not replace FirstWidget.
  EXPECT_EQ(ShellRegisterGuidName(&first, u"Again"), EFI_ACCESS_DENIED);

  EXPECT_EQ(NameOf(first), u"FirstWidget");
  EXPECT_EQ(NameOf(second), u"SecondWidget");
  const EFI_GUID *found = nullptr;
  // Registered names are matched without case too.
  ASSERT_EQ(LookupGuidByName(u"secondwidget", nullptr, &found), EFI_SUCCESS);
  EXPECT_TRUE(Same(found, second));

  UINTN count = 0;
  EXPECT_EQ(ListKnownProtocolGuids(nullptr, &count), EFI_BUFFER_TOO_SMALL);
  // The 299 of the table plus the two registered here; the refused calls must not add entries.
  EXPECT_EQ(count, 301u);
}

TEST_F(ProtocolNamesTest, SeventeenRowsHaveDumps) {
  const char *dumped[] = {
      "5B1B31A1-9562-11D2-8E3F-00A0C969723B", "09576E91-6D3F-11D2-8E39-00A0C969723B",
      "BC62157E-3E33-4FEC-9920-2D3B36D750DF", "3BC1B285-8A15-4A82-AABF-4D7D13FB3265",
      "5C198761-16A8-4E69-972C-89D67954F81D", "387477C2-69C7-11D2-8E39-00A0C969723B",
      "9042A9DE-23DC-4A38-96FB-7ADED080516A", "1C0C34F6-D380-41FA-A049-8AD06C1A66AA",
      "BD8C1056-9F36-44EC-92A8-A6337F817986", "964E5B21-6459-11D2-8E39-00A0C969723B",
      "2F707EBB-4A1A-11D4-9A38-0090273FC14D", "4CF5B200-68B8-4CA5-9EEC-B23E3F50029A",
      "2B2F68D6-0CD2-44CF-8E8B-BBA20B1B5B75", "2755590C-6F3C-42FA-9EA4-A3BA543CDA25",
      "86C77A67-0B97-4633-A187-49104D06685C", "E5DD1403-D622-C24E-8488-C71B17F5E802",
      "8CF2F62C-BC9B-4821-808D-EC9EC421A1A0",
  };
  // Checks that the listed GUIDs have a dump; the count below then shows that no others do.
  for (const char *text : dumped) {
    EFI_GUID guid = G(text);
    const GuidNameRow *row = FindGuidNameRow(&guid);
    ASSERT_NE(row, nullptr) << text;
    EXPECT_NE(row->Dump, nullptr) << text;
  }
  UINTN with_dump = 0;
  const EFI_GUID *guids[299] = {};
  // This size is enough only if the two names registered in the case above are gone again; with
  // them, the call would need 301.
  UINTN count = 299;
  ASSERT_EQ(ListKnownProtocolGuids(guids, &count), EFI_SUCCESS);
  for (UINTN i = 0; i < count; ++i) {
    const GuidNameRow *row = FindGuidNameRow(guids[i]);
    // The row must hold the very pointer that was listed. An entry with equal bytes at another
    // address finds the same row, and without this test that row would be counted again.
    if (row != nullptr && row->Dump != nullptr && Same(row->Guid, *guids[i]) && row->Guid == guids[i]) ++with_dump;
  }
  EXPECT_EQ(with_dump, 17u);
}

}  // namespace
