// Knobstore's entry on the hosted platform: where the two images come from, what a bad
// one does, and that the four protocols are installed together or not at all.
#include <cstdarg>
#include <functional>

#include "knobstore_machine.h"

namespace knobstore_test {
namespace {

using Bytes = std::vector<uint8_t>;

// Reads a little-endian word. The top byte is widened to uint32_t first, because shifting a
// promoted int by 24 could run into its sign bit.
uint32_t Get32(const Bytes &b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; }
void Put32(Bytes &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}

TEST_F(KnobstoreMachine, LoadsFromItsVolumeAndPublishesFourProtocolsOnOneHandle) {
  ASSERT_EQ(StartFixture("types"), EFI_SUCCESS);
  EXPECT_NE(image, nullptr);
  EFI_HANDLE handles[4] = {};
  const EFI_GUID *guids[] = {&kPcdTokenProtocol, &kEfiPcdProtocol, &kGetPcdInfoProtocol, &kEfiGetPcdInfoProtocol};
  for (int i = 0; i < 4; ++i) {
    // The buffer has room for exactly one handle. If a protocol were on two handles the call would
    // answer EFI_BUFFER_TOO_SMALL, so success also shows that each protocol is installed only
    // once.
    UINTN size = sizeof(EFI_HANDLE);
    ASSERT_EQ(BS()->LocateHandle(ByProtocol, guids[i], nullptr, &size, &handles[i]), EFI_SUCCESS) << i;
  }
  EXPECT_EQ(handles[1], handles[0]);
  EXPECT_EQ(handles[2], handles[0]);
  EXPECT_EQ(handles[3], handles[0]);
}

TEST_F(KnobstoreMachine, FrontPageReadsTheFirstTokenThroughTheSeventhMember) {
  ASSERT_EQ(StartFixture("types"), EFI_SUCCESS);
  auto *pcd = Locate<PcdTokenProtocol>(kPcdTokenProtocol);
  ASSERT_NE(pcd, nullptr);
  using GetBool = BOOLEAN(EFIAPI *)(UINTN);
  // The interface is read as a plain array of function pointers, and index 6 is the seventh
  // member. This pins the binary layout that callers depend on, which a call by member name would
  // not do.
  GetBool seventh = reinterpret_cast<GetBool *>(pcd)[6];
  EXPECT_EQ(seventh(1), 1) << "Knob.TestKey, the PEI image's first token, is TRUE";
}

TEST_F(KnobstoreMachine, EarlierPhaseSkuBecomesTheDatabaseSku) {
  ASSERT_EQ(StartFixture("types"), EFI_SUCCESS);
  EXPECT_EQ(Locate<EFI_GET_PCD_INFO_PROTOCOL>(kEfiGetPcdInfoProtocol)->GetSku(), 3u);
}

TEST_F(KnobstoreMachine, WithoutHandOffBlockTokenOneIsTheDxeImagesFirst) {
  // With no hand-off block there are no PEI tokens to take the first numbers, so numbering starts
  // with the DXE image.
  ASSERT_EQ(StartFixture("sku", false), EFI_SUCCESS);
  EXPECT_EQ(Locate<PcdTokenProtocol>(kPcdTokenProtocol)->Get32ByNumber(1), 100u);
}

TEST_F(KnobstoreMachine, UninitialisedBytesAfterTheImageAreZeroAndWritable) {
  ASSERT_EQ(StartFixture("types"), EFI_SUCCESS);
  auto *pcd = Locate<PcdTokenProtocol>(kPcdTokenProtocol);
  EXPECT_EQ(pcd->Get32ByNumber(11), 0u);  // Knob.Zeroed, past the stored image
  ASSERT_EQ(pcd->Set32ByNumber(11, 0x600D), EFI_SUCCESS);
  EXPECT_EQ(pcd->Get32ByNumber(11), 0x600Du);
}

TEST_F(KnobstoreMachine, PeiTokensAreWrittenWhereTheEarlierPhaseLeftThem) {
  ASSERT_EQ(StartFixture("types"), EFI_SUCCESS);
  ASSERT_EQ(Locate<PcdTokenProtocol>(kPcdTokenProtocol)->Set32ByNumber(2, 0xA1B2C3D4), EFI_SUCCESS);
  // Knob.PeiWord is the PEI image's second token: its word is at local-token table + 4.
  uint8_t *pei = hobs->GuidExtensionData(kPeiDatabaseHob);
  ASSERT_NE(pei, nullptr);
  const Bytes header(pei, pei + 72);
  // The word at header offset 36 is the offset of the local-token table. Its entries are 4 bytes
  // each, so the second token's entry is at table + 4.
  const uint32_t table = Get32(header, 36);
  const Bytes word(pei + table + 4, pei + table + 8);
  // The mask clears bit 20 and the top eight bits of the entry. What is left is used as the
  // value's offset from the start of the image. Reading the hand-off block directly shows that the
  // set changed it in place and not a copy.
  const uint32_t location = Get32(word, 0) & 0x00EFFFFF;
  EXPECT_EQ(Get32(Bytes(pei + location, pei + location + 4), 0), 0xA1B2C3D4u);
}

TEST_F(KnobstoreMachine, WithoutItsVolumeTheDriverDoesNotStay) {
  EFI_HANDLE loaded = nullptr;
  // The driver is loaded straight from its image file with no volume published, so it has nowhere
  // to find its database.
  EXPECT_EQ(core->LoadDriver(KNOBSTORE_IMAGE, &loaded), EFI_NOT_FOUND);
  EXPECT_EQ(loaded, nullptr);
  ExpectNothingInstalled();
}

TEST_F(KnobstoreMachine, VolumeWithoutTheDatabaseFileIsNotFound) {
  Bytes fv = ReadFixture("types.fv");
  // Rename the file (first byte of its name at 72) and mend its header checksum (at 88).
  fv[72] ^= 0x01;
  // The header bytes must still add up to zero, so the checksum moves opposite to the changed
  // byte. If bit 0 went from 0 to 1, the sum rose by one and this adds 1 - 2 = -1; if it went from
  // 1 to 0, it adds 1. Without the repair the test could fail over a bad header and not over the
  // missing name.
  fv[88] = static_cast<uint8_t>(fv[88] + 1 - 2 * (fv[72] & 1));
  EXPECT_EQ(Start(fv, ReadFixture("types.pei")), EFI_NOT_FOUND);
  ExpectNothingInstalled();
}

struct Damage {
  const char *what;
  // Changes the bytes in place. The first argument is the whole volume, so offsets in the DXE
  // image are counted from kImageInVolume, which is 100: its Length field is at 120. The PEI bytes
  // are the bare image and are counted from 0.
  std::function<void(Bytes &dxe, Bytes &pei)> apply;
};

// Offsets within an image: Length at 20, UninitDataSize at 32, ex map offset at 40.
const Damage kDamages[] = {
    {"wrong DXE signature", [](Bytes &dxe, Bytes &) { dxe[kImageInVolume] ^= 0xFF; }},
    {"DXE length past the section",
     [](Bytes &dxe, Bytes &) { Put32(dxe, kImageInVolume + 20, Get32(dxe, kImageInVolume + 20) + 1); }},
    {"DXE uninitialised size overflows", [](Bytes &dxe, Bytes &) { Put32(dxe, kImageInVolume + 32, 0xFFFFFFFF); }},
    {"DXE ex map past the end",
     [](Bytes &dxe, Bytes &) { Put32(dxe, kImageInVolume + 40, Get32(dxe, kImageInVolume + 20)); }},
    {"wrong PEI signature", [](Bytes &, Bytes &pei) { pei[0] ^= 0xFF; }},
    {"PEI length past its block", [](Bytes &, Bytes &pei) { Put32(pei, 20, 0x10000); }},
};

// GoogleTest finds this by argument-dependent lookup and prints the description in place of the
// object's raw bytes.
void PrintTo(const Damage &damage, std::ostream *out) { *out << damage.what; }

class DamagedDatabase : public KnobstoreMachine, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedDatabase, StopsTheDriverFromLoading) {
  Bytes fv = ReadFixture("types.fv");
  Bytes pei = ReadFixture("types.pei");
  GetParam().apply(fv, pei);
  // Each damage must be caught before anything is installed. They range from a flipped signature
  // byte to a length one byte beyond the section and an uninitialised size so large that adding it
  // to the length wraps in 32 bits.
  EXPECT_EQ(Start(fv, pei), EFI_VOLUME_CORRUPTED);
  ExpectNothingInstalled();
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedDatabase, ::testing::ValuesIn(kDamages), [](const auto &info) {
  std::string name = info.param.what;
  // Parameterised test names may hold only letters, digits and underscores, so "wrong DXE
  // signature" becomes "wrong_DXE_signature". The descriptions must stay distinct after this
  // change.
  for (char &c : name)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

// --- all or nothing ---------------------------------------------------------------

using InstallMultiple = EFI_STATUS(EFIAPI *)(EFI_HANDLE *, ...);
// The replacement service is a plain function pointer and cannot carry state, so the real function
// and the counters are globals.
InstallMultiple gRealInstall;
int gInstallCalls;
int gFailingInstall;

// Passes the (GUID, interface) pairs on, except that call number gFailingInstall fails.
EFI_STATUS EFIAPI InstallFailingOnce(EFI_HANDLE *handle, ...) {
  va_list args;
  va_start(args, handle);
  std::vector<VOID *> items;
  // The list ends at a null GUID, and each GUID before it is followed by its interface pointer.
  while (VOID *guid = va_arg(args, VOID *)) {
    items.push_back(guid);
    items.push_back(va_arg(args, VOID *));
  }
  va_end(args);
  // Calls are counted from 1. The chosen call fails before passing anything on, so it leaves no
  // partial installation of its own.
  if (++gInstallCalls == gFailingInstall) return EFI_OUT_OF_RESOURCES;
  // A variable argument list cannot be rebuilt from a vector, so the forwarded forms are written
  // out for one and two pairs. Any other number is refused, and a driver that installs more pairs
  // in one call needs another line here.
  if (items.size() == 2) return gRealInstall(handle, items[0], items[1], nullptr);
  if (items.size() == 4) return gRealInstall(handle, items[0], items[1], items[2], items[3], nullptr);
  return EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI CreateEventFailing(UINT32, EFI_TPL, EFI_EVENT_NOTIFY, VOID *, EFI_EVENT *) {
  return EFI_OUT_OF_RESOURCES;
}

class PartialInstall : public KnobstoreMachine {
 protected:
  void SetUp() override {
    KnobstoreMachine::SetUp();
    // The whole table is saved by value after the base class has created the core. gRealInstall is
    // taken from this copy, so it cannot end up pointing at the replacement.
    saved = *BS();
    gRealInstall = saved.InstallMultipleProtocolInterfaces;
    gInstallCalls = 0;
  }
  void TearDown() override {
    *BS() = saved;
    // The table is restored first because BS() goes through the core, which this call destroys.
    KnobstoreMachine::TearDown();
  }
  EFI_BOOT_SERVICES saved;
};

TEST_F(PartialInstall, FailedFirstInstallationIsReported) {
  // Publishing comes before the replacement is set, so only the driver's own installations can be
  // counted or made to fail.
  PublishFixture("types");
  gFailingInstall = 1;
  BS()->InstallMultipleProtocolInterfaces = InstallFailingOnce;
  EXPECT_EQ(StartKnobstore(), EFI_OUT_OF_RESOURCES);
  ExpectNothingInstalled();
}

TEST_F(PartialInstall, FailedSecondInstallationTakesTheFirstAway) {
  // The hii fixture has a variable marked for locking. A notification left behind by the failed
  // driver would therefore show up as a lock request below.
  PublishFixture("hii");
  gFailingInstall = 2;
  BS()->InstallMultipleProtocolInterfaces = InstallFailingOnce;
  EXPECT_EQ(StartKnobstore(), EFI_OUT_OF_RESOURCES);
  *BS() = saved;
  ExpectNothingInstalled();
  // Nothing of the unloaded driver may still be registered: the lock service arriving
  // now must not call into it.
  InstallLockService();
  EXPECT_TRUE(locks->Requests().empty());
}

TEST_F(PartialInstall, FailedNotificationSetUpTakesEveryProtocolAway) {
  PublishFixture("types");
  // Installation works normally here and only event creation fails, so the protocols already
  // installed have to be removed again.
  BS()->CreateEvent = CreateEventFailing;
  EXPECT_EQ(StartKnobstore(), EFI_OUT_OF_RESOURCES);
  *BS() = saved;
  ExpectNothingInstalled();
}

}  // namespace
}  // namespace knobstore_test
