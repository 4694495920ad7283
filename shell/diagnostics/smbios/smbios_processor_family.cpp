// Processor family names, by the family byte and by the 16-bit family 2 field.
#include "smbios_fields.h"

namespace {

// Turns a processor's family number into one line of text: a caption, then a name. The one-byte
// field and the 16-bit field each have their own lookup with their own rows, and neither falls
// back on the other's. Both print the caption first and then a single ending, which is the bare
// number, a message or a row's text. Row texts carry their own newline, so they go out as they
// stand; passing these rows to LookupValueName, which appends a newline itself, would leave a
// blank line. No key occurs twice, so the order of the rows does not affect the result.
const SmbiosValueName FamilyRows[] = {
    {0x03, u"8086\n"},
    {0x04, u"80286\n"},
    {0x05, u"Intel386 processor\n"},
    {0x06, u"Intel486 processor\n"},
    {0x07, u"8087\n"},
    {0x08, u"80287\n"},
    {0x09, u"80387\n"},
    {0x0A, u"80487\n"},
    {0x0B, u"Pentium processor Family\n"},
    {0x0C, u"Pentium Pro processor\n"},
    {0x0D, u"Pentium II processor\n"},
    {0x0E, u"Pentium processor with MMX technology\n"},
    {0x0F, u"Celeron processor\n"},
    {0x10, u"Pentium II Xeon processor\n"},
    {0x11, u"Pentium III processor\n"},
    {0x12, u"M1 Family\n"},
    {0x13, u"M2 Family\n"},
    {0x14, u"Intel Celeron M processor\n"},
    {0x15, u"Intel Pentium 4 HT processor\n"},
    {0x18, u"AMD Duron\n"},
    {0x19, u"K5 Family\n"},
    {0x1A, u"K6 Family\n"},
    {0x1B, u"K6-2\n"},
    {0x1C, u"K6-3\n"},
    {0x1D, u"AMD Althon Processor Family\n"},
    {0x1E, u"AMD 29000 Family\n"},
    {0x1F, u"K6-2+\n"},
    {0x20, u"Power PC Family\n"},
    {0x21, u"Power PC 601\n"},
    {0x22, u"Power PC 603\n"},
    {0x23, u"Power PC 603+\n"},
    {0x24, u"Power PC 604\n"},
    {0x25, u"Power PC 620\n"},
    {0x26, u"Power PC x704\n"},
    {0x27, u"Power PC 750\n"},
    {0x28, u"Intel(R) Core(TM) Duo processor\n"},
    {0x29, u"Intel(R) Core(TM) Duo mobile processor\n"},
    {0x2A, u"Intel(R) Core(TM) Solo mobile processor\n"},
    {0x2B, u"Intel(R) Atom(TM) processor\n"},
    {0x2C, u"Intel(R) Core(TM) M processor\n"},
    {0x2D, u"Intel(R) Core(TM) m3 processor\n"},
    {0x2E, u"Intel(R) Core(TM) m5 processor\n"},
    {0x2F, u"Intel(R) Core(TM) m7 processor\n"},
    {0x30, u"Alpha Family\n"},
    {0x31, u"Alpha 21064\n"},
    {0x32, u"Alpha 21066\n"},
    {0x33, u"Alpha 21164\n"},
    {0x34, u"Alpha 21164PC\n"},
    {0x35, u"Alpha 21164a\n"},
    {0x36, u"Alpha 21264\n"},
    {0x37, u"Alpha 21364\n"},
    {0x38, u"AMD Turion II Ultra Dual-Core Mobile M Processor Family\n"},
    {0x39, u"AMD Turion II Dual-Core Mobile M Processor Family\n"},
    {0x3A, u"AMD Athlon II Dual-Core M Processor Family\n"},
    {0x3B, u"AMD Opteron 6100 Series Processor\n"},
    {0x3C, u"AMD Opteron 4100 Series Processor\n"},
    {0x3D, u"AMD Opteron 6200 Series Processor\n"},
    {0x3E, u"AMD Opteron 4200 Series Processor\n"},
    {0x3F, u"AMD FX Series Processor\n"},
    {0x40, u"MIPS Family\n"},
    {0x41, u"MIPS R4000\n"},
    {0x42, u"MIPS R4200\n"},
    {0x43, u"MIPS R4400\n"},
    {0x44, u"MIPS R4600\n"},
    {0x45, u"MIPS R10000\n"},
    {0x46, u"AMD C-Series Processor\n"},
    {0x47, u"AMD E-Series Processor\n"},
    {0x48, u"AMD A-Series Processor\n"},
    {0x49, u"AMD G-Series Processor\n"},
    {0x4A, u"AMD Z-Series Processor\n"},
    {0x4B, u"AMD R-Series Processor\n"},
    {0x4C, u"AMD Opteron 4300 Series Processor\n"},
    {0x4D, u"AMD Opteron 6300 Series Processor\n"},
    {0x4E, u"AMD Opteron 3300 Series Processor\n"},
    {0x4F, u"AMD FirePro Series Processor\n"},
    {0x50, u"SPARC Family\n"},
    {0x51, u"SuperSparc\n"},
    {0x52, u"microSparc II\n"},
    {0x53, u"microSparc IIep\n"},
    {0x54, u"UltraSparc\n"},
    {0x55, u"UltraSparc II\n"},
    {0x56, u"UltraSparcIIi\n"},
    {0x57, u"UltraSparcIII\n"},
    {0x58, u"UltraSparcIIIi\n"},
    {0x60, u"68040 Family\n"},
    {0x61, u"68xx\n"},
    {0x62, u"68000\n"},
    {0x63, u"68010\n"},
    {0x64, u"68020\n"},
    {0x65, u"68030\n"},
    {0x66, u"AMD Athlon(TM) X4 Quad-Core Processor Family\n"},
    {0x67, u"AMD Opteron(TM) X1000 Series Processor\n"},
    {0x68, u"AMD Opteron(TM) X2000 Series APU\n"},
    {0x69, u"AMD Opteron(TM) A-Series Processor\n"},
    {0x6A, u"AMD Opteron(TM) X3000 Series APU\n"},
    {0x6B, u"AMD Zen Processor Family\n"},
    {0x70, u"Hobbit Family\n"},
    {0x78, u"Crusoe TM5000 Family\n"},
    {0x79, u"Crusoe TM3000 Family\n"},
    {0x7A, u"Efficeon TM8000 Family\n"},
    {0x80, u"Weitek\n"},
    {0x82, u"Itanium processor\n"},
    {0x83, u"AMD Athlon64\n"},
    {0x84, u"AMD Opteron\n"},
    {0x85, u"AMD Sempron\n"},
    {0x86, u"AMD Turion64 Mobile\n"},
    {0x87, u"Dual-Core AMD Opteron\n"},
    {0x88, u"AMD Athlon 64X2 DualCore\n"},
    {0x89, u"AMD Turion 64X2 Mobile\n"},
    {0x8A, u"Quad-Core AMD Opteron\n"},
    {0x8B, u"Third-Generation AMD Opteron\n"},
    {0x8C, u"AMD Phenom FX Quad-Core\n"},
    {0x8D, u"AMD Phenom X4 Quad-Core\n"},
    {0x8E, u"AMD Phenom X2 Dual-Core\n"},
    {0x8F, u"AMD Athlon X2 Dual-Core\n"},
    {0x90, u"PA-RISC Family\n"},
    {0x91, u"PA-RISC 8500\n"},
    {0x92, u"PA-RISC 8000\n"},
    {0x93, u"PA-RISC 7300LC\n"},
    {0x94, u"PA-RISC 7200\n"},
    {0x95, u"PA-RISC 7100LC\n"},
    {0x96, u"PA-RISC 7100\n"},
    {0xA0, u"V30 Family\n"},
    {0xA1, u"Quad-Core Intel(R) Xeon(R) processor 3200 Series\n"},
    {0xA2, u"Dual-Core Intel(R) Xeon(R) processor 3000 Series\n"},
    {0xA3, u"Quad-Core Intel(R) Xeon(R) processor 5300 Series\n"},
    {0xA4, u"Dual-Core Intel(R) Xeon(R) processor 5100 Series\n"},
    {0xA5, u"Dual-Core Intel(R) Xeon(R) processor 5000 Series\n"},
    {0xA6, u"Dual-Core Intel(R) Xeon(R) processor LV\n"},
    {0xA7, u"Dual-Core Intel(R) Xeon(R) processor ULV\n"},
    {0xA8, u"Dual-Core Intel(R) Xeon(R) processor 7100 Series\n"},
    {0xA9, u"Quad-Core Intel(R) Xeon(R) processor 5400 Series\n"},
    {0xAA, u"Quad-Core Intel(R) Xeon(R) processor\n"},
    {0xAB, u"Dual-Core Intel(R) Xeon(R) processor 5200 Series\n"},
    {0xAC, u"Dual-Core Intel(R) Xeon(R) processor 7200 Series\n"},
    {0xAD, u"Quad-Core Intel(R) Xeon(R) processor 7300 Series\n"},
    {0xAE, u"Quad-Core Intel(R) Xeon(R) processor 7400 Series\n"},
    {0xAF, u"Multi-Core Intel(R) Xeon(R) processor 7400 Series\n"},
    {0xB0, u"Pentium III Xeon processor\n"},
    {0xB1, u"Pentium III Processor with Intel SpeedStep Technology\n"},
    {0xB2, u"Pentium 4 processor\n"},
    {0xB3, u"Intel Xeon processor\n"},
    {0xB4, u"AS400 Family\n"},
    {0xB5, u"Intel Xeon processor MP\n"},
    {0xB6, u"AMD Athlon XP Family\n"},
    {0xB7, u"AMD Athlon MP Family\n"},
    {0xB8, u"Intel Itanium 2 processor\n"},
    {0xB9, u"Intel Pentium M processor\n"},
    {0xBA, u"Intel Celeron D processor\n"},
    {0xBB, u"Intel Pentium D processor\n"},
    {0xBC, u"Intel Pentium Processor Extreme Edition\n"},
    {0xBD, u"Intel(R) Core(TM) Solo Processor\n"},
    {0xBF, u"Intel(R) Core(TM)2 Duo Processor\n"},
    {0xC0, u"Intel(R) Core(TM)2 Solo processor\n"},
    {0xC1, u"Intel(R) Core(TM)2 Extreme processor\n"},
    {0xC2, u"Intel(R) Core(TM)2 Quad processor\n"},
    {0xC3, u"Intel(R) Core(TM)2 Extreme mobile processor\n"},
    {0xC4, u"Intel(R) Core(TM)2 Duo mobile processor\n"},
    {0xC5, u"Intel(R) Core(TM)2 Solo mobile processor\n"},
    {0xC6, u"Intel(R) Core(TM) i7 processor\n"},
    {0xC7, u"Dual-Core Intel(R) Celeron(R) processor\n"},
    {0xC8, u"IBM390 Family\n"},
    {0xC9, u"G4\n"},
    {0xCA, u"G5\n"},
    {0xCB, u"G6\n"},
    {0xCC, u"zArchitecture\n"},
    {0xCD, u"Intel(R) Core(TM) i5 processor\n"},
    {0xCE, u"Intel(R) Core(TM) i3 processor\n"},
    {0xCF, u"Intel(R) Core(TM) i9 processor\n"},
    {0xD2, u"ViaC7M\n"},
    {0xD3, u"ViaC7D\n"},
    {0xD4, u"ViaC7\n"},
    {0xD5, u"Eden\n"},
    {0xD6, u"Multi-Core Intel(R) Xeon(R) processor\n"},
    {0xD7, u"Dual-Core Intel(R) Xeon(R) processor 3xxx Series\n"},
    {0xD8, u"Quad-Core Intel(R) Xeon(R) processor 3xxx Series\n"},
    {0xD9, u"VIA Nano(TM) Processor Family\n"},
    {0xDA, u"Dual-Core Intel(R) Xeon(R) processor 5xxx Series\n"},
    {0xDB, u"Quad-Core Intel(R) Xeon(R) processor 5xxx Series\n"},
    {0xDD, u"Dual-Core Intel(R) Xeon(R) processor 7xxx Series\n"},
    {0xDE, u"Quad-Core Intel(R) Xeon(R) processor 7xxx Series\n"},
    {0xDF, u"Multi-Core Intel(R) Xeon(R) processor 7xxx Series\n"},
    {0xE0, u"Multi-Core Intel(R) Xeon(R) processor 3400 Series\n"},
    {0xE4, u"AMD Opteron(TM) 3000 Series Processor\n"},
    {0xE5, u"AMD Sempron(TM) II Processor Family\n"},
    {0xE6, u"Embedded AMD Opteron(TM) Quad-Core Processor Family\n"},
    {0xE7, u"AMD Phenom(TM) Triple-Core Processor Family\n"},
    {0xE8, u"AMD Turion(TM) Ultra Dual-Core Mobile Processor Family\n"},
    {0xE9, u"AMD Turion(TM) Dual-Core Mobile Processor Family\n"},
    {0xEA, u"AMD Athlon(TM) Dual-Core Processor Family\n"},
    {0xEB, u"AMD Sempron(TM) SI Processor Family\n"},
    {0xEC, u"AMD Phenom(TM) II Processor Family\n"},
    {0xED, u"AMD Althon(TM) II Processor Family\n"},
    {0xEE, u"Six-Core AMD Opteron(TM) Processor Family\n"},
    {0xEF, u"AMD Sempron(TM) M Processor Family\n"},
    {0xFA, u"i860\n"},
    {0xFB, u"i960\n"},
};

}  // namespace

// The tests run in a fixed order and each one that applies returns, so the caption gets exactly
// one ending. With words on, 0xC6 passes the tests for 0x01 and 0x02, matches its row and
// completes the caption with "Intel(R) Core(TM) i7 processor"; with words off the same byte ends
// the line as "0xc6".
void PrintProcessorFamily(const SmbiosFields &Fields, UINT8 Family) {
  // The caption has no line end of its own. Every path below must therefore print something that
  // ends the line, or the next field would continue on it.
  SmbiosPrint(SmbiosToken::ProcessorFamily);
  // This comes before any lookup, so with words off even 0x01, 0x02 and numbers without a row are
  // shown as plain hexadecimal, and the undefined message cannot appear.
  if (!Fields.Words()) {
    SmbiosText(u"0x%x\n", static_cast<UINT32>(Family));
    return;
  }
  // 0x01 and 0x02 have messages instead of rows. FamilyRows starts at 0x03, so without these two
  // tests both values would run through the whole scan and be reported as undefined.
  if (Family == 0x01) {
    SmbiosPrint(SmbiosToken::FamilyOther);
    return;
  }
  if (Family == 0x02) {
    SmbiosPrint(SmbiosToken::FamilyUnknown);
    return;
  }
  // A plain scan from the top: 0x03 stops at the first row and 0xFB at the last. A number in one
  // of the gaps, such as 0x16 or 0x59, passes every row and reaches the message after the loop.
  for (const SmbiosValueName &row : FamilyRows) {
    // Keys are compared whole, so the range reading of a key (low byte..high byte) that
    // SmbiosValueName allows does not work here. Family is one byte wide, which means a row with a
    // key above 0xFF could never match; such numbers belong in the table of PrintProcessorFamily2.
    if (row.Key == Family) {
      // The text is an argument of "%s" and not the format itself, so a percent sign in a name
      // would be printed literally. No newline follows the "%s" because the row brings it.
      SmbiosText(u"%s", row.Text);
      return;
    }
  }
  SmbiosPrint(SmbiosToken::FamilyUndefined);
}

// Works like PrintProcessorFamily, but on the 16-bit field and with no special case for 1 and 2.
// For example 0x0101 is 257 and prints "ARMv8", while 0x0102 is 258, has no row and prints the
// undefined message.
void PrintProcessorFamily2(const SmbiosFields &Fields, UINT16 Family) {
  // The keys are written in decimal, whereas the number shown with words off is hexadecimal: 280
  // in this table appears as 0x118. Being static, the rows are not rebuilt on the stack at each
  // call.
  static const struct {
    UINT16 Family;
    const CHAR16 *Text;
  } Families[] = {
      {256, u"ARMv7\n"},   {257, u"ARMv8\n"},   {260, u"SH-3\n"},    {261, u"SH-4\n"},
      {280, u"ARM\n"},     {281, u"StrongARM\n"}, {300, u"6x86\n"},  {301, u"MediaGX\n"},
      {302, u"MII\n"},     {320, u"WinChip\n"}, {350, u"DSP\n"},     {500, u"Video Processor\n"},
  };
  SmbiosPrint(SmbiosToken::ProcessorFamily);
  // As in the one-byte version, the raw number wins over any name, so a value with a row and one
  // without look alike in this mode.
  if (!Fields.Words()) {
    SmbiosText(u"0x%x\n", static_cast<UINT32>(Family));
    return;
  }
  // The smallest key is 256, so a value that fits in one byte matches nothing here. FamilyRows is
  // not consulted for it: 0x00C6 ends in the undefined message, although the byte 0xC6 has a name
  // above.
  for (const auto &row : Families) {
    if (row.Family == Family) {
      SmbiosText(u"%s", row.Text);
      return;
    }
  }
  // Reached only with words on and no matching row. It also supplies the line end that the caption
  // still needs.
  SmbiosPrint(SmbiosToken::FamilyUndefined);
}
