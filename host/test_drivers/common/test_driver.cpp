/*
 * Supplies the shared behaviour behind the test drivers' name, diagnostics, configuration and
 * child path calls. The text functions first turn a language code into an index, 0 for English or
 * 1 for French, and use it to pick from parallel tables; an unknown code ends in EFI_UNSUPPORTED.
 * Iso639 chooses between the three-letter codes and the RFC style ones. No state is kept between
 * calls, so a driver checks its controller and remembers results itself.
 */
#include "test_driver.h"

#include "base/ascii.h"
#include "base/globals.h"
#include "base/pool.h"
#include "base/string.h"
#include "efi/protocol/simple_text_input.h"
#include "efi/protocol/simple_text_output.h"
#include "support/device_path.h"

namespace {

EFI_GUID DevicePathGuid = EFI_DEVICE_PATH_PROTOCOL_GUID;
// The error type the test drivers report for a failed manufacturing test.
EFI_GUID ManufacturingErrorGuid =
    EFI_GUID_INIT(0x3b1c6f20, 0x8d4a, 0x4e61, 0x9a, 0x52, 0x17, 0x6e, 0x2f, 0x41, 0xc0, 0x10);

// Indexed by language and then by diagnostic type. The manufacturing column holds the failure
// text; its passing text is in PassedManufacturing.
const CHAR16 *const DiagnosticTexts[2][3] = {
    {u"Standard test passed.", u"Extended test passed.", u"Manufacturing test failed: loopback mismatch."},
    {u"Test standard réussi.", u"Test étendu réussi.", u"Test de fabrication échoué : bouclage incorrect."},
};
const CHAR16 *const PassedManufacturing[2] = {u"Manufacturing test passed.", u"Test de fabrication réussi."};
const CHAR16 *const OptionsMenu[2] = {
    u"Test driver options\r\n  0 keep running  1 stop controller  2 restart controller  3 restart platform\r\n",
    u"Options du pilote de test\r\n  0 continuer  1 arreter  2 redemarrer le controleur  3 redemarrer\r\n",
};

}  // namespace

// Returns 0, 1 or -1, and -1 for null. The whole string is compared without regard to case, so
// "EN-us" matches but "en-GB" does not.
int TestLanguageIndex(const CHAR8 *Language, BOOLEAN Iso639) {
  if (Language == nullptr) return -1;
  if (Iso639) {
    if (AsciiStriCmp(Language, "eng") == 0) return 0;
    if (AsciiStriCmp(Language, "fra") == 0) return 1;
    return -1;
  }
  if (AsciiStriCmp(Language, "en-US") == 0 || AsciiStriCmp(Language, "en") == 0) return 0;
  if (AsciiStriCmp(Language, "fr-FR") == 0 || AsciiStriCmp(Language, "fr") == 0) return 1;
  return -1;
}

// The name handed out is the caller's table entry itself, not a copy, so it must not be freed.
EFI_STATUS TestPickName(const CHAR16 *const *Texts, const CHAR8 *Language, BOOLEAN Iso639, CHAR16 **Name) {
  if (Language == nullptr || Name == nullptr) return EFI_INVALID_PARAMETER;
  int language = TestLanguageIndex(Language, Iso639);
  if (language < 0) return EFI_UNSUPPORTED;
  *Name = const_cast<CHAR16 *>(Texts[language]);
  return EFI_SUCCESS;
}

EFI_DEVICE_PATH_PROTOCOL *TestChildPath(EFI_HANDLE Parent, const EFI_DEVICE_PATH_PROTOCOL *Node) {
  EFI_DEVICE_PATH_PROTOCOL *parent = nullptr;
  gBS->HandleProtocol(Parent, &DevicePathGuid, reinterpret_cast<VOID **>(&parent));
  return AppendDeviceNode(parent, Node);
}

EFI_STATUS TestRunDiagnostics(EFI_DRIVER_DIAGNOSTIC_TYPE Type, const CHAR8 *Language, BOOLEAN Iso639,
                              BOOLEAN FailManufacturing, EFI_GUID **ErrorType, UINTN *BufferSize, CHAR16 **Buffer) {
  if (ErrorType == nullptr || BufferSize == nullptr || Buffer == nullptr) return EFI_INVALID_PARAMETER;
  // Keeps Type within the three columns of DiagnosticTexts.
  if (Type > EfiDriverDiagnosticTypeManufacturing) return EFI_INVALID_PARAMETER;
  int language = TestLanguageIndex(Language, Iso639);
  if (language < 0) return EFI_UNSUPPORTED;
  // FailManufacturing has no effect on the standard and extended tests.
  BOOLEAN failed = Type == EfiDriverDiagnosticTypeManufacturing && FailManufacturing;
  const CHAR16 *text = Type == EfiDriverDiagnosticTypeManufacturing && !failed ? PassedManufacturing[language]
                                                                               : DiagnosticTexts[language][Type];
  *Buffer = StrDuplicate(text);
  // The size set next is in bytes with the terminator: "Standard test passed." has 21 characters
  // and gives 44. A failed test also fills all outputs, so the caller has a buffer to free with
  // EFI_DEVICE_ERROR too.
  if (*Buffer == nullptr) return EFI_OUT_OF_RESOURCES;
  *BufferSize = (StrLen(text) + 1) * sizeof(CHAR16);
  *ErrorType = failed ? &ManufacturingErrorGuid : nullptr;
  return failed ? EFI_DEVICE_ERROR : EFI_SUCCESS;
}

EFI_STATUS TestSetOptions(const CHAR8 *Language, BOOLEAN Iso639, EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED *Action) {
  if (Action == nullptr) return EFI_INVALID_PARAMETER;
  int language = TestLanguageIndex(Language, Iso639);
  if (language < 0) return EFI_UNSUPPORTED;
  gST->ConOut->OutputString(gST->ConOut, OptionsMenu[language]);
  // Blocks until Esc or a digit from 0 to 3 is pressed. Other keys are ignored.
  for (;;) {
    UINTN which = 0;
    gBS->WaitForEvent(1, &gST->ConIn->WaitForKey, &which);
    EFI_INPUT_KEY key{};
    // The event can fire without a complete keystroke to read, so a failed read goes back to
    // waiting.
    if (EFI_ERROR(gST->ConIn->ReadKeyStroke(gST->ConIn, &key))) continue;
    if (key.ScanCode == SCAN_ESC) return EFI_ABORTED;
    // The digit's value is the action number: '2' - '0' = 2, restart controller in the menu. The
    // menu texts must keep this numbering.
    if (key.UnicodeChar >= u'0' && key.UnicodeChar <= u'3') {
      *Action = static_cast<EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED>(key.UnicodeChar - u'0');
      return EFI_SUCCESS;
    }
  }
}

// The default type's own number is returned as the action, which lets a caller get different
// actions by its choice of type.
EFI_STATUS TestForceDefaults(UINT32 DefaultType, EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED *Action) {
  if (Action == nullptr) return EFI_INVALID_PARAMETER;
  if (DefaultType > EFI_DRIVER_CONFIGURATION_PERFORMANCE_DEFAULTS) return EFI_UNSUPPORTED;
  *Action = static_cast<EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED>(DefaultType);
  return EFI_SUCCESS;
}
