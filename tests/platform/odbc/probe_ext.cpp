// A SQLite extension that loads: it adds probe_loaded(), so a test sees
// whether a load_extension() call ran its code.
#include <sqlite3ext.h>

// Of this file only (not SQLITE_EXTENSION_INIT1's global): our own
// extension has a global of that name in the same process.
static const sqlite3_api_routines* sqlite3_api = nullptr;

namespace {

void probe_loaded(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_text(ctx, "loaded", -1, SQLITE_STATIC); }

}  // namespace

extern "C" __attribute__((visibility("default"))) int sqlite3_extension_init(sqlite3* db, char**,
                                                                             const sqlite3_api_routines* api) {
    SQLITE_EXTENSION_INIT2(api);
    return sqlite3_create_function(db, "probe_loaded", 0, SQLITE_UTF8, nullptr, probe_loaded, nullptr, nullptr);
}
