// The system event log a type-15 structure points at, in memory the test lays out.
#include <gtest/gtest.h>

#include <cstring>

#include "smbios_session.h"
#include "table_builder.h"

namespace {

using efi_test::OutputOf;
using smbios_test::Lines;
using smbios_test::Source3;
using smbios_test::Structure;

using Bytes = std::vector<uint8_t>;

constexpr size_t kArea = 0x80;
// The records start right behind the 16-byte header at the start of the area.
constexpr size_t kDataStart = 0x10;

// Appends the lowest byte first, as SMBIOS stores its numbers: Put(body, 0xCAFE, 4) adds FE CA 00
// 00.
void Put(Bytes &To, uint64_t Value, size_t Size) {
  for (size_t i = 0; i < Size; ++i) To.push_back(static_cast<uint8_t>(Value >> (8 * i)));
}

// A type-15 structure: memory-mapped log at Address, a type 1 header, three descriptors.
Bytes EventLogStructure(uint32_t Address, uint8_t Method = 3) {
  Bytes body;
  Put(body, kArea, 2);       // log area length
  Put(body, 0, 2);           // header start
  Put(body, kDataStart, 2);  // data start
  body.push_back(Method);
  body.push_back(0x01);      // valid, not full
  Put(body, 0xCAFE, 4);      // change token
  Put(body, Address, 4);
  body.push_back(1);         // type 1 header
  // This count and the entry size after it must fit the bytes inserted below: 3 descriptors of 2
  // bytes make 6.
  body.push_back(3);         // descriptors
  body.push_back(2);
  body.insert(body.end(), {0x01, 0x01, 0x08, 0x04, 0x10, 0x05});
  return Structure(15, 0x000F, body);
}

// A record: type, length (bit 7: read), BCD date and time, data.
Bytes Record(uint8_t Type, uint8_t Length, const Bytes &Data) {
  // The date and time are the same in each record: 26 12 28 01 30 45 is shown as 26/12/28,
  // 1:30:45. Length is stored as given and not checked against Data, which lets a test build a
  // record of length 0. A true length counts these 8 bytes as well, so two data bytes make 10.
  Bytes record = {Type, Length, 0x26, 0x12, 0x28, 0x01, 0x30, 0x45};
  record.insert(record.end(), Data.begin(), Data.end());
  return record;
}

// Lays out the log before any table exists, because the type-15 structure needs the log's address.
// The machine therefore starts without sources, and each test publishes its own table before
// running the shell.
class EventLog : public testing::Test {
 protected:
  void SetUp() override {
    machine_ = std::make_unique<smbios_test::TableMachine>(std::vector<host::SmbiosSource>{});
    // The structure has just four bytes for the address, so the log must lie where 32 bits can
    // reach it.
    log_ = machine_->LowMemory(kArea);
    const uint8_t header[16] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0x06, 0x07, 0x70, 0x03, 0x10, 0x20, 0x30, 0xB1, 0xB2, 0xB3, 0x01};
    std::memcpy(log_, header, sizeof header);
    Bytes records;
    // Single-bit ECC with a handle; POST error with its bitmap (read); limit exceeded with
    // a management type; then a record of length 0 where the walk must stop.
    for (const Bytes &record : {Record(0x01, 10, {0x11, 0x00}), Record(0x08, 0x80 | 16, {0x09, 0, 0, 0x01, 0x80, 0, 0, 0}),
                                Record(0x10, 12, {0x04, 0, 0, 0}), Record(0x01, 0, {})})
      records.insert(records.end(), record.begin(), record.end());
    // The records take 10 + 16 + 12 + 8 = 46 bytes and end at 0x3E, well within the 0x80 bytes of
    // the area.
    std::memcpy(log_ + kDataStart, records.data(), records.size());
  }
  std::unique_ptr<smbios_test::TableMachine> machine_;
  uint8_t *log_ = nullptr;
};

// The second record's length byte 0x90 is length 16 with the read bit set. Its first DWORD is
// 0x01000009, and bits 0, 3 and 24 give the three texts shown. The second DWORD, 0x80, has only
// bit 7 set. The last record has length 0, so adding it would leave the walk in place forever;
// nothing of it may be shown.
TEST_F(EventLog, HeaderAndRecordsAreShownUpToARecordThatCannotAdvance) {
  uint32_t address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(log_));
  Bytes end = Structure(127, 0x0010, {});
  Bytes table = EventLogStructure(address);
  // The end-of-table structure has to come last, as it marks where the walk over the structures
  // stops.
  table.insert(table.end(), end.begin(), end.end());
  machine_->Publish(Source3(table));
  efi_test::ShellSession session = machine_->Run("smbiosview -t 15\necho %lasterror%\n");
  Lines output = OutputOf(session, "smbiosview -t 15");
  const Lines expected = {
      "Log Header: Type 1 log header",
      "System Event Log Header Type1 Format:",
      "OEM Reserved:",
      "0xA1 0xA2 0xA3 0xA4 0xA5",
      "Multiple Event Time Window: 0x6",
      "Multiple Event Count Increment: 0x7",
      "Pre-boot Event Log Reset - CMOS Address: 0x70",
      "Pre-boot Event Log Reset - CMOS Bit Index: 0x3",
      "CMOS Checksum - Starting Offset: 0x10",
      "CMOS Checksum - Byte Count: 0x20",
      "Reserved: 0xB1 0xB2 0xB3",
      "HeaderRevision: 0x1",
      "",
      "System Event Log records:",
      "Event Log Variable Data Format Types:  Handle",
      "Log Header Len:  10",
      "This record has not been read",
      "Date/Time: 26/12/28, 1:30:45",
      "SMBIOS structure associated with the hardware element that failed",
      "Structure handle = 0x11",
      "Event Log Variable Data Format Types:  Unused, available for assignment",
      "Log Header Len:  16",
      "This record has been read",
      "Date/Time: 26/12/28, 1:30:45",
      "POST Results Bitmap - First DWORD:",
      " Channel 2 Timer error |  CMOS Battery Failure |  Second DWORD has valid data",
      "POST Results Bitmap - Second DWORD:",
      " PCI Memory Conflict",
      "Event Log Variable Data Format Types:  Unused, available for assignment",
      "Log Header Len:  12",
      "This record has not been read",
      "Date/Time: 26/12/28, 1:30:45",
      "System Management Types:  +5V Out of range, #1",
      "",
      "",
      "=========================================================",
  };
  // Only the first expected line is searched for, which skips the fields of the structure printed
  // before it. From there to the end the output must match exactly, so a fourth record would fail
  // the test.
  auto at = std::search(output.begin(), output.end(), expected.begin(), expected.begin() + 1);
  ASSERT_NE(at, output.end()) << session.transcript;
  EXPECT_EQ(Lines(at, output.end()), Lines(expected.begin(), expected.end())) << session.transcript;
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{"0x0"});
}

// The address given here does not point at log_, so following it as memory would read something
// the test did not lay out.
TEST_F(EventLog, AnAccessMethodOtherThanMemoryIsNotRead) {
  Bytes end = Structure(127, 0x0010, {});
  Bytes table = EventLogStructure(0x00710070, 1);
  table.insert(table.end(), end.begin(), end.end());
  machine_->Publish(Source3(table));
  efi_test::ShellSession session = machine_->Run("smbiosview -t 15\n");
  Lines output = OutputOf(session, "smbiosview -t 15");
  EXPECT_NE(std::find(output.begin(), output.end(), "Access Method 1 has not supported"), output.end())
      << session.transcript;
  // The missing heading shows that the record walk was not started after the message.
  EXPECT_EQ(std::find(output.begin(), output.end(), "System Event Log records:"), output.end());
}

}  // namespace
