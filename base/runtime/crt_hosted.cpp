// On the host, the dynamic loader runs an image's constructors inside dlopen and its
// destructors when the image is unloaded.
#include "base/runtime.h"

void RunGlobalConstructors() {}
void RunGlobalDestructors() {}
