// Runs the print engine on one format in every mode and returns what it produced.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "efi/status.h"
#include "node_bytes.h"
#include "support/print.h"

template <typename... A>
std::string Format8(const char *format, A... args) {
  char buffer[4096];
  UINTN n = FormatAsciiBuffer(buffer, sizeof buffer, format, args...);
  std::string out(buffer);
  EXPECT_EQ(n, out.size()) << format;
  return out;
}

template <typename... A>
std::u16string Format16(const char *format, A... args) {
  std::u16string wide = Widen(format);
  CHAR16 buffer[4096];
  UINTN n = FormatTextBuffer(buffer, sizeof buffer, wide.c_str(), args...);
  std::u16string out(buffer);
  EXPECT_EQ(n, out.size()) << format;
  return out;
}

inline UINTN MeasureV(const CHAR16 *format, ...) {
  va_list args;
  va_start(args, format);
  UINTN n = MeasureFormattedText(format, args);
  va_end(args);
  return n;
}

// The text in 8-bit and UCS-2 output, and the count-only result, all agree with Expected.
template <typename... A>
void ExpectFormat(const char *format, const std::string &expected, A... args) {
  EXPECT_EQ(Format8(format, args...), expected) << "8-bit: " << format;
  EXPECT_EQ(Narrow(Format16(format, args...)), expected) << "UCS-2: " << format;
  EXPECT_EQ(MeasureV(Widen(format).c_str(), args...), expected.size()) << "count: " << format;
}
