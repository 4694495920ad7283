// Path texts of the shell ("fs0:\efi\boot\x.efi"): clean-up and walking up.
#pragma once
#include "efi/types.h"

// In place: '/' becomes '\', "\.\" becomes "\", a trailing "\." loses its '.', each
// "\.." removes the component before it (never above the root: fs0:\.. is fs0:\, and a
// relative a\..\b is b), and "\\" becomes "\". Returns Path (null for null).
CHAR16 *NormalizePath(CHAR16 *Path);

// Cuts the path after the last '\' that has something after it, or after a ':' not
// followed by '\', whichever is last: fs0:\efi\boot\ gives fs0:\efi\ and fs0:efi gives
// fs0:. FALSE (the path unchanged) when there is no such point, as for fs0:\.
BOOLEAN DropLastPathComponent(CHAR16 *Path);
