// Device paths of every node kind with their texts, worked out by hand from the node
// layouts and the text rules: shared by the to-text, from-text, round-trip and peer tests.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "node_bytes.h"

struct CorpusEntry {
  CorpusEntry(std::string name, Bytes path, std::string text, std::string shortcutText = "",
              std::string displayText = "")
      : Name(std::move(name)),
        Path(std::move(path)),
        Text(std::move(text)),
        ShortcutText(shortcutText.empty() ? Text : std::move(shortcutText)),
        DisplayText(displayText.empty() ? ShortcutText : std::move(displayText)) {}

  std::string Name;
  Bytes Path;
  std::string Text;          // DisplayOnly FALSE, AllowShortcuts FALSE
  std::string ShortcutText;  // DisplayOnly FALSE, AllowShortcuts TRUE
  std::string DisplayText;   // DisplayOnly TRUE, AllowShortcuts TRUE
};

const std::vector<CorpusEntry> &DevicePathCorpus();

inline const char *const Guid1 = "3B1C6A2E-7F4D-4E9A-8C21-5D6E7F8091A2";
inline const char *const Guid2 = "FE800000-0000-0000-0123-456789ABCDEF";
inline const char *const Guid3 = "A1B2C3D4-E5F6-4789-ABCD-EF0123456789";
