#include "transcript.h"

#include "glyphs.h"

namespace host::console {

void Transcript::EndLine() {
  std::string line = ToUtf8(line_) + "\n";
  line_.clear();
  done_ += line;
  if (sink_) sink_(line);
}

// A CR followed by LF is one line end; a CR followed by text starts a new line, as the
// text overwrote the old one on the screen.
void Transcript::ResolveCarriageReturn() {
  if (!pending_cr_) return;
  pending_cr_ = false;
  if (!line_.empty()) EndLine();
}

void Transcript::Character(char16_t c) {
  ResolveCarriageReturn();
  line_.push_back(c);
}

void Transcript::LineFeed() {
  pending_cr_ = false;
  EndLine();
}

void Transcript::Backspace() {
  ResolveCarriageReturn();
  if (!line_.empty()) line_.pop_back();
}

void Transcript::Break() {
  pending_cr_ = false;
  if (!line_.empty()) EndLine();
}

void Transcript::Close() {
  if (closed_) return;
  closed_ = true;
  if (sink_ && !line_.empty()) sink_(ToUtf8(line_));
}

std::string Transcript::Text() const { return done_ + ToUtf8(line_); }

size_t Transcript::Size() const { return done_.size() + ToUtf8(line_).size(); }

size_t Transcript::FindEnd(std::string_view text, size_t from) const {
  const size_t base = from < done_.size() ? from : done_.size();
  const std::string tail = done_.substr(base) + ToUtf8(line_);
  const size_t start = from - base < tail.size() ? from - base : tail.size();
  const size_t at = tail.find(text, start);
  return at == std::string::npos ? at : base + at + text.size();
}

}  // namespace host::console
