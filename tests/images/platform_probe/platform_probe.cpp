// Test application that behaves as images do on a board, to show the hosted platform
// answers as a board would. Its load options name the probe:
//   "poll-timer"     poll CheckEvent until a 2-second timer fires
//   "poll-time"      poll GetTime until two seconds have passed
//   "poll-forever"   poll CheckEvent on an event nobody signals
//   "keys-forever"   poll ReadKeyStroke for a key that never comes
//   "tpl-rules"      call services above and at their highest level, showing each status
//   "pcd"            find the configuration database and show the token 2's 16-bit value
// Each returns EFI_SUCCESS when what it waits for came, EFI_TIMEOUT when it gave up after
// far more polls than a board needs.
#include "base/globals.h"
#include "efi/protocol/loaded_image.h"
#include "efi/protocol/pcd.h"
#include "efi/protocol/simple_text_input.h"
#include "efi/protocol/simple_text_output.h"

namespace {

// A board polls a device in well under 10 us: a 2-second wait takes fewer polls than this.
constexpr UINTN kPatience = 5000000;

bool Equal(const CHAR16 *a, const CHAR16 *b) {
  while (*a != 0 && *a == *b) ++a, ++b;
  return *a == *b;
}

void Print(const CHAR16 *text) { gST->ConOut->OutputString(gST->ConOut, text); }

EFI_STATUS PollTimer() {
  EFI_EVENT timer = nullptr;
  EFI_STATUS status = gBS->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &timer);
  if (EFI_ERROR(status)) return status;
  status = gBS->SetTimer(timer, TimerRelative, 20000000);
  if (EFI_ERROR(status)) return status;
  for (UINTN polls = 0; polls < kPatience; ++polls) {
    if (gBS->CheckEvent(timer) == EFI_SUCCESS) {
      Print(u"probe: timer fired\r\n");
      return EFI_SUCCESS;
    }
  }
  return EFI_TIMEOUT;
}

UINT32 SecondOfDay(const EFI_TIME &t) { return (t.Hour * 60u + t.Minute) * 60u + t.Second; }

EFI_STATUS PollTime() {
  EFI_TIME start{};
  EFI_STATUS status = gRT->GetTime(&start, nullptr);
  if (EFI_ERROR(status)) return status;
  for (UINTN polls = 0; polls < kPatience; ++polls) {
    EFI_TIME now{};
    gRT->GetTime(&now, nullptr);
    if ((SecondOfDay(now) + 86400 - SecondOfDay(start)) % 86400 >= 2) {
      Print(u"probe: two seconds passed\r\n");
      return EFI_SUCCESS;
    }
  }
  return EFI_TIMEOUT;
}

EFI_STATUS PollForever() {
  EFI_EVENT never = nullptr;
  EFI_STATUS status = gBS->CreateEvent(0, 0, nullptr, nullptr, &never);
  if (EFI_ERROR(status)) return status;
  Print(u"probe: polling\r\n");
  for (UINTN polls = 0; polls < kPatience; ++polls) gBS->CheckEvent(never);
  return EFI_TIMEOUT;
}

EFI_STATUS KeysForever() {
  Print(u"probe: reading keys\r\n");
  for (UINTN polls = 0; polls < kPatience; ++polls) {
    EFI_INPUT_KEY key;
    if (gST->ConIn->ReadKeyStroke(gST->ConIn, &key) == EFI_SUCCESS) return EFI_SUCCESS;
  }
  return EFI_TIMEOUT;
}

void PrintHex(UINT64 value) {
  CHAR16 text[19] = u"0x";
  int n = 2;
  for (int shift = 60; shift >= 0; shift -= 4) {
    UINT64 digit = (value >> shift) & 0xF;
    if (digit != 0 || n > 2 || shift == 0) text[n++] = static_cast<CHAR16>(digit < 10 ? u'0' + digit : u'a' + digit - 10);
  }
  text[n] = 0;
  Print(text);
}

// Runs one call at a raised level and shows its status once the level is back.
template <typename Call>
void AtLevel(const CHAR16 *what, EFI_TPL tpl, Call call) {
  EFI_TPL old = gBS->RaiseTPL(tpl);
  EFI_STATUS status = call();
  gBS->RestoreTPL(old);
  Print(u"probe: ");
  Print(what);
  Print(u" ");
  PrintHex(status);
  Print(u"\r\n");
}

EFI_STATUS TplRules(EFI_HANDLE image) {
  EFI_GUID loaded_image_guid = EFI_LOADED_IMAGE_PROTOCOL_GUID;
  EFI_GUID vendor = {0x5b1c7e20, 0x3d4a, 0x4f6b, {0x9c, 0x11, 0x2a, 0x3b, 0x4c, 0x5d, 0x6e, 0x7f}};
  VOID *buffer = nullptr;
  AtLevel(u"AllocatePool at TPL_HIGH_LEVEL", TPL_HIGH_LEVEL,
          [&] { return gBS->AllocatePool(EfiBootServicesData, 16, &buffer); });
  AtLevel(u"AllocatePool at TPL_NOTIFY", TPL_NOTIFY, [&] { return gBS->AllocatePool(EfiBootServicesData, 16, &buffer); });
  AtLevel(u"FreePool at TPL_NOTIFY", TPL_NOTIFY, [&] { return gBS->FreePool(buffer); });
  AtLevel(u"CreateEvent at TPL_HIGH_LEVEL", TPL_HIGH_LEVEL, [&] {
    EFI_EVENT event = nullptr;
    return gBS->CreateEvent(0, 0, nullptr, nullptr, &event);
  });
  AtLevel(u"HandleProtocol at TPL_HIGH_LEVEL", TPL_HIGH_LEVEL, [&] { return gBS->HandleProtocol(image, &loaded_image_guid, &buffer); });
  AtLevel(u"LoadImage at TPL_CALLBACK", TPL_CALLBACK, [&] {
    EFI_HANDLE loaded = nullptr;
    return gBS->LoadImage(FALSE, image, nullptr, nullptr, 0, &loaded);
  });
  AtLevel(u"GetVariable at TPL_NOTIFY", TPL_NOTIFY, [&] {
    UINTN size = 0;
    return gRT->GetVariable(u"ProbeNothing", &vendor, nullptr, &size, nullptr);
  });
  AtLevel(u"GetVariable at TPL_CALLBACK", TPL_CALLBACK, [&] {
    UINTN size = 0;
    return gRT->GetVariable(u"ProbeNothing", &vendor, nullptr, &size, nullptr);
  });
  return EFI_SUCCESS;
}

EFI_STATUS ShowPcd() {
  EFI_GUID guid = EFI_PCD_PROTOCOL_GUID;
  EFI_GUID token_guid = PCD_TOKEN_PROTOCOL_GUID;
  VOID *pcd = nullptr;
  PcdTokenProtocol *tokens = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&guid, nullptr, &pcd)) ||
      EFI_ERROR(gBS->LocateProtocol(&token_guid, nullptr, reinterpret_cast<VOID **>(&tokens)))) {
    Print(u"probe: no configuration database\r\n");
    return EFI_NOT_FOUND;
  }
  Print(u"probe: token 2 is ");
  PrintHex(tokens->Get16ByNumber(2));
  Print(u"\r\n");
  return EFI_SUCCESS;
}

}  // namespace

extern "C" EFI_STATUS EFIAPI PlatformProbeMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *) {
  EFI_GUID loaded_image_guid = EFI_LOADED_IMAGE_PROTOCOL_GUID;
  EFI_LOADED_IMAGE_PROTOCOL *loaded = nullptr;
  EFI_STATUS status = gBS->HandleProtocol(ImageHandle, &loaded_image_guid, reinterpret_cast<VOID **>(&loaded));
  if (EFI_ERROR(status)) return status;
  const CHAR16 *probe = static_cast<const CHAR16 *>(loaded->LoadOptions);
  if (probe == nullptr) return EFI_INVALID_PARAMETER;
  // The options are the image's name and then the probe's.
  while (*probe != 0 && *probe != u' ') ++probe;
  while (*probe == u' ') ++probe;
  if (Equal(probe, u"poll-timer")) return PollTimer();
  if (Equal(probe, u"poll-time")) return PollTime();
  if (Equal(probe, u"poll-forever")) return PollForever();
  if (Equal(probe, u"keys-forever")) return KeysForever();
  if (Equal(probe, u"tpl-rules")) return TplRules(ImageHandle);
  if (Equal(probe, u"pcd")) return ShowPcd();
  return EFI_INVALID_PARAMETER;
}
