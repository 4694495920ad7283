// The transcript: everything the console showed, as plain text in the order it was
// shown. CR, LF and CR LF each end a line; a backspace takes back the last character
// of the line being written; text that scrolls off the grid stays. A cursor move away
// from where the text was going, a clear or a mode change ends the current line, so
// text drawn at positions reads as lines of its own.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace host::console {

class Transcript {
 public:
  // Receives each line (with its "\n") when it ends, and the unfinished line at Close.
  using Sink = std::function<void(std::string_view)>;
  explicit Transcript(Sink sink) : sink_(std::move(sink)) {}

  void Character(char16_t c);
  void CarriageReturn() { pending_cr_ = true; }
  void LineFeed();
  void Backspace();
  void Break();  // ends a non-empty line
  void Close();  // hands the unfinished line to the sink

  // All text so far (UTF-8), the unfinished line included.
  std::string Text() const;
  size_t Size() const;
  // The position just past the first occurrence of text that starts at or after from,
  // or std::string::npos.
  size_t FindEnd(std::string_view text, size_t from) const;

 private:
  void EndLine();
  void ResolveCarriageReturn();

  Sink sink_;
  std::string done_;       // finished lines
  std::u16string line_;    // the line being written
  bool pending_cr_ = false;  // a CR whose meaning the next character decides
  bool closed_ = false;
};

}  // namespace host::console
