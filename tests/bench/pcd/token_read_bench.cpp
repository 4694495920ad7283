// Token reads as another image makes them: Knobstore started on the hosted platform from
// the generated types.toml volume, read through PcdTokenProtocol. Calls per second are
// the items_per_second column; ReadFromPlainMemory is the floor the others compare with.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "efi/protocol/pcd.h"
#include "host/core.h"
#include "host/firmware_volume.h"
#include "host/hob_list.h"
#include "host/runtime.h"

namespace {

constexpr EFI_GUID kPcdTokenProtocol = PCD_TOKEN_PROTOCOL_GUID;
constexpr EFI_GUID kPeiDatabaseHob = EFI_GUID_INIT(0xea296d92, 0x0b69, 0x423c, 0x8c, 0x28, 0x33, 0xb4, 0xe0, 0xa9, 0x12, 0x68);
constexpr EFI_GUID kSpaceA = EFI_GUID_INIT(0x6d5c0c3a, 0x4b1e, 0x4f7a, 0x9c, 0x2d, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e, 0x6f);
constexpr EFI_GUID kKnobstoreFile = EFI_GUID_INIT(0x4c1a7e52, 0x93b0, 0x4d6f, 0xa1, 0x27, 0x5e, 0x80, 0x3c, 0xd4, 0x16, 0x9b);

// A file that can't be opened yields an empty vector rather than an error, so a missing fixture
// only shows up later, when the machine is built from it.
std::vector<uint8_t> ReadFixture(const std::string &file) {
  std::ifstream in(std::string(PCD_FIXTURE_DIR) + "/" + file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One machine for the whole run.
struct Machine {
  // Declared first so that it is destroyed last: the runtime and the volume are both created on
  // *core.
  std::unique_ptr<host::Core> core = std::make_unique<host::Core>();
  std::unique_ptr<host::Runtime> runtime;
  host::HobList hobs;
  std::unique_ptr<host::FirmwareVolume> volume;
  // Stays null unless every step of the constructor that leads to it succeeds; the benchmarks test
  // only this.
  PcdTokenProtocol *pcd = nullptr;

  Machine() {
    std::string error;
    runtime = host::Runtime::Create(*core, {}, &error);
    volume = host::FirmwareVolume::FromBytes(*core, ReadFixture("types.fv"), &error);
    // The HOB list is filled and installed before the driver starts, so the PEI database is
    // already in place when its entry point runs.
    hobs.AddGuidExtension(kPeiDatabaseHob, ReadFixture("types.pei"));
    hobs.Install(*core);
    // The null test must come first, as StartDriver is called through volume. Returning here
    // leaves pcd null.
    if (volume == nullptr || EFI_ERROR(volume->StartDriver(KNOBSTORE_IMAGE, kKnobstoreFile, nullptr))) return;
    VOID *interface = nullptr;
    if (!EFI_ERROR(core->BootServices()->LocateProtocol(&kPcdTokenProtocol, nullptr, &interface)))
      pcd = static_cast<PcdTokenProtocol *>(interface);
  }
};

// The static is built on the first call and shared by all later ones, which keeps start-up out of
// the timed loops. A failed start is not retried: each benchmark that asks is skipped with the
// error.
PcdTokenProtocol *Pcd(benchmark::State &state) {
  static Machine machine;
  if (machine.pcd == nullptr) state.SkipWithError("Knobstore did not start");
  return machine.pcd;
}

void ReadByNumber(benchmark::State &state) {
  PcdTokenProtocol *pcd = Pcd(state);
  // SkipWithError only marks the run and does not leave the function, so the caller has to return.
  if (pcd == nullptr) return;
  // DoNotOptimize makes the result count as used, so the compiler can't discard it.
  for (auto _ : state) benchmark::DoNotOptimize(pcd->Get32ByNumber(6));  // Knob.Dword
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ReadByNumber);

void ReadPeiTokenByNumber(benchmark::State &state) {
  PcdTokenProtocol *pcd = Pcd(state);
  if (pcd == nullptr) return;
  for (auto _ : state) benchmark::DoNotOptimize(pcd->GetBoolByNumber(1));  // Knob.TestKey
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ReadPeiTokenByNumber);

void ReadByGuid(benchmark::State &state) {
  PcdTokenProtocol *pcd = Pcd(state);
  if (pcd == nullptr) return;
  for (auto _ : state) benchmark::DoNotOptimize(pcd->Get64(&kSpaceA, 2));  // Knob.ExQword
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ReadByGuid);

void ReadPointerByNumber(benchmark::State &state) {
  PcdTokenProtocol *pcd = Pcd(state);
  if (pcd == nullptr) return;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pcd->GetPtrByNumber(9));  // Knob.Blob
    benchmark::DoNotOptimize(pcd->GetSizeByNumber(9));
  }
  // One item is a pointer read plus a size read: 1,000 iterations make 2,000 calls but report
  // 1,000 items.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ReadPointerByNumber);

void ReadFromPlainMemory(benchmark::State &state) {
  // volatile forces a real load on each pass; a plain local could be folded into a constant.
  volatile UINT32 value = 0xDEADBEEF;
  for (auto _ : state) benchmark::DoNotOptimize(static_cast<UINT32>(value));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ReadFromPlainMemory);

}  // namespace

BENCHMARK_MAIN();
