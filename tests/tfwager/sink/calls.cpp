// Stands in for the query layer's library in the betting client's progress
// tests: cb_SCP_wnd appends each call to the file named by
// TFWAGER_TEST_SINK_LOG, and every load of the library is noted there too.
#include <cstdio>
#include <cstdlib>

namespace {

void note(const char* kind, const char* text, int position, int total) {
    const char* log = std::getenv("TFWAGER_TEST_SINK_LOG");
    if (!log) return;
    if (std::FILE* f = std::fopen(log, "ab")) {
        std::fprintf(f, "%s\t%s\t%d\t%d\n", kind, text ? text : "(null)", position, total);
        std::fclose(f);
    }
}

__attribute__((constructor)) void loaded() { note("load", "", 0, 0); }

}  // namespace

// Answers 1, as after the user's Esc: the betting client goes on regardless.
extern "C" __attribute__((visibility("default"))) int cb_SCP_wnd(const char* text, int position, int total) {
    note("call", text, position, total);
    return 1;
}
