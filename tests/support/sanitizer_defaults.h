// Sanitizer defaults, included by one source of each program (the tests'
// main, the benchmarks'): they live in the program, so they hold however it
// is started (ctest, by hand, under a debugger). Defines the functions the
// sanitizers' runtimes look for; include it in one source only.
#pragma once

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
