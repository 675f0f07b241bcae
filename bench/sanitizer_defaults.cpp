// Sanitizer defaults of every benchmark, as the tests' main has them, so a
// sanitized build's runs (the smoke runs in CTest among them) report alike
// however they are started.
#include "../tests/support/sanitizer_defaults.h"
