// Option and order variables: reading, writing, adding, deleting and numbering, as
// libefiboot reads what lands in the variable store.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "base/globals.h"
#include "base/pool.h"
#include "efi/global_variable.h"
#include "efiboot_peer.h"
#include "host/variable_lock_standin.h"
#include "hosted_tables.h"
#include "load_option/load_option.h"
#include "option_bytes.h"

namespace {

// Runs the load option functions against a hosted variable store and checks both the returned
// status and what the store then holds. The fixture's Put and Get go straight to the runtime
// services, so a test can plant malformed bytes or inspect a result without the code under test.
// Record builds the input for writes and adds, and its caller frees it. Peer functions encode or
// decode the same bytes independently. Several tests make one variable read-only to show which
// write comes first and what is undone when a later one fails.
constexpr UINT32 kNvBsRt = 7;
const Bytes kPath = Join({PciNode(1, 0), FileNode(u"\\shell.efi"), EndNode()});

class LoadOptionVariables : public HostedTablesTest {
 protected:
  // Takes raw bytes and attributes unchecked, which is how the tests store options that the reader
  // must refuse.
  EFI_STATUS Put(const std::u16string &name, const Bytes &data, UINT32 attributes = kNvBsRt) {
    return gRT->SetVariable(reinterpret_cast<const CHAR16 *>(name.c_str()), &gEfiGlobalVariableGuid, attributes,
                            data.size(), data.data());
  }
  // Turns any failure into an empty result, so a missing variable and a failed read look alike to
  // the caller.
  std::optional<Bytes> Get(const std::u16string &name, UINT32 *attributes = nullptr) {
    // One large buffer saves a first call to ask for the size; a value above 70000 bytes would
    // come back as empty.
    Bytes data(70000);
    UINTN size = data.size();
    if (gRT->GetVariable(reinterpret_cast<const CHAR16 *>(name.c_str()), &gEfiGlobalVariableGuid, attributes, &size,
                         data.data()) != EFI_SUCCESS)
      return std::nullopt;
    data.resize(size);
    return data;
  }
  // Lays the numbers out one after another in the given order, duplicates included, as an order
  // variable stores them.
  Bytes Order(std::initializer_list<uint16_t> numbers) {
    Bytes order;
    for (uint16_t n : numbers) order = Join({order, U16(n)});
    return order;
  }
  // A record built from parts, to write.
  LoadOptionRecord Record(UINT64 number, LoadOptionKind kind, const CHAR16 *description, const Bytes &optional = {}) {
    // A failed build is reported but does not stop the test, because a function that returns a
    // value cannot use ASSERT. The caller must release the result with FreeLoadOptionRecord.
    LoadOptionRecord record{};
    EXPECT_EQ(BuildLoadOptionRecord(&record, number, kind, LOAD_OPTION_ACTIVE, description,
                                    reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(kPath.data()),
                                    optional.empty() ? nullptr : optional.data(), static_cast<UINT32>(optional.size())),
              EFI_SUCCESS);
    return record;
  }
  const Bytes kOption = StoredOption(1, static_cast<uint16_t>(kPath.size()), u"old", kPath);
};

TEST_F(LoadOptionVariables, AWrittenOptionIsWhatLibefibootReads) {
  LoadOptionRecord record = Record(0x1A, LoadOptionDriver, u"Network driver", {1, 2, 3});
  ASSERT_EQ(WriteLoadOptionVariable(&record), EFI_SUCCESS);
  UINT32 attributes = 0;
  std::optional<Bytes> stored = Get(u"Driver001A", &attributes);
  ASSERT_TRUE(stored);
  EXPECT_EQ(attributes, kNvBsRt);
  PeerLoadOption peer = PeerReadLoadOption(*stored);
  ASSERT_TRUE(peer.valid);
  EXPECT_EQ(peer.attributes, LOAD_OPTION_ACTIVE);
  EXPECT_EQ(peer.description, "Network driver");
  // Comparing the text form checks that the peer understands the path, not merely that some bytes
  // were kept.
  EXPECT_EQ(peer.path_text, PeerDevicePathText(kPath));
  EXPECT_EQ(peer.optional_data, (Bytes{1, 2, 3}));
  FreeLoadOptionRecord(&record);
}

TEST_F(LoadOptionVariables, ReadingGivesTheFieldsLibefibootStored) {
  // The peer encodes the option here, so a mistake shared by this code's own writer and reader
  // could not hide.
  ASSERT_EQ(Put(u"Boot0003", PeerCreateLoadOption(0x9, kPath, "From the peer", {0x55, 0xAA})), EFI_SUCCESS);
  LoadOptionRecord record{};
  ASSERT_EQ(ReadLoadOptionVariable(u"Boot0003", &gEfiGlobalVariableGuid, &record), EFI_SUCCESS);
  EXPECT_EQ(record.Number, 3u);
  EXPECT_EQ(record.Kind, LoadOptionBoot);
  EXPECT_EQ(record.Attributes, 0x9u);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(record.Description)), u"From the peer");
  const auto *path = reinterpret_cast<const uint8_t *>(record.FilePath);
  EXPECT_EQ(Bytes(path, path + kPath.size()), kPath);
  ASSERT_EQ(record.OptionalDataSize, 2u);
  EXPECT_EQ(Bytes(record.OptionalData, record.OptionalData + 2), (Bytes{0x55, 0xAA}));
  EXPECT_EQ(std::memcmp(&record.VendorGuid, &gEfiGlobalVariableGuid, sizeof(EFI_GUID)), 0);
  EXPECT_EQ(FreeLoadOptionRecord(&record), EFI_SUCCESS);
  EXPECT_EQ(FreeLoadOptionRecord(nullptr), EFI_NOT_FOUND);
}

TEST_F(LoadOptionVariables, ReadingRefusesBadNamesMissingAndMalformedOptions) {
  LoadOptionRecord record{};
  // The lower-case digit makes the name itself invalid, which is reported differently from a valid
  // name that has no variable.
  EXPECT_EQ(ReadLoadOptionVariable(u"Boot000a", &gEfiGlobalVariableGuid, &record), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ReadLoadOptionVariable(u"Boot0001", &gEfiGlobalVariableGuid, &record), EFI_NOT_FOUND);
  // The length field promises four path bytes, but the data ends with the description.
  ASSERT_EQ(Put(u"Boot0001", Join({U32(1), U16(4), Ucs2(u"x", false)})), EFI_SUCCESS);
  EXPECT_EQ(ReadLoadOptionVariable(u"Boot0001", &gEfiGlobalVariableGuid, &record), EFI_INVALID_PARAMETER);
}

TEST_F(LoadOptionVariables, AddingWithoutAnOrderStartsOne) {
  LoadOptionRecord record = Record(LoadOptionNoNumber, LoadOptionBoot, u"first");
  ASSERT_EQ(AddLoadOptionVariable(&record), EFI_SUCCESS);
  // The number that was chosen is written back into the caller's record in place of
  // LoadOptionNoNumber.
  EXPECT_EQ(record.Number, 0u);
  EXPECT_EQ(Get(u"BootOrder"), Order({0}));
  EXPECT_TRUE(Get(u"Boot0000"));
  FreeLoadOptionRecord(&record);
}

TEST_F(LoadOptionVariables, TheFreeNumberSkipsTheOrderBootNextAndOptionsOutsideTheOrder) {
  UINT64 number = 99;
  ASSERT_EQ(FindFreeOptionNumber(LoadOptionBoot, &number), EFI_SUCCESS);
  EXPECT_EQ(number, 0u);
  ASSERT_EQ(Put(u"BootOrder", Order({0, 1, 3})), EFI_SUCCESS);
  ASSERT_EQ(Put(u"BootNext", U16(2)), EFI_SUCCESS);
  // The order takes 0, 1 and 3 and BootNext takes 2, so 4 is the lowest number left.
  ASSERT_EQ(FindFreeOptionNumber(LoadOptionBoot, &number), EFI_SUCCESS);
  EXPECT_EQ(number, 4u);
  // Boot0004 is in no order, yet someone's: adding must not overwrite it.
  ASSERT_EQ(Put(u"Boot0004", kOption), EFI_SUCCESS);
  ASSERT_EQ(FindFreeOptionNumber(LoadOptionBoot, &number), EFI_SUCCESS);
  EXPECT_EQ(number, 5u);
  // BootNext counts for boot options only.
  ASSERT_EQ(Put(u"DriverOrder", Order({0, 1})), EFI_SUCCESS);
  // BootNext still holds 2 at this point, yet 2 is free for a driver option.
  ASSERT_EQ(FindFreeOptionNumber(LoadOptionDriver, &number), EFI_SUCCESS);
  EXPECT_EQ(number, 2u);
}

TEST_F(LoadOptionVariables, AddingANumberAlreadyInTheOrderChangesNothing) {
  ASSERT_EQ(Put(u"BootOrder", Order({2, 5})), EFI_SUCCESS);
  ASSERT_EQ(Put(u"Boot0005", kOption), EFI_SUCCESS);
  LoadOptionRecord record = Record(5, LoadOptionBoot, u"new");
  // The order is checked before the option is written, so the stored Boot0005 keeps its old bytes.
  EXPECT_EQ(AddLoadOptionVariable(&record), EFI_ALREADY_STARTED);
  EXPECT_EQ(Get(u"BootOrder"), Order({2, 5}));
  EXPECT_EQ(Get(u"Boot0005"), kOption);
  FreeLoadOptionRecord(&record);
}

TEST_F(LoadOptionVariables, AFailedOrderWriteAddsNothing) {
  ASSERT_EQ(Put(u"BootOrder", Order({0})), EFI_SUCCESS);
  // The mark must follow the Put above, which would otherwise be refused too.
  runtime_->MarkReadOnly(u"BootOrder", gEfiGlobalVariableGuid);
  LoadOptionRecord record = Record(7, LoadOptionBoot, u"new");
  // The order is written before the option. When that first write fails, Boot0007 must not be left
  // behind.
  EXPECT_EQ(AddLoadOptionVariable(&record), EFI_WRITE_PROTECTED);
  EXPECT_FALSE(Get(u"Boot0007"));
  FreeLoadOptionRecord(&record);
}

TEST_F(LoadOptionVariables, AFailedOptionWriteTakesTheOrderEntryBackAndIsReported) {
  ASSERT_EQ(Put(u"BootOrder", Order({0})), EFI_SUCCESS);
  runtime_->MarkReadOnly(u"Boot0007", gEfiGlobalVariableGuid);
  LoadOptionRecord record = Record(7, LoadOptionBoot, u"new");
  // The order write succeeds and the option write does not, so 7 has to leave the order again. The
  // caller gets the error of the option write, not the result of the undo.
  EXPECT_EQ(AddLoadOptionVariable(&record), EFI_WRITE_PROTECTED);
  EXPECT_EQ(Get(u"BootOrder"), Order({0}));
  FreeLoadOptionRecord(&record);
}

TEST_F(LoadOptionVariables, PlatformRecoveryOptionsAreNeverAddedToAnOrder) {
  LoadOptionRecord record = Record(LoadOptionNoNumber, LoadOptionPlatformRecovery, u"recovery");
  // This kind has no order variable to add to, even though the record itself is well formed.
  EXPECT_EQ(AddLoadOptionVariable(&record), EFI_INVALID_PARAMETER);
  FreeLoadOptionRecord(&record);
}

TEST_F(LoadOptionVariables, PlatformRecoveryOptionsAreWrittenVolatileAndThenLocked) {
  host::VariableLockStandin lock(core_, *runtime_);
  ASSERT_EQ(lock.status(), EFI_SUCCESS);
  LoadOptionRecord record = Record(0, LoadOptionPlatformRecovery, u"recovery");
  ASSERT_EQ(WriteLoadOptionVariable(&record), EFI_SUCCESS);
  UINT32 attributes = 0;
  ASSERT_TRUE(Get(u"PlatformRecovery0000", &attributes));
  // 6 is kNvBsRt without the non-volatile bit, 7 - 1, so the option does not outlast a reset.
  EXPECT_EQ(attributes, 6u);
  ASSERT_EQ(lock.Requests().size(), 1u);
  EXPECT_EQ(lock.Requests()[0].name, u"PlatformRecovery0000");
  // The attributes match the stored ones, so the refusal comes from the lock and not from a
  // mismatch.
  EXPECT_EQ(Put(u"PlatformRecovery0000", kOption, 6), EFI_WRITE_PROTECTED);
  // Other kinds are not locked.
  LoadOptionRecord boot = Record(1, LoadOptionBoot, u"boot");
  ASSERT_EQ(WriteLoadOptionVariable(&boot), EFI_SUCCESS);
  EXPECT_EQ(lock.Requests().size(), 1u);
  FreeLoadOptionRecord(&record);
  FreeLoadOptionRecord(&boot);
}

TEST_F(LoadOptionVariables, WritingRefusesRecordsWithoutNumberPathOrKind) {
  LoadOptionRecord record = Record(LoadOptionNoNumber, LoadOptionBoot, u"x");
  // Writing does not pick a number; that happens only when an option is added.
  EXPECT_EQ(WriteLoadOptionVariable(&record), EFI_INVALID_PARAMETER);
  record.Number = 1;
  record.Kind = static_cast<LoadOptionKind>(4);
  EXPECT_EQ(WriteLoadOptionVariable(&record), EFI_INVALID_PARAMETER);
  record.Kind = LoadOptionBoot;
  // The path is kept aside so that it can be put back for the last write and released with the
  // record.
  EFI_DEVICE_PATH_PROTOCOL *path = record.FilePath;
  record.FilePath = nullptr;
  EXPECT_EQ(WriteLoadOptionVariable(&record), EFI_INVALID_PARAMETER);
  record.FilePath = path;
  // A record without description is written with the empty text.
  FreePool(record.Description);
  // The text was just freed, so the pointer must be cleared before the record is written or freed
  // again.
  record.Description = nullptr;
  ASSERT_EQ(WriteLoadOptionVariable(&record), EFI_SUCCESS);
  EXPECT_EQ(PeerReadLoadOption(*Get(u"Boot0001")).description, "");
  FreeLoadOptionRecord(&record);
}

TEST_F(LoadOptionVariables, DeletingRemovesTheFirstOccurrenceThenTheOption) {
  ASSERT_EQ(Put(u"BootOrder", Order({3, 1, 3})), EFI_SUCCESS);
  ASSERT_EQ(Put(u"Boot0003", kOption), EFI_SUCCESS);
  ASSERT_EQ(DeleteLoadOptionVariable(3, LoadOptionBoot), EFI_SUCCESS);
  // Only the first 3 goes: {3, 1, 3} becomes {1, 3}, and the later entry stays although its option
  // is deleted.
  EXPECT_EQ(Get(u"BootOrder"), Order({1, 3}));
  EXPECT_FALSE(Get(u"Boot0003"));
  // Option numbers are 16 bits wide, so 0x10000 is out of range.
  EXPECT_EQ(DeleteLoadOptionVariable(0x10000, LoadOptionBoot), EFI_INVALID_PARAMETER);
}

TEST_F(LoadOptionVariables, AFailedOrderWriteDeletesNothing) {
  ASSERT_EQ(Put(u"BootOrder", Order({3, 1})), EFI_SUCCESS);
  ASSERT_EQ(Put(u"Boot0003", kOption), EFI_SUCCESS);
  runtime_->MarkReadOnly(u"BootOrder", gEfiGlobalVariableGuid);
  // The order is updated before the option is removed, so a refused order write leaves the option
  // in place and still listed.
  EXPECT_EQ(DeleteLoadOptionVariable(3, LoadOptionBoot), EFI_WRITE_PROTECTED);
  EXPECT_EQ(Get(u"Boot0003"), kOption);
}

TEST_F(LoadOptionVariables, ReadingTheBootOrderPurgesOnlyMissingAndMalformedOptions) {
  // Of these four, 4 and 1 are well formed, 2 is malformed and 9 has no variable.
  ASSERT_EQ(Put(u"BootOrder", Order({4, 2, 9, 1})), EFI_SUCCESS);
  ASSERT_EQ(Put(u"Boot0004", PeerCreateLoadOption(1, kPath, "four", {})), EFI_SUCCESS);
  // A path length of zero makes the option malformed, since an option needs a path.
  ASSERT_EQ(Put(u"Boot0002", Join({U32(1), U16(0), Ucs2(u"bad")})), EFI_SUCCESS);
  ASSERT_EQ(Put(u"Boot0001", PeerCreateLoadOption(1, kPath, "one", {})), EFI_SUCCESS);
  LoadOptionRecord *array = nullptr;
  UINTN count = 0;
  ASSERT_EQ(LoadBootOptionsFromOrder(&array, &count), EFI_SUCCESS);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(array[0].Number, 4u);
  EXPECT_EQ(array[1].Number, 1u);
  // The survivors keep their relative order, and the shortened list is written back to the store.
  EXPECT_EQ(Get(u"BootOrder"), Order({4, 1}));
  // A malformed option loses its variable as well as its place in the order.
  EXPECT_FALSE(Get(u"Boot0002"));

  LoadOptionRecord key = Record(77, LoadOptionBoot, u"one");
  // The key has number 77 and still matches the entry numbered 1, so numbers are not compared. The
  // result is the zero-based index.
  EXPECT_EQ(FindLoadOptionInArray(&key, array, count), 1);
  key.Attributes = 0;
  // With the attributes changed and all else equal, nothing matches.
  EXPECT_EQ(FindLoadOptionInArray(&key, array, count), -1);
  FreeLoadOptionRecord(&key);
  EXPECT_EQ(FreeLoadOptionArray(array, count), EFI_SUCCESS);
  EXPECT_EQ(FreeLoadOptionArray(nullptr, 0), EFI_NOT_FOUND);
}

TEST_F(LoadOptionVariables, RecordsThatDifferOnlyInPathLengthAreNotEqual) {
  LoadOptionRecord longer = Record(1, LoadOptionBoot, u"same");
  // The same path without its file node, so both paths begin with equal bytes.
  Bytes shortPath = Join({PciNode(1, 0), EndNode()});
  LoadOptionRecord shorter{};
  ASSERT_EQ(BuildLoadOptionRecord(&shorter, 2, LoadOptionBoot, LOAD_OPTION_ACTIVE, u"same",
                                  reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(shortPath.data()), nullptr, 0),
            EFI_SUCCESS);
  // Each record serves once as the key, so neither the key's length nor the entry's length alone
  // may decide the match.
  EXPECT_EQ(FindLoadOptionInArray(&shorter, &longer, 1), -1);
  EXPECT_EQ(FindLoadOptionInArray(&longer, &shorter, 1), -1);
  FreeLoadOptionRecord(&longer);
  FreeLoadOptionRecord(&shorter);
}

TEST_F(LoadOptionVariables, BuildingRefusesMissingPartsAndHalfGivenOptionalData) {
  LoadOptionRecord record{};
  const auto *path = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(kPath.data());
  EXPECT_EQ(BuildLoadOptionRecord(nullptr, 1, LoadOptionBoot, 1, u"x", path, nullptr, 0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(BuildLoadOptionRecord(&record, 1, LoadOptionBoot, 1, nullptr, path, nullptr, 0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(BuildLoadOptionRecord(&record, 1, LoadOptionBoot, 1, u"x", nullptr, nullptr, 0), EFI_INVALID_PARAMETER);
  // Optional data is given whole or not at all: a pointer with size zero and a size with a null
  // pointer are both refused.
  EXPECT_EQ(BuildLoadOptionRecord(&record, 1, LoadOptionBoot, 1, u"x", path, "a", 0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(BuildLoadOptionRecord(&record, 1, LoadOptionBoot, 1, u"x", path, nullptr, 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(BuildLoadOptionRecord(&record, 1, static_cast<LoadOptionKind>(4), 1, u"x", path, nullptr, 0),
            EFI_INVALID_PARAMETER);
}

}  // namespace
