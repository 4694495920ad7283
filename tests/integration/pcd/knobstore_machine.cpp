/*
 * Builds the hosted machine that the Knobstore tests run on and starts the driver in it. SetUp()
 * creates the core and the runtime, Publish() adds the firmware volume and, if given, the hand-off
 * block, and StartKnobstore() then loads the driver from that volume. Publishing and starting can
 * be done separately, so a test can change the boot services in between. The fixture's members own
 * every piece, and TearDown() releases them with the core last.
 */
#include "knobstore_machine.h"

#include <sys/mman.h>

#include <fstream>
#include <iterator>

namespace knobstore_test {

namespace {
// The name the driver's file has in the volume.
constexpr EFI_GUID kKnobstoreFile = EFI_GUID_INIT(0x4c1a7e52, 0x93b0, 0x4d6f, 0xa1, 0x27, 0x5e, 0x80, 0x3c, 0xd4, 0x16, 0x9b);
}  // namespace

// A missing file is only a non-fatal failure: the test is marked failed and goes on with empty
// bytes.
std::vector<uint8_t> ReadFixture(const std::string &file) {
  std::ifstream in(std::string(PCD_FIXTURE_DIR) + "/" + file, std::ios::binary);
  EXPECT_TRUE(in.good()) << "missing fixture " << file;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The page is mapped once per process, on first use, and is not unmapped, so what one test writes
// there is still present for the next. MAP_FIXED_NOREPLACE refuses to displace an existing
// mapping, which is why the returned address is compared with the one asked for.
uint8_t *VpdWindow() {
  static uint8_t *window = [] {
    void *at = mmap(reinterpret_cast<void *>(0x7E000000), 4096, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    EXPECT_EQ(at, reinterpret_cast<void *>(0x7E000000)) << "cannot map the VPD page";
    return static_cast<uint8_t *>(at);
  }();
  return window;
}

void KnobstoreMachine::SetUp() {
  core = std::make_unique<host::Core>();
  std::string error;
  runtime = host::Runtime::Create(*core, {}, &error);
  ASSERT_TRUE(runtime) << error;
}

void KnobstoreMachine::TearDown() {
  // Everything built on the core goes before it, and the lock service goes before the runtime it
  // was given.
  locks.reset();
  volume.reset();
  hobs.reset();
  runtime.reset();
  core.reset();
}

void KnobstoreMachine::Publish(const std::vector<uint8_t> &fv, const std::vector<uint8_t> &pei) {
  std::string error;
  volume = host::FirmwareVolume::FromBytes(*core, fv, &error);
  // An assertion in a helper leaves only the helper, not the test. StartKnobstore() therefore
  // checks again whether there is a volume.
  ASSERT_TRUE(volume) << error;
  if (pei.empty()) return;
  hobs = std::make_unique<host::HobList>();
  ASSERT_TRUE(hobs->AddGuidExtension(kPeiDatabaseHob, pei));
  ASSERT_EQ(hobs->Install(*core), EFI_SUCCESS);
}

void KnobstoreMachine::PublishFixture(const std::string &name, bool withPei) {
  Publish(ReadFixture(name + ".fv"), withPei ? ReadFixture(name + ".pei") : std::vector<uint8_t>{});
}

EFI_STATUS KnobstoreMachine::StartKnobstore() {
  if (!volume) return EFI_NOT_READY;
  return volume->StartDriver(KNOBSTORE_IMAGE, kKnobstoreFile, &image);
}

EFI_STATUS KnobstoreMachine::Start(const std::vector<uint8_t> &fv, const std::vector<uint8_t> &pei) {
  Publish(fv, pei);
  return StartKnobstore();
}

EFI_STATUS KnobstoreMachine::StartFixture(const std::string &name, bool withPei) {
  PublishFixture(name, withPei);
  return StartKnobstore();
}

void KnobstoreMachine::InstallLockService() {
  std::string error;
  locks = std::make_unique<host::VariableLockStandin>(*core, *runtime);
  ASSERT_EQ(locks->status(), EFI_SUCCESS);
}

// Expects none of the four protocols to be found and no image handle to be left from the start
// attempt.
void KnobstoreMachine::ExpectNothingInstalled() {
  EXPECT_EQ(Locate<void>(kPcdTokenProtocol), nullptr);
  EXPECT_EQ(Locate<void>(kEfiPcdProtocol), nullptr);
  EXPECT_EQ(Locate<void>(kGetPcdInfoProtocol), nullptr);
  EXPECT_EQ(Locate<void>(kEfiGetPcdInfoProtocol), nullptr);
  EXPECT_EQ(image, nullptr) << "the driver must not stay";
}

}  // namespace knobstore_test
