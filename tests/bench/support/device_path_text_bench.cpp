// Device path to text against libefivar on the corpus of the unit tests.
#include "base/globals.h"
#include "device_path_corpus.h"
#include "efi_test/boot_services_fake.h"
#include "efiboot_peer.h"
#include "ratio_reporter.h"
#include "support/device_path_text.h"

namespace {

void WholeCorpusOurs(benchmark::State &state) {
  // Pool memory straight from malloc, as the firmware's pool would hand it out.
  efitest::BootServicesFake::Install({.TrackBlocks = false});
  for (auto _ : state)
    for (const CorpusEntry &e : DevicePathCorpus()) {
      CHAR16 *text =
          ConvertDevicePathToText(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(e.Path.data()), FALSE, TRUE);
      benchmark::DoNotOptimize(text);
      gBS->FreePool(text);
    }
}

void WholeCorpusPeer(benchmark::State &state) {
  for (auto _ : state)
    for (const CorpusEntry &e : DevicePathCorpus()) benchmark::DoNotOptimize(PeerDevicePathText(e.Path));
}

BENCHMARK(WholeCorpusOurs)->Name("corpus/ours");
BENCHMARK(WholeCorpusPeer)->Name("corpus/peer");

}  // namespace

int main(int argc, char **argv) { return RunWithRatios(argc, argv); }
