// Device path from text: the walker that splits the text into nodes and instances.
#include "base/guards.h"
#include "base/pool.h"
#include "base/string.h"
#include "from_text.h"
#include "support/device_path.h"
#include "support/device_path_text.h"

namespace device_path {

namespace {

bool IsSeparator(CHAR16 c) { return c == u'/' || c == u'(' || c == u')' || c == u','; }

bool StartsWithKeyword(const CHAR16 *text, const CHAR16 *keyword, UINTN *length) {
  UINTN n = 0;
  for (; keyword[n] != 0; ++n)
    if (text[n] != keyword[n]) return false;
  *length = n;
  return text[n] == u'(';
}

// The node of one node text: the first keyword row whose parameter text is closed by a
// ")", else a file-path node of the whole text.
EFI_STATUS BuildNode(CHAR16 *text, EFI_DEVICE_PATH_PROTOCOL **node) {
  for (const TextToNodeRow *row = TextToNodeTable; row->Keyword; ++row) {
    UINTN length;
    if (!StartsWithKeyword(text, row->Keyword, &length)) continue;
    CHAR16 *parameters = text + length + 1;
    CHAR16 *close = StrChr(parameters, u')');
    if (!close) continue;
    *close = 0;
    return row->Builder(parameters, node);
  }
  return BuildFilePath(text, node);
}

// Appends Node to *Path, replacing it. A failure (no memory, or a node that would leave
// the path malformed, such as an end node of the wrong length) ends the conversion.
bool AppendOwnedNode(EFI_DEVICE_PATH_PROTOCOL **path, const EFI_DEVICE_PATH_PROTOCOL *node) {
  EFI_DEVICE_PATH_PROTOCOL *longer = AppendDeviceNode(*path, node);
  if (!longer) return false;
  FreePool(*path);
  *path = longer;
  return true;
}

}  // namespace

}  // namespace device_path

EFI_DEVICE_PATH_PROTOCOL *ConvertTextToDevicePath(const CHAR16 *Text) {
  using namespace device_path;
  if (!Text) return nullptr;
  PoolPtr<CHAR16> copy(StrDuplicate(Text));
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> path(AppendDevicePath(nullptr, nullptr));
  if (!copy || !path) return nullptr;

  constexpr EFI_DEVICE_PATH_PROTOCOL EndInstance = {END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE,
                                                    {END_DEVICE_PATH_LENGTH, 0}};
  CHAR16 *p = copy.Get();
  for (;;) {
    while (IsSeparator(*p)) ++p;
    if (*p == 0) break;

    CHAR16 *end = p;
    INTN depth = 0;
    for (; *end != 0 && !(depth == 0 && (*end == u',' || *end == u'/')); ++end) {
      if (*end == u'(') ++depth;
      if (*end == u')') --depth;
    }
    // Unbalanced parentheses: keep what was converted before this node.
    if (*end == 0 && depth != 0) break;
    bool instanceEnd = *end == u',';
    bool textEnd = *end == 0;
    *end = 0;

    EFI_DEVICE_PATH_PROTOCOL *built = nullptr;
    if (BuildNode(p, &built) != EFI_SUCCESS) return nullptr;
    PoolPtr<EFI_DEVICE_PATH_PROTOCOL> node(built);
    EFI_DEVICE_PATH_PROTOCOL *current = path.Release();
    bool appended = (!node || AppendOwnedNode(&current, node.Get())) &&
                    (!instanceEnd || AppendOwnedNode(&current, &EndInstance));
    path.Reset(current);
    if (!appended) return nullptr;
    p = textEnd ? end : end + 1;
  }
  return path.Release();
}
