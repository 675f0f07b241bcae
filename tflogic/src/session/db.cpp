// The data context: the data folder, the database paths, the modules, and
// the small services the library shares.
#include "tflogic/db.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "internal.h"
#include "tfbase/records.h"
#include "tfbase/system.h"
#include "tflogic/code_table.h"
#include "tflogic/coord.h"
#include "tflogic/logo.h"
#include "tflogic/reghistory.h"
#include "tflogic/spdenma.h"
#include "tflogic/ticket.h"
#include "ui/app.h"
#include "win/clock.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/registry.h"
#include "win/text.h"
#include "zq_odbc.h"
#include "zq_userdb.h"

using namespace tflogic_detail;

DbModule db_module_table[db_module_count + 1] = {
    {"dtrnr", init_denmatn, term_denmatn},                                   // runner changes
    {"code", [](const char*) { return init_code_table(); }, [] { term_code_table(); }},  // code table
    {"kbet", init_buy_ticket, term_buy_ticket},                             // bought-ticket book
    {"dtrghist", init_history_data, term_history_data},  // registration history
    {nullptr, nullptr, nullptr},
};

namespace {

std::string data_path, mdb_path, newmdb_path, usermdb_path;
// The folder of the last open, kept after the close: a reopen of it keeps a
// main database chosen for it meanwhile (set_mdb_filename).
std::string last_folder;
int old_mdb = 0;
InitCallback init_callback = nullptr;
std::string windows_user;

constexpr const char* old_names[] = {"zvdb.mdb", "zvdbbase.mdb", "zvdba.mdb", "zvdbb.mdb", "zvdbc.mdb", "zvdbt.mdb"};

// Position after the last separator of a CP932 path (0 when none), never
// taking a trail byte for a backslash.
size_t after_last_separator(std::string_view p) {
    size_t cut = win::last_separator(p);
    return cut == std::string_view::npos ? 0 : cut + 1;
}

bool fold_eq(const char* a, const char* a_end, const char* b, const char* b_end) {
    if (a_end - a != b_end - b) return false;
    // Trail bytes of double-byte characters include 'A'..'Z': never folded.
    if (a_end - a != 1) return std::memcmp(a, b, static_cast<size_t>(a_end - a)) == 0;
    for (; a < a_end; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// Whole-name match of CP932 texts, characters compared whole, ASCII case
// folded only in single-byte characters.
bool match(const char* p, const char* pe, const char* n, const char* ne) {
    while (p < pe) {
        if (*p == '*') {
            ++p;
            if (p == pe) return true;
            for (const char* s = n;; s += win::char_len(s, ne)) {
                if (match(p, pe, s, ne)) return true;
                if (s >= ne) return false;
            }
        }
        if (n >= ne) return false;
        int pl = win::char_len(p, pe), nl = win::char_len(n, ne);
        if (!(*p == '?' && pl == 1) && !fold_eq(p, p + pl, n, n + nl)) return false;
        p += pl;
        n += nl;
    }
    return n == ne;
}

std::string version_text(const unsigned v[4]) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%u,%02u,%u,%04u", v[0], v[1], v[2], v[3]);
    return buf;
}

// The numbers after ".so." in a library's real file name.
std::string soname_version(const std::filesystem::path& p) {
    std::string name = p.filename().string();
    size_t at = name.find(".so.");
    unsigned v[4] = {0, 0, 0, 0};
    if (at != std::string::npos)
        std::sscanf(name.c_str() + at + 4, "%u.%u.%u.%u", &v[0], &v[1], &v[2], &v[3]);
    return version_text(v);
}

// The file a platform library is loaded from (loading it when it is not).
std::filesystem::path library_file(const char* soname) {
    void* h = dlopen(soname, RTLD_LAZY | RTLD_NOLOAD);
    if (!h) h = dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
    if (!h) return {};
    std::filesystem::path found;
    link_map* map = nullptr;
    if (dlinfo(h, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) found = map->l_name;
    dlclose(h);
    std::error_code ec;
    auto real = std::filesystem::canonical(found, ec);
    return ec ? found : real;
}

}  // namespace

namespace tflogic_detail {

std::string full_path(const char* path, bool folder) {
    std::string s = win::from_fs_path(win::to_fs_path(path ? path : "").lexically_normal());
    if (folder) {
        if (s.empty() || s.back() != '/') s += '/';
    } else {
        while (s.size() > 1 && s.back() == '/') s.pop_back();
    }
    return s;
}

}  // namespace tflogic_detail

// ---------------------------------------------------------------------------
// Session.

int init_db_ex(const char* folder, int full) {
    if (!folder) return -1;
    Operation op;
    // A read never outlives the user's action that made it: the next action
    // reads what other programs committed meanwhile, and the log can be
    // checkpointed behind it.
    ui::set_action_done_hook([] { zqb_end_read(); });
    std::string f = full_path(folder, true);
    // Another folder brings its own databases: keeping the first folder's
    // would open one folder's databases beside another folder's files.
    // A reopen of the same folder keeps them (and a main database chosen
    // with set_mdb_filename).
    if (mdb_path.empty() || f != last_folder) {
        mdb_path = full_path((f + "../dbf/zq3db.mdb").c_str(), false);
        old_mdb = 0;
        newmdb_path = full_path((f + "../dbf/khsdb3.mdb").c_str(), false);
        usermdb_path = zqb_user_db_path(full_path((f + "../dbf/").c_str(), true), get_windows_user());
    }
    // Set before the modules start: they read it through get_data_path().
    data_path = f;
    last_folder = f;
    int mask = 0;
    if (full) {
        for (int i = 0; i < db_module_count; ++i) {
            auto init = db_module_table[i].init;
            if (init && init(f.c_str()) < 0) mask |= 1 << i;
        }
    }
    if (mask) {
        char text[64];
        std::snprintf(text, sizeof text, "init_db_ex() failed.[%d]", mask);
        win::message_box(nullptr, text, "init_db_ex()", win::mb_ok | win::mb_iconerror | win::mb_taskmodal);
        return -1;
    }
    return 0;
}

int init_reg_db_ex(const char* folder) { return init_db_ex(folder, 1); }

void term_db_ex() {
    for (int i = 0; i < db_module_count; ++i) {
        if (auto term = db_module_table[i].term) term();
    }
    dprintf("### current allocated memory size = %d byte.\n", get_alloc_memory_size());
    dprintf("### maximum allocated memory size = %d byte.\n", get_max_allocated_memory_size());
}

const char* get_data_path() { return data_path.c_str(); }
const char* get_mdb_path() { return mdb_path.c_str(); }
const char* get_newmdb_path() { return newmdb_path.c_str(); }
const char* get_usermdb_path() { return usermdb_path.c_str(); }

int set_mdb_filename(const char* path) {
    if (!path || !*path) return 0;
    if (!is_fileexist(path)) return -1;
    mdb_path = path;
    std::string_view p(path);
    // The flag tells of the main database now chosen, not of an earlier one.
    old_mdb = p.substr(after_last_separator(p)) == "zvdb.mdb" ? 1 : 0;
    return 0;
}

int is_old_mdb() { return old_mdb; }

int is_exist_zq3db(const char* folder) {
    if (!folder) return 0;
    return is_fileexist((std::string(folder) + "../dbf/zq3db.mdb").c_str()) ? 1 : 0;
}

int get_olddb_filename(const char* folder, char* out) {
    if (!folder || !out) return 0;
    std::string dbf = std::string(folder) + "../dbf/";
    std::vector<std::string> names;
    for_each_file((dbf + "*.mdb").c_str(), [&](const char* path) {
        std::string_view p(path);
        names.emplace_back(p.substr(after_last_separator(p)));
        return 1;
    });
    for (const char* want : old_names) {
        if (std::find(names.begin(), names.end(), want) == names.end()) continue;
        std::string chosen = full_path((dbf + want).c_str(), false);
        std::snprintf(out, 1024, "%s", chosen.c_str());
        if (std::strcmp(want, "zvdb.mdb") == 0) old_mdb = 1;
        return 1;
    }
    return 0;
}

int get_newdb_filename(const char* folder, char* out) {
    if (!out) return 1;
    std::string p = full_path((std::string(folder ? folder : "") + "../dbf/zq3db.mdb").c_str(), false);
    std::snprintf(out, 1024, "%s", p.c_str());
    return 1;
}

InitCallback register_init_callback(InitCallback callback) {
    init_callback = callback;
    return callback;
}

int notify_init_progress(const char* text) { return init_callback ? init_callback(text ? text : "") : 0; }

// ---------------------------------------------------------------------------
// Versions.

int get_file_version(const char* file, char* out) {
    if (!out) return -1;
    constexpr size_t out_size = 64;
    int fd = file ? open(win::to_fs_path(file).c_str(), O_RDONLY | O_CLOEXEC) : -1;
    struct stat st{};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int e = fd < 0 ? errno : EISDIR;
        if (fd >= 0) close(fd);
        std::snprintf(out, out_size, "GetFileVersionInfo error (%d)", e);
        return -1;
    }
    std::string found;
    if (st.st_size > 0) {
        size_t size = static_cast<size_t>(st.st_size);
        void* view = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (view != MAP_FAILED) {
            // The mark is put together here, so this library's own text of
            // it is never taken for a stamp.
            std::string mark = std::string("@(#)turfora") + " file version ";
            auto* begin = static_cast<const char*>(view);
            const char* end = begin + size;
            for (const char* at = begin; !found.size();) {
                auto* hit = static_cast<const char*>(memmem(at, static_cast<size_t>(end - at), mark.data(), mark.size()));
                if (!hit) break;
                const char* v = hit + mark.size();
                const char* stop = v;
                while (stop < end && stop - v < 40 && *stop && ((*stop >= '0' && *stop <= '9') || *stop == '.')) ++stop;
                unsigned n[4];
                std::string text(v, stop);
                char tail = 0;
                if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &n[0], &n[1], &n[2], &n[3], &tail) == 4 &&
                    n[0] < 65536 && n[1] < 65536 && n[2] < 65536 && n[3] < 65536)
                    found = version_text(n);
                at = hit + 1;
            }
            munmap(view, size);
        }
    }
    close(fd);
    if (found.empty()) {
        std::snprintf(out, out_size, "-");
        return -1;
    }
    std::snprintf(out, out_size, "%s", found.c_str());
    return 0;
}

const char* get_use_file_version() {
    static std::string report;
    report.clear();
    static const char* const own[] = {
        "tfdesk",          "tffetch",          "today",           "tfbatch",        "tftheory",
        "libpf_win.so",    "libpf_net.so",     "libpf_odbc.so",   "libpf_lha.so",   "libpf_ui.so",
        "libtfbase.so",    "libtfwire.so",     "libtfwager.so",   "libtfstore.so",  "libtflogic.so",
        "libtfcore.so",    "libtfprefs.so",    "libtfmatrix.so",  "libtfcanvas.so", "libtfsheet.so",
        "libtfbuild.so"};
    for (const char* name : own) {
        char version[64];
        std::string path = win::from_fs_path(win::program_dir() / name);
        get_file_version(path.c_str(), version);
        report += std::string(name) + " [" + version + "]\r\n";
    }
    static const char* const platform[] = {"libQt6Core.so.6", "libstdc++.so.6", "libsqlite3.so.0"};
    for (const char* so : platform) {
        std::filesystem::path p = library_file(so);
        if (p.empty()) report += std::string(so) + " [file not found.]\r\n";
        else report += win::from_fs_path(p) + " [" + soname_version(p) + "]\r\n";
    }
    if (report.size() > 4095) report.resize(win::whole_chars(report, 4095));
    return report.c_str();
}

// ---------------------------------------------------------------------------
// Utilities.

int del_work_files() {
    int n = for_each_file((data_path + "wrk*.*").c_str(), [](const char* path) {
        std::error_code ec;
        auto p = win::to_fs_path(path);
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(p, ec))) std::filesystem::remove(p, ec);
        return 1;
    });
    return n > 0 ? n : -1;
}

int wait_sleep(int ms) {
    Operation op;
    std::uint32_t start = win::tick_count(), now = start;
    timespec real0{};
    clock_gettime(CLOCK_MONOTONIC, &real0);
    const long long want_ns = static_cast<long long>(ms) * 1000000LL;
    for (;;) {
        drain_queue(nullptr);
        timespec real{};
        clock_gettime(CLOCK_MONOTONIC, &real);
        // Whole nanoseconds: a millisecond count rounded up here could end
        // the wait a tick early.
        long long real_ns = (real.tv_sec - real0.tv_sec) * 1000000000LL + (real.tv_nsec - real0.tv_nsec);
        // Read after the clock, so the ticks answered cover the whole wait.
        now = win::tick_count();
        // A test that fixed the ticks still gets its wait back.
        if (ms <= 0 || now - start >= static_cast<std::uint32_t>(ms) || real_ns >= want_ns) break;
        usleep(static_cast<useconds_t>(std::min<long long>(2000000, want_ns - real_ns) / 1000 + 1));
    }
    return static_cast<int>(now);
}

const char* get_windows_user() {
    if (windows_user.empty()) {
        char buf[260] = {};
        get_current_user(buf);
        windows_user.assign(buf, win::whole_chars(buf, 255));
    }
    return windows_user.c_str();
}

bool match_file_name(const char* pattern, const char* name) {
    if (!pattern || !name) return false;
    const char* pe = pattern + std::strlen(pattern);
    const char* ne = name + std::strlen(name);
    if (match(pattern, pe, name, ne)) return true;
    // A name without a dot also matches as if it ended in one ("*.*").
    if (!std::strchr(name, '.')) {
        std::string dotted = std::string(name) + ".";
        return match(pattern, pe, dotted.data(), dotted.data() + dotted.size());
    }
    return false;
}

int for_each_file(const char* pattern, const std::function<int(const char* path)>& fn) {
    if (!pattern || !fn) return 0;
    std::string_view p(pattern);
    size_t cut = after_last_separator(p);
    std::string folder(p.substr(0, cut)), mask(p.substr(cut));
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(win::to_fs_path(folder.empty() ? "." : folder), ec), end;
         !ec && it != end; it.increment(ec)) {
        std::string name = win::from_fs_path(it->path().filename());
        if (match_file_name(mask.c_str(), name.c_str())) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    int calls = 0;
    for (const std::string& name : names) {
        if (!fn((folder + name).c_str())) break;
        ++calls;
    }
    return calls;
}

// ---------------------------------------------------------------------------
// Opens and closes with the other programs.

namespace {

// The opens' first steps: a folder that exists, its normalised form, and
// the other programs that have it open. Nothing is made for a missing one.
bool look_at_folder(const char* folder, std::string& f, std::vector<Peer>& peers) {
    if (!folder || !*folder || !is_direxist(folder)) return false;
    f = full_path(folder, true);
    coord_set_folder(f);
    peers = coord_peers();
    return true;
}

bool registration_among(const std::vector<Peer>& peers) {
    return std::any_of(peers.begin(), peers.end(), [](const Peer& p) { return p.kind == registration; });
}

}  // namespace

std::string start_data_folder() {
    std::string folder = "..\\data\\";
    win::RegKey key;
    std::string path;
    if (key.open("Software\\turfora\\ZQB\\OPTION") == win::reg_ok && key.query_string("PATH", path) == win::reg_ok &&
        !path.empty())
        folder = path;
    return folder;
}

int init_db(const char* folder, int full) {
    Operation op;
    std::string f;
    std::vector<Peer> peers;
    if (!look_at_folder(folder, f, peers) || registration_among(peers)) return -1;
    coord_set_first(peers.empty());
    if (!coord_has_own()) coord_make_own(session);
    return run_under_logo(LogoOccasion::first_open, [&] { return init_db_ex(f.c_str(), full); });
}

int init_reg_db(const char* folder, const char* starter) {
    Operation op;
    std::string f;
    std::vector<Peer> peers;
    if (!look_at_folder(folder, f, peers)) return -1;
    if (registration_among(peers)) return -10;
    if (!coord_run_possible(peers, starter)) return -20;
    if (coord_any_total(peers)) return -30;
    coord_set_first(peers.empty());
    coord_make_own(registration);
    coord_send(peers, WM_DB_RELEASE);
    return run_under_logo(LogoOccasion::first_open, [&] { return init_reg_db_ex(f.c_str()); });
}

namespace {

// After the close no folder is open: what asks for the data folder or the
// databases' paths then (a user file by a relative name) finds none, rather
// than the closed folder's.
void forget_data_folder() {
    data_path.clear();
    mdb_path.clear();
    old_mdb = 0;
    newmdb_path.clear();
    usermdb_path.clear();
}

}  // namespace

void term_db() {
    Operation op;
    if (!coord_released()) term_db_ex();
    forget_data_folder();
    if (is_1stinstance()) {
        for (const Peer& p : coord_peers()) {
            if (p.kind != session) continue;
            coord_send({p}, WM_DB_FIRSTINSTANCE);
            break;
        }
    }
    coord_drop_own();
}

void term_reg_db() {
    Operation op;
    if (!coord_released()) term_db_ex();
    forget_data_folder();
    coord_send(coord_peers(), WM_DB_REOPEN);
    coord_drop_own();
}
