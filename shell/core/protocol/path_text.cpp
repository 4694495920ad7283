// Path clean-up and walking up a path.
#include "shell/path_text.h"

#include "base/memory.h"
#include "base/string.h"

namespace {

// Removes Count characters at Position.
VOID RemoveAt(CHAR16 *Position, UINTN Count) {
  CopyMem(Position, Position + Count, (StrLen(Position + Count) + 1) * sizeof(CHAR16));
}

// Replaces every Search by the first Keep characters of it, as long as one is found.
VOID Collapse(CHAR16 *Path, const CHAR16 *Search, UINTN Keep) {
  UINTN length = StrLen(Search);
  while (CHAR16 *found = StrStr(Path, Search)) RemoveAt(found + Keep, length - Keep);
}

// The component that ends just before Position: it starts after the previous '\' or ':'.
CHAR16 *ComponentBefore(CHAR16 *Path, CHAR16 *Position) {
  CHAR16 *component = Position;
  while (component > Path && component[-1] != u'\\' && component[-1] != u':') --component;
  return component;
}

// The first "\.." followed by '\' or the end whose component before it is not itself
// "..", or null.
CHAR16 *FindParentStep(CHAR16 *Path) {
  for (CHAR16 *found = StrStr(Path, u"\\.."); found != nullptr; found = StrStr(found + 1, u"\\..")) {
    if (found[3] != u'\\' && found[3] != u'\0') continue;
    CHAR16 *component = ComponentBefore(Path, found);
    if (found - component == 2 && component[0] == u'.' && component[1] == u'.') continue;
    return found;
  }
  return nullptr;
}

// Removes "\.." at Step together with the component before it, keeping the '\' that
// stood before that component.
VOID ApplyParentStep(CHAR16 *Path, CHAR16 *Step) {
  CHAR16 *rest = Step + 3;
  CHAR16 *component = ComponentBefore(Path, Step);
  if (component == Step) {
    // Nothing above: at the root, after a mapping's ':' or at the start. A step that ends
    // the path keeps its '\', so fs0:\.. stays fs0:\.
    if (*rest == u'\0') {
      RemoveAt(Step + 1, 2);
    } else {
      RemoveAt(Step, 3);
    }
    return;
  }
  if (*rest == u'\\') ++rest;
  RemoveAt(component, static_cast<UINTN>(rest - component));
}

}  // namespace

CHAR16 *NormalizePath(CHAR16 *Path) {
  if (Path == nullptr) return nullptr;
  for (CHAR16 *walker = Path; *walker != u'\0'; ++walker) {
    if (*walker == u'/') *walker = u'\\';
  }
  Collapse(Path, u"\\.\\", 1);
  UINTN length = StrLen(Path);
  if (length > 1 && Path[length - 2] == u'\\' && Path[length - 1] == u'.') Path[length - 1] = u'\0';
  while (CHAR16 *step = FindParentStep(Path)) ApplyParentStep(Path, step);
  Collapse(Path, u"\\\\", 1);
  return Path;
}

BOOLEAN DropLastPathComponent(CHAR16 *Path) {
  if (Path == nullptr) return FALSE;
  CHAR16 *cut = nullptr;
  for (CHAR16 *walker = Path; *walker != u'\0'; ++walker) {
    if (walker[1] == u'\0') break;
    if (*walker == u'\\' || (*walker == u':' && walker[1] != u'\\')) cut = walker + 1;
  }
  if (cut == nullptr) return FALSE;
  *cut = u'\0';
  return TRUE;
}
