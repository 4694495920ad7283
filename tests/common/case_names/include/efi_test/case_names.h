// Names for the cases of a parameterized suite, made from a text of each table row.
//
//   INSTANTIATE_TEST_SUITE_P(Table, PipeTest, ::testing::ValuesIn(kCases), efi_test::NameBy<&PipeCase::line>);
#pragma once
#include <string>

namespace efi_test {

// Letters and digits as they are, anything else '_' (characters above 0x7F too).
template <typename Char>
std::string CaseName(const Char *Text) {
  std::string name;
  for (const Char *p = Text; p != nullptr && *p != 0; ++p) {
    const auto code = static_cast<unsigned>(*p);
    const bool alnum = (code >= '0' && code <= '9') || (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z');
    name += alnum ? static_cast<char>(code) : '_';
  }
  return name;
}
template <typename Char>
std::string CaseName(const std::basic_string<Char> &Text) {
  return CaseName(Text.c_str());
}

// A row's name: its place in the table, then its Field's text (the place keeps names of
// rows with like texts apart).
template <auto Field>
struct NameByField {
  template <typename Info>
  std::string operator()(const Info &Row) const {
    std::string text = CaseName(Row.param.*Field);
    if (text.size() > 48) text.resize(48);
    return std::to_string(Row.index) + "_" + text;
  }
};
template <auto Field>
inline constexpr NameByField<Field> NameBy{};

}  // namespace efi_test
