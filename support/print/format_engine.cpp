// The format engine: one pass over the format, no allocation, every write bounded by
// the caller's buffer.
#include "efi/status.h"
#include "support/print.h"

namespace {

constexpr UINTN FieldSize = 38;
constexpr CHAR8 Digits[] = "0123456789ABCDEF";

constexpr CHAR8 NullString[] = "<null string>";
constexpr CHAR8 NullGuid[] = "<null guid>";
constexpr CHAR8 NullTime[] = "<null time>";

enum ConversionFlag : UINT32 {
  LeftJustify = 1u << 0,
  PrefixSign = 1u << 1,
  PrefixBlank = 1u << 2,
  CommaGroup = 1u << 3,
  LongArgument = 1u << 4,
  PrefixZero = 1u << 5,
  RadixHex = 1u << 6,
  PadToWidth = 1u << 7,
  PrecisionGiven = 1u << 8,
};

// A text to emit: 8-bit or UCS-2, read byte by byte so it may sit at any address.
struct Text {
  const UINT8 *Bytes;
  bool Wide;
  CHAR16 At(UINTN i) const {
    return Wide ? static_cast<CHAR16>(Bytes[2 * i] | (Bytes[2 * i + 1] << 8)) : Bytes[i];
  }
};

Text Narrow(const CHAR8 *s) { return {reinterpret_cast<const UINT8 *>(s), false}; }
Text Wide(const CHAR16 *s) { return {reinterpret_cast<const UINT8 *>(s), true}; }

// Where characters go. Limit is the usable area in characters (the NUL excluded); in
// count-only mode nothing is stored but the same limit applies when a buffer is given.
struct Output {
  UINT8 *Buffer;
  UINTN Limit;
  UINTN CharSize;
  bool Store;
  UINTN Count;

  bool Full() const { return Count >= Limit; }

  void Write(UINTN index, CHAR16 ch) {
    UINT8 *p = Buffer + index * CharSize;
    p[0] = static_cast<UINT8>(ch);
    if (CharSize == 2) p[1] = static_cast<UINT8>(ch >> 8);
  }

  void Put(CHAR16 ch) {
    if (Full()) return;
    if (Store) Write(Count, ch);
    ++Count;
  }

  // Padding can ask for any amount: only what fits is produced, so a huge width costs
  // nothing in count-only mode and stops at the buffer's end otherwise.
  void PutRun(CHAR16 ch, UINTN n) {
    UINTN room = Limit - Count;
    if (n > room) n = room;
    if (Store)
      for (UINTN i = 0; i < n; ++i) Write(Count + i, ch);
    Count += n;
  }
};

struct Conversion {
  UINT32 Flags = 0;
  UINTN Width = 0;
  UINTN Precision = 1;
  CHAR8 Prefix = 0;
  bool ZeroPad = false;

  bool Has(UINT32 f) const { return (Flags & f) != 0; }
  // A number in the format or from "*": the precision once "." has come, else the width.
  void TakeNumber(UINTN v) {
    if (Has(PrecisionGiven)) {
      Precision = v;
    } else {
      Width = v;
      Flags |= PadToWidth;
    }
  }
};

struct Arguments {
  va_list List;
};

UINTN BoundedFormatLength(const VOID *format, bool wide) {
  Text t{static_cast<const UINT8 *>(format), wide};
  UINTN n = 0;
  while (n <= FORMAT_MAX_CHARACTERS && t.At(n) != 0) ++n;
  return n;
}

// Fills the 38-character scratch field: the engine run 8-bit to 8-bit at a fixed size.
void FormatFieldAscii(CHAR8 *field, const CHAR8 *format, ...) {
  va_list args;
  va_start(args, format);
  RunFormatEngine(field, FieldSize, 0, format, args);
  va_end(args);
}

UINT16 ReadU16(const UINT8 *p) { return static_cast<UINT16>(p[0] | (p[1] << 8)); }
UINT32 ReadU32(const UINT8 *p) { return ReadU16(p) | (static_cast<UINT32>(ReadU16(p + 2)) << 16); }

void FormatGuid(CHAR8 *field, const VOID *guid) {
  const UINT8 *g = static_cast<const UINT8 *>(guid);
  FormatFieldAscii(field, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", ReadU32(g), ReadU16(g + 4),
                   ReadU16(g + 6), g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
}

void FormatTime(CHAR8 *field, const VOID *time) {
  const UINT8 *t = static_cast<const UINT8 *>(time);
  // EFI_TIME: Year (u16) at 0, Month, Day, Hour, Minute at 2-5.
  FormatFieldAscii(field, "%02d/%02d/%04d  %02d:%02d", t[2], t[3], ReadU16(t), t[4], t[5]);
}

const CHAR8 *StatusName(EFI_STATUS status, CHAR8 *field) {
  if (EFI_ERROR(status)) {
    EFI_STATUS n = status & ~EFI_ERROR_BIT;
    if (n >= 1 && n <= 33) return StatusNameTable[n + 5];
  } else if (status <= 5) {
    return StatusNameTable[status];
  }
  FormatFieldAscii(field, "%08X", static_cast<UINT32>(status));
  return field;
}

// Emits one conversion's text with its padding. Digits, when given, are stored least
// significant first and Count already includes the prefix and the commas.
void Emit(Output &out, Conversion &c, Text text, const CHAR8 *digits, UINTN digitCount, UINTN count,
          UINTN commaCounter) {
  if (!digits) {
    count = 0;
    while (text.At(count) != 0 && (!c.Has(PrecisionGiven) || count < c.Precision)) ++count;
  }
  if (c.Precision < count) c.Precision = count;
  if (c.Has(PadToWidth) && !c.Has(LeftJustify) && c.Width > c.Precision) out.PutRun(u' ', c.Width - c.Precision);
  if (c.ZeroPad) {
    if (c.Prefix) out.Put(static_cast<CHAR16>(c.Prefix));
    out.PutRun(u'0', c.Precision - count);
  } else {
    out.PutRun(u' ', c.Precision - count);
    if (c.Prefix) out.Put(static_cast<CHAR16>(c.Prefix));
  }
  if (digits) {
    for (UINTN k = digitCount; k-- > 0;) {
      out.Put(static_cast<CHAR16>(digits[k]));
      if (c.Has(CommaGroup) && ++commaCounter == 3 && k > 0) {
        out.Put(u',');
        commaCounter = 0;
      }
    }
  } else {
    for (UINTN k = 0; k < count; ++k) out.Put(text.At(k));
  }
  if (c.Has(PadToWidth) && c.Has(LeftJustify) && c.Width > c.Precision) out.PutRun(u' ', c.Width - c.Precision);
}

void EmitInteger(Output &out, Conversion &c, CHAR16 kind, Arguments &args) {
  UINT64 value;
  if (kind == u'p') {
    c.Flags &= ~(PrefixBlank | PrefixSign | PrefixZero | LongArgument);
    c.Flags |= LongArgument | PrefixZero | RadixHex;
    value = reinterpret_cast<UINTN>(va_arg(args.List, const VOID *));
  } else if (c.Has(LongArgument)) {
    value = va_arg(args.List, UINT64);
  } else if (kind == u'u') {
    value = va_arg(args.List, UINT32);
  } else {
    value = static_cast<UINT64>(static_cast<INT64>(va_arg(args.List, INT32)));
  }
  if (kind == u'X') c.Flags |= PrefixZero;
  if (kind == u'x' || kind == u'X') c.Flags |= RadixHex;
  if (kind == u'u') c.Flags &= ~PrefixSign;

  if (c.Has(PrefixBlank)) c.Prefix = ' ';
  if (c.Has(PrefixSign)) c.Prefix = '+';

  UINT64 radix = 16;
  if (c.Has(RadixHex)) {
    c.Flags &= ~CommaGroup;
    if (!c.Has(LongArgument)) value &= 0xFFFFFFFFu;
  } else {
    radix = 10;
    if (c.Has(CommaGroup)) {
      c.Flags &= ~PrefixZero;
      c.Precision = 1;
    }
    if (kind == u'd' && static_cast<INT64>(value) < 0) {
      c.Prefix = '-';
      value = 0 - value;
    }
  }

  CHAR8 digits[FieldSize];
  UINTN n = 0;
  if (value != 0 || c.Precision != 0) {
    do {
      digits[n++] = Digits[value % radix];
      value /= radix;
    } while (value != 0);
  }
  UINTN commaCounter = n % 3;
  if (commaCounter != 0) commaCounter = 3 - commaCounter;
  UINTN count = n;
  if (c.Has(CommaGroup) && n > 0) count += (n - 1) / 3;
  if (c.Prefix) {
    ++count;
    ++c.Precision;
  }
  c.ZeroPad = true;
  if (c.Has(PrefixZero) && !c.Has(LeftJustify) && c.Has(PadToWidth) && !c.Has(PrecisionGiven))
    c.Precision = c.Width;
  Emit(out, c, Narrow(""), digits, n, count, commaCounter);
}

// Parses the flags, width and precision after "%" and returns the conversion character;
// *i is left on it (on the NUL when the format ends inside the conversion).
CHAR16 ParseConversion(Text format, UINTN *i, Conversion &c, Arguments &args) {
  for (;;) {
    CHAR16 ch = format.At(++*i);
    switch (ch) {
      case u'.': c.Flags |= PrecisionGiven; continue;
      case u'-': c.Flags |= LeftJustify; continue;
      case u'+': c.Flags |= PrefixSign; continue;
      case u' ': c.Flags |= PrefixBlank; continue;
      case u',': c.Flags |= CommaGroup; continue;
      case u'l':
      case u'L': c.Flags |= LongArgument; continue;
      case u'*':
        c.TakeNumber(va_arg(args.List, UINTN));
        continue;
      case 0:
        c.Precision = 0;
        return 0;
      default:
        break;
    }
    if (ch == u'0' && !c.Has(PrecisionGiven)) {
      c.Flags |= PrefixZero;
      continue;
    }
    if (ch >= u'0' && ch <= u'9') {
      UINTN v = 0;
      for (; ch >= u'0' && ch <= u'9'; ch = format.At(++*i)) v = v * 10 + (ch - u'0');
      --*i;
      c.TakeNumber(v);
      continue;
    }
    return ch;
  }
}

// Handles one conversion; *i is on its conversion character and is moved past what it used.
void RunConversion(Output &out, Text format, UINTN *i, Arguments &args) {
  Conversion c;
  CHAR16 kind = ParseConversion(format, i, c, args);
  CHAR8 field[FieldSize];
  CHAR16 single[2] = {kind, 0};
  switch (kind) {
    case u'd':
    case u'u':
    case u'x':
    case u'X':
    case u'p':
      EmitInteger(out, c, kind, args);
      break;
    case u'a':
    case u's':
    case u'S': {
      const VOID *s = va_arg(args.List, const VOID *);
      if (!c.Has(PrecisionGiven)) c.Precision = 0;
      Text t = s ? Text{static_cast<const UINT8 *>(s), kind != u'a'} : Narrow(NullString);
      Emit(out, c, t, nullptr, 0, 0, 0);
      break;
    }
    case u'c':
      single[0] = static_cast<CHAR16>(va_arg(args.List, UINTN) & 0xFFFF);
      Emit(out, c, Wide(single), nullptr, 0, 0, 0);
      break;
    case u'g': {
      const VOID *g = va_arg(args.List, const VOID *);
      if (g) FormatGuid(field, g);
      Emit(out, c, Narrow(g ? field : NullGuid), nullptr, 0, 0, 0);
      break;
    }
    case u't': {
      const VOID *t = va_arg(args.List, const VOID *);
      if (t) FormatTime(field, t);
      Emit(out, c, Narrow(t ? field : NullTime), nullptr, 0, 0, 0);
      break;
    }
    case u'r':
      Emit(out, c, Narrow(StatusName(va_arg(args.List, UINT64), field)), nullptr, 0, 0, 0);
      break;
    case u'\r':
      if (format.At(*i + 1) == u'\n') {
        ++*i;
        Emit(out, c, Wide(u"\r\n"), nullptr, 0, 0, 0);
      } else {
        Emit(out, c, Wide(u"\r"), nullptr, 0, 0, 0);
      }
      break;
    case u'\n':
      if (format.At(*i + 1) == u'\r') ++*i;
      Emit(out, c, Wide(u"\r\n"), nullptr, 0, 0, 0);
      break;
    default:
      Emit(out, c, Wide(single), nullptr, 0, 0, 0);
      break;
  }
  if (kind != 0) ++*i;
}

}  // namespace

UINTN RunFormatEngine(VOID *Buffer, UINTN Size, UINTN Flags, const VOID *Format, va_list Args) {
  bool countOnly = (Flags & FORMAT_COUNT_ONLY) != 0;
  bool wideFormat = (Flags & FORMAT_FORMAT_UCS2) != 0;
  if (Size > 0 && !countOnly && !Buffer) return 0;
  if ((Size > 0 || countOnly) && !Format) return 0;
  if (Size > FORMAT_MAX_CHARACTERS) return 0;
  if (Format && BoundedFormatLength(Format, wideFormat) > FORMAT_MAX_CHARACTERS) return 0;
  if (!countOnly && Size == 0) return 0;

  bool haveBuffer = Buffer && Size > 0;
  Output out{static_cast<UINT8 *>(Buffer), haveBuffer ? Size - 1 : ~static_cast<UINTN>(0),
             (Flags & FORMAT_OUTPUT_UCS2) ? 2u : 1u, !countOnly, 0};
  Text format{static_cast<const UINT8 *>(Format), wideFormat};
  Arguments args;
  va_copy(args.List, Args);

  UINTN i = 0;
  for (CHAR16 ch; (ch = format.At(i)) != 0 && !out.Full();) {
    switch (ch) {
      case u'%':
        RunConversion(out, format, &i, args);
        break;
      case u'\r':
        out.Put(u'\r');
        if (format.At(i + 1) == u'\n') {
          out.Put(u'\n');
          ++i;
        }
        ++i;
        break;
      case u'\n':
        out.Put(u'\r');
        out.Put(u'\n');
        if (format.At(i + 1) == u'\r') ++i;
        ++i;
        break;
      default:
        // A run of plain characters goes out without the per-character dispatch.
        do {
          out.Put(ch);
          ch = format.At(++i);
        } while (ch != 0 && ch != u'%' && ch != u'\r' && ch != u'\n' && !out.Full());
        break;
    }
  }
  va_end(args.List);

  if (!countOnly) out.Write(out.Count, 0);
  return out.Count;
}
