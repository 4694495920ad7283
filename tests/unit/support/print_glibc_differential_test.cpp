// The print engine against the C library's snprintf on generated formats, for the
// conversions where the two conventions agree. Where they differ by rule, the rule is
// applied to the C library's output before comparing:
// - hexadecimal digits are upper case for %x as for %X;
// - %X always zero-pads to its width: compared with the C library's "%0X";
// - a string precision larger than the text pads it with blanks in front (the engine's
//   precision is a minimum field for strings as for numbers).
// Left out: blank and sign prefixes on %u and %x (the C library ignores them), "'" or ","
// grouping (locale-dependent there), "0" with strings and %c of NUL (undefined there).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <random>
#include <string>

#include "print_test_helpers.h"

namespace {

struct Generated {
  std::string Flags;
  int Width = -1;      // -1: none
  int Precision = -1;  // -1: none
  char Conversion = 'd';
  bool Long = false;
};

std::string Spec(const Generated &g, bool forLibc) {
  std::string s = "%" + g.Flags;
  if (forLibc && g.Conversion == 'X') s += "0";
  if (g.Width >= 0) s += std::to_string(g.Width);
  if (g.Precision >= 0) s += "." + std::to_string(g.Precision);
  if (g.Long) s += forLibc ? "ll" : "l";
  char conversion = g.Conversion;
  if (forLibc && (conversion == 'a' || conversion == 'S')) conversion = 's';
  s += conversion;
  return s;
}

std::string Upper(std::string s) {
  for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

template <typename T>
std::string Libc(const std::string &format, T value) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format.c_str(), value);
  return buffer;
}

class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool Coin() { return Pick(2) == 1; }

  Generated Next() {
    Generated g;
    const char conversions[] = {'d', 'u', 'x', 'X', 'a', 's', 'c'};
    g.Conversion = conversions[Pick(sizeof conversions)];
    bool integer = g.Conversion == 'd' || g.Conversion == 'u' || g.Conversion == 'x' || g.Conversion == 'X';
    if (Coin()) g.Flags += '-';
    if (integer && Coin()) g.Flags += '0';
    if (g.Conversion == 'd' && Coin()) g.Flags += '+';
    if (g.Conversion == 'd' && Coin()) g.Flags += ' ';
    if (Coin()) g.Width = Pick(24);
    // A width of 0 after the flags would read as a zero flag.
    if (g.Width == 0) g.Width = -1;
    if (g.Conversion != 'c' && Coin()) g.Precision = Pick(22);
    if (integer) g.Long = Coin();
    return g;
  }

  UINT64 Value(bool isLong) {
    switch (Pick(4)) {
      case 0: return static_cast<UINT64>(Pick(10));
      case 1: return static_cast<UINT64>(Pick(100000)) - 50000;
      case 2: return isLong ? rng_() * 0x100000001ULL : rng_();
      default: return isLong ? 0x8000000000000000ULL : 0x80000000ULL;
    }
  }

  std::string Text() {
    std::string s;
    int n = Pick(12);
    for (int i = 0; i < n; ++i) s += static_cast<char>('a' + Pick(26));
    return s;
  }

 private:
  std::mt19937_64 rng_;
};

// What the engine is expected to print, from the C library's output.
std::string Reference(const Generated &g, UINT64 value, const std::string &text) {
  std::string format = Spec(g, true);
  switch (g.Conversion) {
    case 'd':
      return g.Long ? Libc(format, static_cast<long long>(value)) : Libc(format, static_cast<int>(value));
    case 'u':
      return g.Long ? Libc(format, static_cast<unsigned long long>(value))
                    : Libc(format, static_cast<unsigned>(value));
    case 'x':
    case 'X':
      return Upper(g.Long ? Libc(format, static_cast<unsigned long long>(value))
                          : Libc(format, static_cast<unsigned>(value)));
    case 'c':
      return Libc(format, static_cast<int>('a' + value % 26));
    default: {
      std::string shown = text;
      if (g.Precision >= 0 && g.Precision < static_cast<int>(text.size())) shown = text.substr(0, g.Precision);
      if (g.Precision > static_cast<int>(text.size())) shown = std::string(g.Precision - text.size(), ' ') + text;
      Generated plain = g;
      plain.Precision = -1;
      return Libc(Spec(plain, true), shown.c_str());
    }
  }
}

template <typename T>
void Compare(const std::string &format, const std::string &expected, T value) {
  EXPECT_EQ(Format8(format.c_str(), value), expected) << format;
  EXPECT_EQ(Narrow(Format16(format.c_str(), value)), expected) << format;
}

TEST(PrintDifferential, AgreesWithTheCLibrary) {
  Generator gen(20261227);
  for (int i = 0; i < 20000; ++i) {
    Generated g = gen.Next();
    UINT64 value = gen.Value(g.Long);
    std::string text = gen.Text();
    std::string ours = Spec(g, false);
    std::string expected = Reference(g, value, text);
    SCOPED_TRACE(ours);
    switch (g.Conversion) {
      case 'd':
        if (g.Long)
          Compare(ours, expected, static_cast<INT64>(value));
        else
          Compare(ours, expected, static_cast<INT32>(value));
        break;
      case 'u':
      case 'x':
      case 'X':
        if (g.Long)
          Compare(ours, expected, value);
        else
          Compare(ours, expected, static_cast<UINT32>(value));
        break;
      case 'c':
        Compare(ours, expected, static_cast<UINTN>('a' + value % 26));
        break;
      case 'a':
        Compare(ours, expected, text.c_str());
        break;
      default: {
        std::u16string wide = Widen(text);
        Compare(ours, expected, wide.c_str());
        break;
      }
    }
    if (HasFailure()) break;
  }
}

}  // namespace
