/*
 * Checks that an opcode lies wholly inside its buffer before callers use it, so walks that add
 * Length always move forward.
 */
#include "forms/ifr_walk.h"

const EFI_IFR_OP_HEADER *IfrOpcodeAt(const UINT8 *Bytes, UINTN Size, UINTN Offset) {
  // Offset is compared with Size first, because the subtraction would otherwise wrap.
  if (!Bytes || Offset >= Size || Size - Offset < sizeof(EFI_IFR_OP_HEADER)) return nullptr;
  const auto *op = reinterpret_cast<const EFI_IFR_OP_HEADER *>(Bytes + Offset);
  if (op->Length < sizeof(EFI_IFR_OP_HEADER) || op->Length > Size - Offset) return nullptr;
  return op;
}

BOOLEAN IsWholeFormSet(const EFI_IFR_OP_HEADER *Op) {
  // Flags may be read only once the fixed part is known to fit.
  if (Op->Length < sizeof(EFI_IFR_FORM_SET)) return FALSE;
  const auto *form_set = reinterpret_cast<const EFI_IFR_FORM_SET *>(Op);
  return Op->Length >= sizeof(EFI_IFR_FORM_SET) + sizeof(EFI_GUID) * (form_set->Flags & 3);
}
