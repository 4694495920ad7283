// The title bar: the editor's title, the file's name, kind and state on the top row.
#include "base/globals.h"
#include "base/pool.h"
#include "base/string.h"
#include "editors/widgets.h"
#include "efi/protocol/simple_text_output.h"
#include "shell/hii_print.h"

namespace {

CHAR16 *gTitle = nullptr;
constexpr UINTN NameField = 20;

const CHAR16 *LastPart(const CHAR16 *Name) {
  const CHAR16 *part = Name;
  for (const CHAR16 *at = Name; *at != 0; ++at)
    if (*at == u'\\') part = at + 1;
  return part;
}

}  // namespace

EFI_STATUS SetTitleText(const CHAR16 *Text) {
  FreePool(gTitle);
  gTitle = StrDuplicate(Text);
  return gTitle == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
}

VOID TitleBarCleanup() {
  FreePool(gTitle);
  gTitle = nullptr;
}

EFI_STATUS RefreshTitleBar(const CHAR16 *FileName, UINT32 Kind, BOOLEAN ReadOnly, BOOLEAN Modified, UINTN Columns,
                           UINTN Rows, UINT64 Offset, UINT64 Size) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = gST->ConOut;
  UINTN attribute = static_cast<UINTN>(out->Mode->Attribute);
  out->SetAttribute(out, TitleInverseAttribute(attribute));
  ClearScreenRow(1, Columns, Rows);
  out->SetCursorPosition(out, 0, 0);
  if (gTitle != nullptr) {
    out->OutputString(out, gTitle);
    out->OutputString(out, const_cast<CHAR16 *>(u" "));
  }
  if (FileName != nullptr) {
    const CHAR16 *name = LastPart(FileName);
    UINTN length = StrLen(name);
    CHAR16 field[NameField + 4];
    if (length > NameField) {
      for (UINTN i = 0; i < 17; ++i) field[i] = name[i];
      StrCpy(field + 17, 7, u"...   ");
    } else {
      UINTN i = 0;
      for (; i < length; ++i) field[i] = name[i];
      for (; i < NameField + 3; ++i) field[i] = u' ';
      field[i] = 0;
    }
    out->OutputString(out, field);
    if (Kind == EditorKindAscii || Kind == EditorKindUnicode) {
      out->OutputString(out, const_cast<CHAR16 *>(Kind == EditorKindAscii ? u"     ASCII     " : u"     UNICODE   "));
      out->OutputString(out, const_cast<CHAR16 *>(ReadOnly ? u"ReadOnly   " : u"           "));
    } else if (Kind == EditorKindDisk || Kind == EditorKindMemory) {
      PrintFormatAt(AtCursor, AtCursor, u"Offset %lX | Size %lX", Offset, Size);
    }
    if (Modified) out->OutputString(out, const_cast<CHAR16 *>(u"Modified"));
  }
  out->SetAttribute(out, attribute);
  return EFI_SUCCESS;
}
