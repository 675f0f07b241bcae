// The query layer's library without its progress sink: loading is noted in
// the file named by TFWAGER_TEST_SINK_LOG, and a sink under another name
// notes any call, which must never come.
#include <cstdio>
#include <cstdlib>

namespace {

void note(const char* line) {
    const char* log = std::getenv("TFWAGER_TEST_SINK_LOG");
    if (!log) return;
    if (std::FILE* f = std::fopen(log, "ab")) {
        std::fprintf(f, "%s\n", line);
        std::fclose(f);
    }
}

__attribute__((constructor)) void loaded() { note("load"); }

}  // namespace

extern "C" __attribute__((visibility("default"))) int cb_SCP_wnd_v2(const char*, int, int) {
    note("call");
    return 0;
}
