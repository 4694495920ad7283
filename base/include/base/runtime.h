// Global constructors and destructors of an image. On the firmware target they come
// from the .CRT$XC* table and an atexit list of our own; on the host, the dynamic
// loader runs them, and these calls do nothing.
#pragma once

void RunGlobalConstructors();
void RunGlobalDestructors();
