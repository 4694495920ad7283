// The HII Database protocol: registration, export, listing, updates, driver handles,
// notifications.
#include <cstring>
#include <vector>

#include "efi/protocol/device_path.h"
#include "hii_fixture.h"

namespace {

// The tests go by this package's type and compare its bytes on export; none of them interprets the
// form data.
const Bytes kForm = Package(EFI_HII_PACKAGE_FORMS, {0x0E, 0xA7, 0x01, 0x02, 0x03, 0x29, 0x02});
// String ids count from 1: "Hello" is 1, the skip passes over 2 and 3, and "Four" is 4.
const Bytes kEnglish = StringPackage("en-US", Join({Ucs2(u"Hello"), Skip1(2), Ucs2(u"Four"), End()}));
constexpr EFI_GUID kGuidPackageId = EFI_GUID_INIT(0x5a1d2c3e, 0x4b5f, 0x4a6d, 0x8e, 0x9f, 0x10, 0x21, 0x32, 0x43, 0x54, 0x65);
// The GUID comes directly after the package header and the data follows it; searches and
// notifications for GUID packages go by this GUID, not by the one of the list.
Bytes GuidPackage(const EFI_GUID &guid, Bytes data) {
  Bytes body(sizeof guid);
  std::memcpy(body.data(), &guid, sizeof guid);
  return Package(EFI_HII_PACKAGE_TYPE_GUID, Join({body, data}));
}

class DatabaseTest : public HiiTest {
 protected:
  // Asks twice: with size 0 to learn the bytes needed, then with room for that many handles. If
  // the first answer is anything but EFI_BUFFER_TOO_SMALL, that status is passed on and the vector
  // stays empty.
  std::vector<EFI_HII_HANDLE> List(UINT8 type, const EFI_GUID *guid, EFI_STATUS *status = nullptr) {
    UINTN size = 0;
    EFI_STATUS result = db()->ListPackageLists(db(), type, guid, &size, nullptr);
    std::vector<EFI_HII_HANDLE> handles;
    if (result == EFI_BUFFER_TOO_SMALL) {
      handles.resize(size / sizeof(EFI_HII_HANDLE));
      result = db()->ListPackageLists(db(), type, guid, &size, handles.data());
    }
    if (status) *status = result;
    return handles;
  }
};

TEST_F(DatabaseTest, ExportGivesBackThePackagesAsGiven) {
  const Bytes list = PackageList(kListA, {kForm, kEnglish, GuidPackage(kGuidPackageId, {9, 8, 7})});
  EFI_HII_HANDLE handle = Register(list);
  // Byte equality covers the list header, the order of the packages and the end package, not just
  // their contents.
  EXPECT_EQ(Export(handle), list);
  EXPECT_EQ(Get(handle, "en-US", 4), u"Four");
}

TEST_F(DatabaseTest, ExportOfAllListsJoinsThemInRegistrationOrder) {
  const Bytes first = PackageList(kListA, {kEnglish});
  const Bytes second = PackageList(kListB, {kForm});
  Register(first);
  Register(second);
  EXPECT_EQ(Export(nullptr), Join({first, second}));
  // Three bytes cannot hold even the first list; the call must still report the size of both lists
  // together.
  UINTN size = 3;
  Bytes small(3);
  EXPECT_EQ(db()->ExportPackageLists(db(), nullptr, &size, reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(small.data())),
            EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, first.size() + second.size());
  // size still holds the total from the call above, so a null buffer is an error here. With size 0
  // the same null buffer is a plain size query, and the unknown handle is what gets reported.
  EXPECT_EQ(db()->ExportPackageLists(db(), reinterpret_cast<EFI_HII_HANDLE>(0x99), &size, nullptr),
            EFI_INVALID_PARAMETER);
  size = 0;
  EXPECT_EQ(db()->ExportPackageLists(db(), reinterpret_cast<EFI_HII_HANDLE>(0x99), &size, nullptr), EFI_NOT_FOUND);
}

// A list GUID has to be unique per driver handle, and lists registered without a driver count as
// one such group. The same GUID under a real driver handle is therefore accepted.
TEST_F(DatabaseTest, TheSameGuidTwiceForOneDriverIsRefused) {
  EFI_HII_HANDLE first = Register(PackageList(kListA, {kEnglish}));
  EFI_HII_HANDLE second = nullptr;
  EXPECT_EQ(Register(PackageList(kListA, {kForm}), &second), EFI_INVALID_PARAMETER);
  EFI_HANDLE driver = nullptr;
  int marker = 0;
  static constexpr EFI_GUID kMarker = EFI_GUID_INIT(0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55);
  // Installing any protocol on a null handle creates a new handle, which is all the marker is for.
  ASSERT_EQ(bs()->InstallProtocolInterface(&driver, &kMarker, EFI_NATIVE_INTERFACE, &marker), EFI_SUCCESS);
  EXPECT_EQ(Register(PackageList(kListA, {kForm}), &second, driver), EFI_SUCCESS);
  EXPECT_NE(first, second);
}

TEST_F(DatabaseTest, ADriverHandleGivesTheListItsDevicePath) {
  // VenHw(kListB) and the end node.
  Bytes path = Join({{HARDWARE_DEVICE_PATH, HW_VENDOR_DP, 20, 0}, Bytes(16, 0x5A), {0x7F, 0xFF, 4, 0}});
  EFI_HANDLE driver = nullptr;
  ASSERT_EQ(bs()->InstallProtocolInterface(&driver, &gEfiDevicePathProtocolGuid, EFI_NATIVE_INTERFACE, path.data()),
            EFI_SUCCESS);
  const Bytes given = PackageList(kListA, {kEnglish});
  EFI_HII_HANDLE handle = nullptr;
  ASSERT_EQ(Register(given, &handle, driver), EFI_SUCCESS);

  // The caller gave no device path package, yet the list is found by that type, because
  // registering with a driver handle adds one made from the driver's path.
  EXPECT_EQ(List(EFI_HII_PACKAGE_DEVICE_PATH, nullptr), std::vector<EFI_HII_HANDLE>{handle});
  // The added package comes after the given ones, so this export is longer than what was
  // registered.
  EXPECT_EQ(Export(handle), PackageList(kListA, {kEnglish, Package(EFI_HII_PACKAGE_DEVICE_PATH, path)}));
  EFI_HANDLE found = nullptr;
  EXPECT_EQ(db()->GetPackageListHandle(db(), handle, &found), EFI_SUCCESS);
  EXPECT_EQ(found, driver);
  EXPECT_EQ(db()->GetPackageListHandle(db(), reinterpret_cast<EFI_HII_HANDLE>(0x77), &found), EFI_NOT_FOUND);
}

// Listing by type keeps registration order. A GUID is required for EFI_HII_PACKAGE_TYPE_GUID and
// refused for the forms type; a valid search without a match answers EFI_NOT_FOUND rather than
// success with no handles.
TEST_F(DatabaseTest, ListingFindsListsByPackageType) {
  EFI_HII_HANDLE strings = Register(PackageList(kListA, {kEnglish}));
  EFI_HII_HANDLE forms = Register(PackageList(kListB, {kForm, GuidPackage(kGuidPackageId, {1})}));
  EXPECT_EQ(List(EFI_HII_PACKAGE_TYPE_ALL, nullptr), (std::vector<EFI_HII_HANDLE>{strings, forms}));
  EXPECT_EQ(List(EFI_HII_PACKAGE_STRINGS, nullptr), std::vector<EFI_HII_HANDLE>{strings});
  EXPECT_EQ(List(EFI_HII_PACKAGE_FORMS, nullptr), std::vector<EFI_HII_HANDLE>{forms});
  EXPECT_EQ(List(EFI_HII_PACKAGE_TYPE_GUID, &kGuidPackageId), std::vector<EFI_HII_HANDLE>{forms});

  EFI_STATUS status;
  // kListA names a package list, not a GUID package, so it matches nothing here.
  List(EFI_HII_PACKAGE_TYPE_GUID, &kListA, &status);
  EXPECT_EQ(status, EFI_NOT_FOUND);
  List(EFI_HII_PACKAGE_FONTS, nullptr, &status);
  EXPECT_EQ(status, EFI_NOT_FOUND);
  List(EFI_HII_PACKAGE_TYPE_GUID, nullptr, &status);
  EXPECT_EQ(status, EFI_INVALID_PARAMETER);
  List(EFI_HII_PACKAGE_FORMS, &kGuidPackageId, &status);
  EXPECT_EQ(status, EFI_INVALID_PARAMETER);
}

TEST_F(DatabaseTest, RemovedListsAreGone) {
  EFI_HII_HANDLE handle = Register(PackageList(kListA, {kEnglish}));
  EXPECT_EQ(db()->RemovePackageList(db(), handle), EFI_SUCCESS);
  EXPECT_EQ(db()->RemovePackageList(db(), handle), EFI_NOT_FOUND);
  EFI_STATUS status;
  EXPECT_EQ(Get(handle, "en-US", 1, &status), std::nullopt);
  EXPECT_EQ(status, EFI_NOT_FOUND);
  EFI_HII_HANDLE again = nullptr;
  // The same GUID without a driver would be refused while the first list existed, so success shows
  // that removal freed it.
  EXPECT_EQ(Register(PackageList(kListA, {kEnglish}), &again), EFI_SUCCESS);
}

// Replacement goes by package type: the update holds only strings, so the English package gives
// way to the French one while the form package stays.
TEST_F(DatabaseTest, AnUpdateReplacesThePackagesOfItsTypes) {
  EFI_HII_HANDLE handle = Register(PackageList(kListA, {kForm, kEnglish}));
  const Bytes french = StringPackage("fr-FR", Join({Ucs2(u"Bonjour"), End()}));
  const Bytes update = PackageList(kListA, {french});
  ASSERT_EQ(db()->UpdatePackageList(db(), handle, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(update.data())),
            EFI_SUCCESS);
  EXPECT_EQ(Export(handle), PackageList(kListA, {kForm, french}));
  // Only French is left, so the new string package was not merged with the old one.
  EXPECT_EQ(Languages(handle), "fr-FR");
}

// Notifications, recorded as (type, kind) pairs.
struct Seen {
  UINT8 type;
  EFI_HII_DATABASE_NOTIFY_TYPE kind;
  bool operator==(const Seen &) const = default;
};
// The notify function has no context argument, so the records go to a global, which the test
// clears before it registers any listener.
std::vector<Seen> gSeen;
EFI_STATUS EFIAPI Record(UINT8 type, const EFI_GUID *, const EFI_HII_PACKAGE_HEADER *package, EFI_HII_HANDLE,
                         EFI_HII_DATABASE_NOTIFY_TYPE kind) {
  // The header handed over must carry the same type as the separate argument.
  EXPECT_EQ(package->Type, type);
  gSeen.push_back({type, kind});
  return EFI_SUCCESS;
}

// The strings listener asks for all four kinds, the GUID listener for new packages only, so the
// export reaches just the first. The GUID package carrying kListB is not reported, since the
// listener named kGuidPackageId.
TEST_F(DatabaseTest, ListenersHearOfTheirPackageType) {
  gSeen.clear();
  EFI_HANDLE strings = nullptr, guids = nullptr;
  const EFI_HII_DATABASE_NOTIFY_TYPE all = EFI_HII_DATABASE_NOTIFY_NEW_PACK | EFI_HII_DATABASE_NOTIFY_REMOVE_PACK |
                                           EFI_HII_DATABASE_NOTIFY_ADD_PACK | EFI_HII_DATABASE_NOTIFY_EXPORT_PACK;
  ASSERT_EQ(db()->RegisterPackageNotify(db(), EFI_HII_PACKAGE_STRINGS, nullptr, Record, all, &strings), EFI_SUCCESS);
  ASSERT_EQ(db()->RegisterPackageNotify(db(), EFI_HII_PACKAGE_TYPE_GUID, &kGuidPackageId, Record,
                                        EFI_HII_DATABASE_NOTIFY_NEW_PACK, &guids),
            EFI_SUCCESS);
  EFI_HII_HANDLE handle =
      Register(PackageList(kListA, {kForm, kEnglish, GuidPackage(kListB, {1}), GuidPackage(kGuidPackageId, {2})}));
  // Export calls the protocol twice, first for the size and then for the data, but one EXPORT_PACK
  // record is expected: the size query must not notify.
  Export(handle);
  const Bytes update = PackageList(kListA, {StringPackage("fr-FR", Join({Ucs2(u"x"), End()}))});
  // Replacing the English strings counts as a removal followed by an addition, in that order; the
  // form and GUID packages are untouched and cause no records.
  db()->UpdatePackageList(db(), handle, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(update.data()));
  // The listener goes before the list does, so the removal below must add no further record to the
  // five expected.
  ASSERT_EQ(db()->UnregisterPackageNotify(db(), strings), EFI_SUCCESS);
  db()->RemovePackageList(db(), handle);

  const std::vector<Seen> expected = {{EFI_HII_PACKAGE_STRINGS, EFI_HII_DATABASE_NOTIFY_NEW_PACK},
                                      {EFI_HII_PACKAGE_TYPE_GUID, EFI_HII_DATABASE_NOTIFY_NEW_PACK},
                                      {EFI_HII_PACKAGE_STRINGS, EFI_HII_DATABASE_NOTIFY_EXPORT_PACK},
                                      {EFI_HII_PACKAGE_STRINGS, EFI_HII_DATABASE_NOTIFY_REMOVE_PACK},
                                      {EFI_HII_PACKAGE_STRINGS, EFI_HII_DATABASE_NOTIFY_ADD_PACK}};
  EXPECT_EQ(gSeen, expected);
  EXPECT_EQ(db()->UnregisterPackageNotify(db(), strings), EFI_NOT_FOUND);
}

// Four refusals: the GUID type without a GUID, another type with one, an empty set of kinds, and
// no function to call.
TEST_F(DatabaseTest, NotifyRegistrationChecksItsArguments) {
  EFI_HANDLE handle = nullptr;
  EXPECT_EQ(db()->RegisterPackageNotify(db(), EFI_HII_PACKAGE_TYPE_GUID, nullptr, Record,
                                        EFI_HII_DATABASE_NOTIFY_NEW_PACK, &handle),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(db()->RegisterPackageNotify(db(), EFI_HII_PACKAGE_FORMS, &kListA, Record,
                                        EFI_HII_DATABASE_NOTIFY_NEW_PACK, &handle),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(db()->RegisterPackageNotify(db(), EFI_HII_PACKAGE_FORMS, nullptr, Record, 0, &handle),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(db()->RegisterPackageNotify(db(), EFI_HII_PACKAGE_FORMS, nullptr, nullptr,
                                        EFI_HII_DATABASE_NOTIFY_NEW_PACK, &handle),
            EFI_INVALID_PARAMETER);
}

TEST_F(DatabaseTest, OnlyOneDatabaseIsInstalled) {
  // The fixture has already installed a database on this core. The refused second attempt must
  // leave the first one's protocols in place, as the lookup below confirms.
  EXPECT_EQ(host::InstallHii(core_), nullptr);
  VOID *found = nullptr;
  EXPECT_EQ(bs()->LocateProtocol(&gEfiHiiStringProtocolGuid, nullptr, &found), EFI_SUCCESS);
  EXPECT_EQ(found, str());
  // Destroying the Hii object uninstalls its protocols while the core lives on; the fixture's own
  // teardown then finds an empty pointer.
  hii_.reset();
  EXPECT_EQ(bs()->LocateProtocol(&gEfiHiiDatabaseProtocolGuid, nullptr, &found), EFI_NOT_FOUND);
}

}  // namespace
