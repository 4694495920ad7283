// Gauges through the platform's performance protocol, and the summary table of the boot.
//
// The table is written at an address a variable names, so the address is taken only
// when it is plausibly the platform's own: not zero, page aligned, wholly inside one
// reserved region of the memory map, and the variable is not writable at run time.
#include "base/ascii.h"
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "efi/memory.h"
#include "efi/protocol/driver_binding.h"
#include "efi/protocol/loaded_image.h"
#include "efi/protocol/performance.h"
#include "performance.h"
#include "support/image_debug.h"

namespace {

// The record area starts at this offset. The literals 1648, 32 and 460 appear again in
// kPerfTableSize, which the address check uses, so both places must change together: 1648 + 32 *
// 460 = 16368 bytes, 16 short of four 4 KB pages.
constexpr UINTN kHeaderSize = 1648;
constexpr UINTN kRecordSize = 32;
constexpr UINTN kMaxRecords = 460;
constexpr UINTN kNameLength = 27;
constexpr UINT32 kPerfSignature = 0x66726550;  // "Perf"
// Not page aligned, so ReadTableAddress can never accept an address equal to this mark.
constexpr UINT64 kNotRead = 0xFFFFFFFF;

PERFORMANCE_EX_PROTOCOL *gPerfEx = nullptr;
PERFORMANCE_PROTOCOL *gPerf = nullptr;
UINT64 gPerfTableAddress = kNotRead;

// Finds the extended protocol or, failing that, the older one, and keeps the pointer, so at most
// one of the two globals is set. A failure is not remembered; the next call searches again.
bool LocatePerformance() {
  if (gPerfEx || gPerf) return true;
  VOID *interface = nullptr;
  if (gBS->LocateProtocol(&gPerformanceExProtocolGuid, nullptr, &interface) == EFI_SUCCESS && interface) {
    gPerfEx = static_cast<PERFORMANCE_EX_PROTOCOL *>(interface);
    return true;
  }
  if (gBS->LocateProtocol(&gPerformanceProtocolGuid, nullptr, &interface) == EFI_SUCCESS && interface) {
    gPerf = static_cast<PERFORMANCE_PROTOCOL *>(interface);
    return true;
  }
  return false;
}

// One gauge of either protocol.
bool ReadGauge(UINTN Index, GAUGE_DATA_ENTRY_EX *Entry) {
  if (gPerfEx) {
    GAUGE_DATA_ENTRY_EX *e = nullptr;
    if (EFI_ERROR(gPerfEx->GetGaugeEx(Index, &e)) || !e) return false;
    *Entry = *e;
    return true;
  }
  GAUGE_DATA_ENTRY *e = nullptr;
  if (!gPerf || EFI_ERROR(gPerf->GetGauge(Index, &e)) || !e) return false;
  // The older entry has the same leading fields as the extended one and lacks only Identifier.
  // That field is cleared by hand because the caller reuses one Entry for every gauge.
  CopyMem(Entry, e, sizeof *e);
  Entry->Identifier = 0;
  return true;
}

// Whether [Address, Address + Size) lies inside one reserved region of the memory map.
bool IsInReservedRegion(UINT64 Address, UINT64 Size) {
  UINTN mapSize = 0, key = 0, descriptorSize = 0;
  UINT32 version = 0;
  // A call with no buffer must fail this way; it yields the map's size and the descriptor size.
  if (gBS->GetMemoryMap(&mapSize, nullptr, &key, &descriptorSize, &version) != EFI_BUFFER_TOO_SMALL) return false;
  PoolPtr<UINT8> map;
  for (int attempt = 0; attempt < 4; ++attempt) {
    // Allocating the buffer can itself split regions and lengthen the map, so four spare
    // descriptors are added on each attempt.
    mapSize += 4 * descriptorSize;
    map.Reset(static_cast<UINT8 *>(AllocatePool(mapSize)));
    if (!map) return false;
    EFI_STATUS status = gBS->GetMemoryMap(&mapSize, reinterpret_cast<EFI_MEMORY_DESCRIPTOR *>(map.Get()), &key,
                                          &descriptorSize, &version);
    if (status == EFI_SUCCESS) break;
    if (status != EFI_BUFFER_TOO_SMALL) return false;
    // Leaves map empty after a fourth failure, which the check below the loop turns into FALSE.
    map.Reset();
  }
  if (!map || descriptorSize < sizeof(EFI_MEMORY_DESCRIPTOR)) return false;
  // Steps by the size the firmware reports, which may be larger than the structure known here.
  for (UINTN at = 0; at + descriptorSize <= mapSize; at += descriptorSize) {
    const auto *d = reinterpret_cast<const EFI_MEMORY_DESCRIPTOR *>(map.Get() + at);
    if (d->Type != EfiReservedMemoryType) continue;
    const UINT64 start = d->PhysicalStart;
    // Skips a descriptor whose end would overflow 64 bits.
    if (d->NumberOfPages > (~static_cast<UINT64>(0) - start) / EFI_PAGE_SIZE) continue;
    const UINT64 end = start + d->NumberOfPages * EFI_PAGE_SIZE;
    // Comparing with the room left avoids computing Address + Size, which could wrap. In a region
    // from 0x80000000 to 0x80004000 the 0x3FF0-byte table fits at the start, but not at
    // 0x80001000, where 0x3000 bytes remain. Neighbouring reserved regions are not joined.
    if (Address >= start && Address <= end && Size <= end - Address) return true;
  }
  return false;
}

EFI_STATUS ReadTableAddress() {
  if (gPerfTableAddress != kNotRead) return EFI_SUCCESS;
  UINT64 address = 0;
  UINTN size = sizeof address;
  UINT32 attributes = 0;
  EFI_STATUS status = gRT->GetVariable(u"PerfDataMemAddr", &gPerformanceProtocolGuid, &attributes, &size, &address);
  if (EFI_ERROR(status)) return status;
  // The size test catches a variable shorter than 8 bytes; a longer one already fails in
  // GetVariable. The memory map is walked only after the cheaper tests pass.
  if (size != sizeof address || (attributes & EFI_VARIABLE_RUNTIME_ACCESS) || address == 0 ||
      (address & (EFI_PAGE_SIZE - 1)) || !IsInReservedRegion(address, kPerfTableSize))
    return EFI_SECURITY_VIOLATION;
  gPerfTableAddress = address;
  return EFI_SUCCESS;
}

// The image name a handle's loaded image records: after the last '\' or '/' of its
// debug path, up to the last '.', at most 27 characters. FALSE when none is found.
bool ImageNameOfHandle(EFI_HANDLE Handle, CHAR8 *Name) {
  VOID *interface = nullptr;
  // A handle without a loaded image may still carry a driver binding, whose ImageHandle leads to
  // the driver's image.
  if (EFI_ERROR(gBS->HandleProtocol(Handle, &gEfiLoadedImageProtocolGuid, &interface))) {
    VOID *binding = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(Handle, &gEfiDriverBindingProtocolGuid, &binding)) || !binding) return false;
    EFI_HANDLE image = static_cast<EFI_DRIVER_BINDING_PROTOCOL *>(binding)->ImageHandle;
    if (!image || EFI_ERROR(gBS->HandleProtocol(image, &gEfiLoadedImageProtocolGuid, &interface))) return false;
  }
  const auto *loaded = static_cast<const EFI_LOADED_IMAGE_PROTOCOL *>(interface);
  const CHAR8 *path = loaded ? LocateDebugFileName(loaded->ImageBase, loaded->ImageSize) : nullptr;
  if (!path) return false;
  const CHAR8 *base = path;
  const CHAR8 *dot = nullptr;
  // Each separator forgets the last dot, so dots in directory names do not count:
  // "a.b\Foo.Bar.dll" gives "Foo.Bar".
  for (const CHAR8 *s = path; *s; ++s) {
    if (*s == '\\' || *s == '/') {
      base = s + 1;
      dot = nullptr;
    } else if (*s == '.') {
      dot = s;
    }
  }
  UINTN n = 0;
  // Name must hold 28 bytes: up to 27 characters and the NUL.
  for (const CHAR8 *s = base; *s && s != dot && n < kNameLength; ++s) Name[n++] = *s;
  Name[n] = 0;
  return true;
}

// A gauge may hold a handle that no longer exists, so its value is only compared here and passed
// to HandleProtocol after a match.
bool HandleIsKnown(const EFI_HANDLE *Handles, UINTN Count, EFI_PHYSICAL_ADDRESS Handle) {
  for (UINTN i = 0; i < Count; ++i)
    if (reinterpret_cast<UINTN>(Handles[i]) == Handle) return true;
  return false;
}

}  // namespace

EFI_STATUS PerfStart(EFI_HANDLE Handle, const CHAR8 *Token, const CHAR8 *Module, UINT64 TimeStamp, UINT32 Identifier) {
  if (!LocatePerformance()) return EFI_OUT_OF_RESOURCES;
  if (gPerfEx) return gPerfEx->StartGaugeEx(Handle, Token, Module, TimeStamp, Identifier);
  return gPerf->StartGauge(Handle, Token, Module, TimeStamp);
}

EFI_STATUS PerfEnd(EFI_HANDLE Handle, const CHAR8 *Token, const CHAR8 *Module, UINT32 Identifier) {
  if (!LocatePerformance()) return EFI_NOT_FOUND;
  // A time stamp of 0 makes the protocol read the counter itself.
  if (gPerfEx) return gPerfEx->EndGaugeEx(Handle, Token, Module, 0, Identifier);
  return gPerf->EndGauge(Handle, Token, Module, 0);
}

EFI_STATUS WriteBootPerformanceData() {
  // Ends the BDS gauge first, since the loop below leaves out gauges without an end.
  PerfEnd(nullptr, "BDS", nullptr, 0);
  UINT64 startValue = 0, endValue = 0;
  const UINT64 frequency = PerformanceCounterProperties(&startValue, &endValue);
  const UINT64 ticksPerMs = frequency / 1000;
  // A counter slower than 1000 Hz would make this zero and the divisions below fail.
  if (ticksPerMs == 0) return EFI_UNSUPPORTED;
  const bool countsUp = endValue >= startValue;
  const UINT64 now = ReadPerformanceCounter();
  const UINT64 elapsed = countsUp ? now - startValue : startValue - now;

  EFI_STATUS status = ReadTableAddress();
  if (EFI_ERROR(status)) return status;
  auto *table = reinterpret_cast<UINT8 *>(static_cast<UINTN>(gPerfTableAddress));

  UINTN handleCount = 0;
  PoolPtr<EFI_HANDLE> handles;
  if (EFI_ERROR(gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &handleCount, handles.Receive())))
    handleCount = 0;

  UINT32 count = 0;
  GAUGE_DATA_ENTRY_EX entry{};
  // Skipped gauges do not advance count, so records stay contiguous and the limit applies to
  // written ones only.
  for (UINTN index = 0; count < kMaxRecords && LocatePerformance() && ReadGauge(index, &entry); ++index) {
    if (entry.EndTimeStamp == 0) continue;
    // A stamp of 1 stands for the counter's start value.
    const UINT64 start = entry.StartTimeStamp == 1 ? startValue : entry.StartTimeStamp;
    const UINT64 end = entry.EndTimeStamp == 1 ? startValue : entry.EndTimeStamp;
    const UINT64 ticks = countsUp ? end - start : start - end;
    const UINT64 duration = ticks / ticksPerMs;
    // Durations are whole milliseconds, rounded down. At 1000000 ticks per ms, 2500000 ticks give
    // 2, while 999999 give 0 and the gauge is dropped.
    if (duration == 0) continue;
    // The name takes bytes 0 to 26, byte 27 stays NUL, and the duration fills bytes 28 to 31.
    UINT8 record[kRecordSize] = {};
    auto *name = reinterpret_cast<CHAR8 *>(record);
    if (HandleIsKnown(handles.Get(), handleCount, entry.Handle)) {
      if (!ImageNameOfHandle(reinterpret_cast<EFI_HANDLE>(static_cast<UINTN>(entry.Handle)), name)) name[0] = ' ';
    } else {
      for (UINTN i = 0; i < kNameLength && i < PERFORMANCE_STRING_SIZE && entry.Token[i]; ++i) name[i] = entry.Token[i];
    }
    const UINT32 ms = duration > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<UINT32>(duration);
    CopyMem(record + 28, &ms, 4);
    CopyMem(table + kHeaderSize + kRecordSize * count, record, kRecordSize);
    ++count;
  }
  // The header goes in after the records, so count never announces one not yet copied. Slots past
  // count are not cleared.
  UINT8 header[kHeaderSize] = {};
  CopyMem(header + 1624, &ticksPerMs, 8);
  CopyMem(header + 1632, &elapsed, 8);
  CopyMem(header + 1640, &count, 4);
  CopyMem(header + 1644, &kPerfSignature, 4);
  CopyMem(table, header, kHeaderSize);
  return EFI_SUCCESS;
}
