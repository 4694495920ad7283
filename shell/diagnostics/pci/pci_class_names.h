// The names of a PCI class code's three levels.
#pragma once
#include "efi/types.h"

struct PciClassNameTexts {
  const CHAR16 *BaseClass;
  const CHAR16 *Subclass;
  const CHAR16 *Interface;
};

// ClassCode: base class in bits 16-23, subclass 8-15, programming interface 0-7. A code
// not found at a level leaves that level and those below it "UNDEFINED".
VOID LookupPciClassNames(UINT32 ClassCode, PciClassNameTexts *Names);
