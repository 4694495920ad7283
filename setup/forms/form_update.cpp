// The label update: a form's content between two labels is replaced in a copy of its
// package list, and the copy goes back to the database.
#include "base/byte_order.h"
#include "base/guards.h"
#include "base/memory.h"
#include "forms/form_sets.h"
#include "forms/ifr_walk.h"
#include "package_export.h"
#include "support/hii.h"

namespace {

// The Length field of a package header has 24 bits.
constexpr UINTN kMaxPackageLength = 0xFFFFFF;

// Lengths are compared first, so CompareMem never reads past the shorter opcode. The whole opcode
// must match, label number included.
bool SameOpcode(const EFI_IFR_OP_HEADER *Op, const EFI_IFR_OP_HEADER *Label) {
  return Op->Length == Label->Length && CompareMem(Op, Label, Label->Length) == 0;
}

// Where the labels lie in one forms package: the start label's end and the end label's
// start, as offsets into the package. Nothing is found in a package whose opcodes do
// not walk cleanly up to the labels.
struct LabelSpan {
  UINTN AfterStart = 0;
  UINTN End = 0;
};

// Walks the opcodes once, tracking whether the current form set and form are the wanted ones. A
// start label counts only inside both; after it, only the end label is looked for. Span is
// meaningful only when the result is true.
bool FindLabels(const UINT8 *Package, UINTN Size, const EFI_GUID *FormSetGuid, EFI_FORM_ID FormId,
                const EFI_IFR_OP_HEADER *StartLabel, const EFI_IFR_OP_HEADER *EndLabel, LabelSpan *Span) {
  bool in_form_set = false;
  bool in_form = false;
  bool started = false;
  for (UINTN offset = sizeof(EFI_HII_PACKAGE_HEADER); offset < Size;) {
    const EFI_IFR_OP_HEADER *op = IfrOpcodeAt(Package, Size, offset);
    if (!op) return false;
    if (!started) {
      if (op->OpCode == EFI_IFR_FORM_SET_OP) {
        if (!IsWholeFormSet(op)) return false;
        const auto *form_set = reinterpret_cast<const EFI_IFR_FORM_SET *>(op);
        in_form_set = !FormSetGuid || CompareMem(&form_set->Guid, FormSetGuid, sizeof(EFI_GUID)) == 0;
        // A new form set clears the form match, so a form of the previous set with the same id
        // cannot carry over.
        in_form = false;
      } else if (op->OpCode == EFI_IFR_FORM_OP || op->OpCode == EFI_IFR_FORM_MAP_OP) {
        // The form id sits right behind the two-byte opcode header in both kinds of form opcode;
        // the length is checked before it is read.
        if (op->Length < sizeof(EFI_IFR_OP_HEADER) + sizeof(EFI_FORM_ID)) return false;
        in_form = ReadLittleEndian16(reinterpret_cast<const UINT8 *>(op) + 2) == FormId;
      } else if (in_form_set && in_form && SameOpcode(op, StartLabel)) {
        started = true;
        Span->AfterStart = offset + op->Length;
        // Without an end label the span is empty, so nothing of the form is dropped.
        if (!EndLabel) {
          Span->End = Span->AfterStart;
          return true;
        }
      }
    } else if (SameOpcode(op, EndLabel)) {
      // End is the offset of the end label itself, which therefore stays in the form and can serve
      // the next update.
      Span->End = offset;
      return true;
    }
    offset += op->Length;
  }
  return false;
}

}  // namespace

EFI_STATUS UpdateFormBetweenLabels(EFI_HII_HANDLE HiiHandle, const EFI_GUID *FormSetGuid, EFI_FORM_ID FormId,
                                   const OpcodeBuffer *StartLabels, const OpcodeBuffer *EndLabels) {
  if (!HiiHandle || !StartLabels || !StartLabels->Buffer) return EFI_INVALID_PARAMETER;
  // The first opcode of each buffer is the label to search for, so a buffer without a whole opcode
  // is rejected before anything is exported.
  const EFI_IFR_OP_HEADER *start_label = IfrOpcodeAt(StartLabels->Buffer, StartLabels->Used, 0);
  const EFI_IFR_OP_HEADER *end_label = nullptr;
  if (!start_label) return EFI_INVALID_PARAMETER;
  if (EndLabels) {
    end_label = IfrOpcodeAt(EndLabels->Buffer, EndLabels->Used, 0);
    if (!end_label) return EFI_INVALID_PARAMETER;
  }
  if (!gHiiDatabase) return EFI_NOT_FOUND;

  UINTN old_size = 0;
  PoolPtr<UINT8> old_list(ExportPackageListBytes(HiiHandle, &old_size));
  if (!old_list) return EFI_OUT_OF_RESOURCES;
  // Large enough for any outcome: packages are copied at most once, and one of them grows by at
  // most the inserted bytes, which are fewer than StartLabels->Used.
  PoolPtr<UINT8> new_list(static_cast<UINT8 *>(AllocatePool(old_size + StartLabels->Used)));
  if (!new_list) return EFI_OUT_OF_RESOURCES;

  // The caller's start label is skipped because the form keeps its own.
  const UINT8 *inserted = StartLabels->Buffer + start_label->Length;
  const UINTN inserted_size = StartLabels->Used - start_label->Length;
  CopyMem(new_list.Get(), old_list.Get(), sizeof(EFI_HII_PACKAGE_LIST_HEADER));
  UINTN written = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
  bool changed = false;
  for (UINTN offset = sizeof(EFI_HII_PACKAGE_LIST_HEADER); offset < old_size;) {
    const EFI_HII_PACKAGE_HEADER *package = PackageAt(old_list.Get(), old_size, offset);
    if (!package) break;
    const UINT8 *bytes = old_list.Get() + offset;
    const UINTN length = package->Length;
    LabelSpan span;
    // Only the first package with the labels is changed; after that, packages are copied as they
    // are.
    if (!changed && package->Type == EFI_HII_PACKAGE_FORMS &&
        FindLabels(bytes, length, FormSetGuid, FormId, start_label, end_label, &span)) {
      // For a package of 200 bytes with AfterStart 60, End 100 and 30 new bytes, this gives 60 +
      // 30 + 100 = 190.
      const UINTN new_length = span.AfterStart + inserted_size + (length - span.End);
      if (new_length > kMaxPackageLength) return EFI_OUT_OF_RESOURCES;
      UINT8 *out = new_list.Get() + written;
      CopyMem(out, bytes, span.AfterStart);
      CopyMem(out + span.AfterStart, inserted, inserted_size);
      CopyMem(out + span.AfterStart + inserted_size, bytes + span.End, length - span.End);
      // The copied header still holds the old length. Only the Length bits are assigned, so the
      // package type beside them is kept.
      reinterpret_cast<EFI_HII_PACKAGE_HEADER *>(out)->Length = static_cast<UINT32>(new_length);
      written += new_length;
      changed = true;
    } else {
      CopyMem(new_list.Get() + written, bytes, length);
      written += length;
    }
    offset += length;
    // The test comes after the copy, so the new list keeps its end package.
    if (package->Type == EFI_HII_PACKAGE_END) break;
  }
  // Returning here leaves the database untouched, as do the earlier failures; it is changed only
  // by the final call.
  if (!changed) return EFI_NOT_FOUND;
  if (written > 0xFFFFFFFF) return EFI_OUT_OF_RESOURCES;
  // The list header was copied with the old total, which must match the new contents before the
  // database reads it.
  reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(new_list.Get())->PackageLength = static_cast<UINT32>(written);
  return gHiiDatabase->UpdatePackageList(gHiiDatabase, HiiHandle,
                                         reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(new_list.Get()));
}
