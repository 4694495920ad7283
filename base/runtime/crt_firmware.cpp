// What the compiler expects of a C runtime on the firmware target: the constructor
// table walk, atexit, and the few symbols clang emits references to.
#include "base/runtime.h"
#include "efi/types.h"

typedef void(__cdecl *CrtFunction)();

// The linker sorts .CRT$XC* by suffix: the compiler's .CRT$XCU entries land between these.
__attribute__((section(".CRT$XCA"), used)) static CrtFunction ConstructorsBegin[] = {nullptr};
__attribute__((section(".CRT$XCZ"), used)) static CrtFunction ConstructorsEnd[] = {nullptr};

namespace {
constexpr int MaxExitFunctions = 256;
CrtFunction ExitFunctions[MaxExitFunctions];
int ExitFunctionCount = 0;
bool ConstructorsRan = false;
}  // namespace

void RunGlobalConstructors() {
  if (ConstructorsRan) return;
  ConstructorsRan = true;
  for (CrtFunction *f = ConstructorsBegin + 1; f < ConstructorsEnd; ++f)
    if (*f) (*f)();
}

void RunGlobalDestructors() {
  while (ExitFunctionCount > 0) ExitFunctions[--ExitFunctionCount]();
}

extern "C" {
int atexit(CrtFunction function) {
  if (ExitFunctionCount == MaxExitFunctions) return -1;
  ExitFunctions[ExitFunctionCount++] = function;
  return 0;
}

int _fltused = 0;

// A pure virtual call is a programming error; stop rather than jump to nothing.
void _purecall() {
  for (;;) {
  }
}
}
