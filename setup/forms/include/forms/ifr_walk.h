// Stepping through the opcodes of a forms package without reading past it.
#pragma once
#include "efi/hii_ifr.h"

// The opcode at Offset of Bytes[0..Size), or NULL when no whole opcode starts there
// (fewer than two bytes left, a Length of 0 or 1, or a Length past the end).
const EFI_IFR_OP_HEADER *IfrOpcodeAt(const UINT8 *Bytes, UINTN Size, UINTN Offset);

// Whether a FORM_SET opcode is long enough for the class GUIDs its flags announce.
BOOLEAN IsWholeFormSet(const EFI_IFR_OP_HEADER *Op);
