// The time stamp counter of the performance records.
#include "base/globals.h"
#include "performance.h"

#if defined(EFI_FIRMWARE_TARGET) && defined(__aarch64__)
// The Arm generic timer's virtual count, counting up from 0.
UINT64 ReadPerformanceCounter() {
  UINT64 value;
  __asm__ volatile("isb; mrs %0, cntvct_el0" : "=r"(value));
  return value;
}
UINT64 PerformanceCounterProperties(UINT64 *StartValue, UINT64 *EndValue) {
  UINT64 frequency;
  __asm__ volatile("mrs %0, cntfrq_el0" : "=r"(frequency));
  if (StartValue) *StartValue = 0;
  if (EndValue) *EndValue = ~static_cast<UINT64>(0);
  return frequency;
}
#else
// Without a counter of its own the image counts nanoseconds of the day from the
// platform's clock.
UINT64 ReadPerformanceCounter() {
  EFI_TIME time{};
  if (!gRT || EFI_ERROR(gRT->GetTime(&time, nullptr))) return 0;
  const UINT64 seconds = (time.Hour * 60ULL + time.Minute) * 60ULL + time.Second;
  return seconds * 1000000000ULL + time.Nanosecond;
}
UINT64 PerformanceCounterProperties(UINT64 *StartValue, UINT64 *EndValue) {
  if (StartValue) *StartValue = 0;
  if (EndValue) *EndValue = ~static_cast<UINT64>(0);
  return 1000000000ULL;
}
#endif
