// Notify events for the network driver fuzz targets: signalling one runs its notify
// function at once, as the drivers' completion and recycle paths need nothing more.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "efi_test/boot_services_fake.h"

namespace netfuzz {

struct FakeEvent {
  UINT32 Type;
  EFI_EVENT_NOTIFY Notify;
  VOID *Context;
};

inline EFI_STATUS EFIAPI CreateEvent(UINT32 Type, EFI_TPL, EFI_EVENT_NOTIFY Notify, VOID *Context, EFI_EVENT *Event) {
  if (!Event) return EFI_INVALID_PARAMETER;
  auto *event = static_cast<FakeEvent *>(std::malloc(sizeof(FakeEvent)));
  if (!event) return EFI_OUT_OF_RESOURCES;
  *event = {Type, Notify, Context};
  *Event = event;
  return EFI_SUCCESS;
}

inline EFI_STATUS EFIAPI SignalEvent(EFI_EVENT Event) {
  auto *event = static_cast<FakeEvent *>(Event);
  if ((event->Type & EVT_NOTIFY_SIGNAL) && event->Notify) event->Notify(Event, event->Context);
  return EFI_SUCCESS;
}

inline EFI_STATUS EFIAPI CloseEvent(EFI_EVENT Event) {
  std::free(Event);
  return EFI_SUCCESS;
}

// The fake boot services, untracked so that leaks reach the leak checker, with events.
inline void InstallBootServices() {
  efitest::BootServicesFake::Install({.TrackBlocks = false});
  EFI_BOOT_SERVICES &table = efitest::BootServicesFake::Table();
  table.CreateEvent = CreateEvent;
  table.SignalEvent = SignalEvent;
  table.CloseEvent = CloseEvent;
}

// Reads every byte, so that a buffer shorter than it claims shows under the sanitizer.
inline void ReadAll(const VOID *Bytes, size_t Length) {
  UINT8 sum = 0;
  for (size_t i = 0; i < Length; ++i) sum ^= static_cast<const UINT8 *>(Bytes)[i];
  __asm__ volatile("" : : "r"(sum));
}

// The input as a run of records: a two-byte length (high byte first), then that many
// bytes (cut at the end).
class Records {
 public:
  Records(const uint8_t *Data, size_t Size) : data_(Data), size_(Size) {}
  bool Next(const uint8_t **Bytes, size_t *Length) {
    if (size_ - at_ < 2) return false;
    size_t n = size_t(data_[at_]) << 8 | data_[at_ + 1];
    at_ += 2;
    if (n > size_ - at_) n = size_ - at_;
    *Bytes = data_ + at_;
    *Length = n;
    at_ += n;
    return true;
  }

 private:
  const uint8_t *data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace netfuzz
