// Sanitizer defaults of every benchmark, as the tests' main has them, so a
// sanitized build's runs (the smoke runs in CTest among them) report alike
// however they are started.
extern "C" {
const char* __asan_default_options() { return "detect_leaks=1:abort_on_error=0"; }
const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
// Qt, fontconfig and glib keep caches for the life of the process and free
// them in ways LeakSanitizer cannot follow; nothing of ours is suppressed.
const char* __lsan_default_suppressions() {
    return "leak:libQt6\n"
           "leak:libfontconfig\n"
           "leak:libglib-2.0\n"
           "leak:libgobject-2.0\n"
           "leak:libfreetype\n"
           "leak:libdbus-1\n";
}
}
