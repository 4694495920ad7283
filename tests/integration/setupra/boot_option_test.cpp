// Booting an option on the hosted machine: the boot target on a volume reached by its
// full path, by a hard-drive short form, by a file path alone and as removable media;
// "BootCurrent" during the run; the status and exit data coming back.
#include <cstring>
#include <string>

#include "base/pool.h"
#include "boot.h"
#include "boot_machine.h"
#include "efi/global_variable.h"
#include "setupra_guids.h"

namespace {

struct PathCase {
  const char *name;
  int kind;  // 0 full, 1 hard-drive short form, 2 file path alone, 3 removable media (volume only)
};

class BootOption : public BootMachine, public ::testing::WithParamInterface<PathCase> {
 protected:
  std::vector<uint8_t> PathFor(int kind) {
    switch (kind) {
      case 0: return FullPath(0, u"\\EFI\\BOOT\\BOOTAA64.EFI");
      case 1: return HardDriveShortForm(0, u"\\EFI\\BOOT\\BOOTAA64.EFI");
      case 2: return FileNode(u"\\EFI\\BOOT\\BOOTAA64.EFI");
      default: return FullPath(0, nullptr);
    }
  }
};

TEST_P(BootOption, StartsTheTargetWithBootCurrentSetAndGivesBackItsStatus) {
  LoadOptionRecord record = Record(PathFor(GetParam().kind));
  BootLoadOption(&record);
  EXPECT_EQ(record.Status, EFI_NOT_READY);
  ASSERT_NE(record.ExitData, nullptr);
  EXPECT_EQ(std::u16string(record.ExitData), u"boot target ran");
  // A record without a number that matches nothing is stored under the first free number.
  EXPECT_NE(machine_.Transcript().find("boot target: BootCurrent=0000"), std::string::npos) << machine_.Transcript();
  EXPECT_FALSE(Variable(u"BootCurrent")) << "deleted after the run";
  EXPECT_TRUE(Variable(u"Boot0000"));
  EXPECT_FALSE(Variable(u"BootOrder")) << "the order is left alone";
  FreePool(record.ExitData);
  FreeLoadOptionRecord(&record);
}

INSTANTIATE_TEST_SUITE_P(Paths, BootOption,
                         ::testing::Values(PathCase{"full", 0}, PathCase{"hard_drive", 1}, PathCase{"file_path", 2},
                                           PathCase{"removable_media", 3}),
                         [](const ::testing::TestParamInfo<PathCase> &info) { return info.param.name; });

TEST_F(BootMachine, AHardDriveShortFormIsCachedInHddp) {
  LoadOptionRecord record = Record(HardDriveShortForm(0, u"\\EFI\\BOOT\\BOOTAA64.EFI"));
  BootLoadOption(&record);
  EXPECT_EQ(record.Status, EFI_NOT_READY);
  constexpr EFI_GUID kHddp = EFI_GUID_INIT(0xfab7e9e1, 0x39dd, 0x4f2b, 0x84, 0x08, 0xe2, 0x0e, 0x90, 0x6c, 0xb6, 0xde);
  uint32_t attributes = 0;
  auto cache = machine_.Variable(u"HDDP", kHddp, &attributes);
  ASSERT_TRUE(cache);
  EXPECT_EQ(attributes, 3u);
  const size_t size = GetDevicePathSize(VolumePath(0));
  ASSERT_EQ(cache->size(), size);
  EXPECT_EQ(std::memcmp(cache->data(), VolumePath(0), size), 0);
  FreePool(record.ExitData);
  FreeLoadOptionRecord(&record);
}

TEST_F(BootMachine, NoImageEndsNotFoundAndLeavesBootCurrent) {
  // A missing file, and a directory where the image should be.
  for (auto path : {FullPath(0, u"\\EFI\\BOOT\\MISSING.EFI"), FullPath(1, u"\\tools\\image.efi")}) {
    LoadOptionRecord record = Record(path);
    BootLoadOption(&record);
    EXPECT_EQ(record.Status, EFI_NOT_FOUND);
    EXPECT_EQ(record.ExitData, nullptr);
    EXPECT_TRUE(Variable(u"BootCurrent"));
    FreeLoadOptionRecord(&record);
  }
}

TEST_F(BootMachine, AnImageThatIsNoApplicationIsNotStarted) {
  machine_.WriteFile(1, "EFI/BOOT/BOOTAA64.EFI", "MZ this is not an image at all, only text that is long enough");
  LoadOptionRecord record = Record(FullPath(1, u"\\EFI\\BOOT\\BOOTAA64.EFI"));
  BootLoadOption(&record);
  EXPECT_EQ(record.Status, EFI_NOT_FOUND);
  FreeLoadOptionRecord(&record);
}

TEST_F(BootMachine, AutoCreatedOptionalDataIsNotPassedOtherDataIs) {
  const auto *guid = reinterpret_cast<const uint8_t *>(&gAutoCreatedOptionGuid);
  struct Case {
    std::vector<uint8_t> data;
    const char *seen;
  } cases[] = {{std::vector<uint8_t>(guid, guid + 16), "boot target: 0 bytes of load options"},
               {{1, 2, 3, 4, 5}, "boot target: 5 bytes of load options"}};
  for (const Case &c : cases) {
    LoadOptionRecord record = Record(FullPath(0, u"\\EFI\\BOOT\\BOOTAA64.EFI"), u"Test", c.data);
    BootLoadOption(&record);
    EXPECT_NE(machine_.Transcript().find(c.seen), std::string::npos) << machine_.Transcript();
    FreePool(record.ExitData);
    FreeLoadOptionRecord(&record);
  }
}

TEST_F(BootMachine, TheNumberIsTheStoredOneOnlyWhenThatVariableHoldsTheSameOption) {
  // Boot0003 holds the option; Boot0005 the same path under another description; the
  // order names both.
  LoadOptionRecord stored = Record(FullPath(0, u"\\EFI\\BOOT\\BOOTAA64.EFI"), u"Stored");
  stored.Number = 3;
  ASSERT_EQ(AddLoadOptionVariable(&stored), EFI_SUCCESS);
  LoadOptionRecord other = Record(FullPath(0, u"\\EFI\\BOOT\\BOOTAA64.EFI"), u"Other");
  other.Number = 5;
  ASSERT_EQ(AddLoadOptionVariable(&other), EFI_SUCCESS);

  // Same number, same option: 0003.
  BootLoadOption(&stored);
  EXPECT_NE(machine_.Transcript().find("BootCurrent=0003"), std::string::npos);
  // Number 3, but described as option 5 is: the equal option of the order, 0005.
  LoadOptionRecord asOther = Record(FullPath(0, u"\\EFI\\BOOT\\BOOTAA64.EFI"), u"Other");
  asOther.Number = 3;
  BootLoadOption(&asOther);
  EXPECT_NE(machine_.Transcript().find("BootCurrent=0005"), std::string::npos);
  // Matching nothing: the first free number, written but not put in the order.
  LoadOptionRecord fresh = Record(FullPath(0, u"\\EFI\\BOOT\\BOOTAA64.EFI"), u"Fresh");
  fresh.Number = 3;
  BootLoadOption(&fresh);
  EXPECT_NE(machine_.Transcript().find("BootCurrent=0000"), std::string::npos);
  EXPECT_EQ(fresh.Number, 3u) << "the record keeps its own number";
  EXPECT_TRUE(Variable(u"Boot0000"));
  auto order = Variable(u"BootOrder");
  ASSERT_TRUE(order);
  EXPECT_EQ(*order, (std::vector<uint8_t>{3, 0, 5, 0}));
  for (LoadOptionRecord *r : {&stored, &other, &asOther, &fresh}) {
    FreePool(r->ExitData);
    FreeLoadOptionRecord(r);
  }
}

TEST_F(BootMachine, ABbsOptionLoadsNothing) {
  const std::vector<uint8_t> bbs = {5, 1, 8, 0, 1, 0, 0, 0, 0x7F, 0xFF, 4, 0};
  LoadOptionRecord record = Record(bbs);
  BootLoadOption(&record);
  EXPECT_EQ(record.Status, EFI_UNSUPPORTED);
  FreeLoadOptionRecord(&record);
}

}  // namespace
