// The font and drawing libraries under the graphics device keep caches for
// the whole process (fontconfig's configuration, cairo's font faces); leak
// detection of the sanitised test build is told to pass over them. Weak, so
// that every test file of a program may include it.
#pragma once

extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libcairo.so\n"
         "leak:libpango\n"
         "leak:libgiza.so\n"
         "leak:libX11.so\n"
         "leak:libfreetype.so\n";
}
