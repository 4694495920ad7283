// Device path to text against libefivar on the corpus of the unit tests.
#include <cstdlib>

#include "base/globals.h"
#include "device_path_corpus.h"
#include "efivar_peer.h"
#include "ratio_reporter.h"
#include "support/device_path_text.h"

namespace {

// Pool memory straight from malloc, as the firmware's pool would hand it out.
void InstallBootServices() {
  static EFI_BOOT_SERVICES services;
  static EFI_SYSTEM_TABLE table;
  services.AllocatePool = [](EFI_MEMORY_TYPE, UINTN size, VOID **buffer) -> EFI_STATUS {
    *buffer = std::malloc(size ? size : 1);
    return *buffer ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
  };
  services.FreePool = [](VOID *buffer) -> EFI_STATUS {
    std::free(buffer);
    return EFI_SUCCESS;
  };
  table.BootServices = &services;
  gST = &table;
  gBS = &services;
}

void WholeCorpusOurs(benchmark::State &state) {
  InstallBootServices();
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
