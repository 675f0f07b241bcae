// Memos: one file per memo in the user's memox folder, and the user's index
// file zqidx.dat.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tfbase/records.h"
#include "tfbase/system.h"
#include "tflogic/coord.h"
#include "tflogic/db.h"
#include "tflogic/userfile.h"
#include "userdata.h"
#include "win/path.h"
#include "win/text.h"

using namespace tflogic_detail;

namespace {

// Keeps each memo as the image of one fixed-size record in a file of the memox folder, lists and
// searches those files, and reads and replaces the user's zqidx.dat. A record holds its kind at
// byte 0, the code from 1, the title from 21 and the body from 149. memo_name turns code and kind
// into the only file names used for a single memo, and read_memo loads a file for both single
// reads and folder scans. Single reads give an empty array for a missing memo and null for a
// failure.
constexpr int memo_size = sizeof(_tagMEMOREC);
// One kind byte, 12 of code, 128 of title and 1024 of body make 1165.
constexpr int old_memo_size = 1165;

int memo_code_len(char kind) {
    switch (kind) {
    case '0': case '1': return 7;
    case '2': case '3': return 5;
    case '4': case '5': return 12;
    default: return 0;
    }
}

// "code.kind", or empty for an unknown kind or a code that is not all
// digits of the kind's length (nothing else may become a file name).
std::string memo_name(const char* code, char kind) {
    int len = memo_code_len(kind);
    if (!len || !is_digit_code(code, len)) return {};
    // Code "1234567" of kind '0' becomes "1234567.0". Characters after the kind's length are left
    // out.
    return std::string(code, static_cast<size_t>(len)) + "." + kind;
}

std::string memo_folder() { return user_file("memox/"); }

// A memo file's bytes as a record; a short file's rest reads as spaces.
bool read_memo(const std::string& path, char* rec, int size, bool& missing) {
    std::string bytes;
    // The same size limits the read, because rec holds just that many bytes.
    ReadResult r = read_user_file(path, bytes, size);
    missing = r == ReadResult::missing;
    if (r != ReadResult::ok) return false;
    std::memset(rec, ' ', static_cast<size_t>(size));
    std::memcpy(rec, bytes.data(), bytes.size());
    return true;
}

// The older form (kind, 12-character code, title, body) as a current one.
void convert_old(const char* old, char* rec) {
    rec[0] = old[0];
    // The code field grew from 12 to 20 characters, so the old code is padded with spaces, and
    // title and body move from byte 13 to 21.
    std::memset(rec + 1, ' ', 20);
    std::memcpy(rec + 1, old + 1, 12);
    std::memcpy(rec + 21, old + 13, 128 + 1024);
}

void* read_memo_array(const std::string& path, bool old) {
    // Large enough for both forms, as the old one is the shorter.
    char raw[memo_size];
    bool missing = false;
    if (!read_memo(path, raw, old ? old_memo_size : memo_size, missing))
        return missing ? alloc_data(memo_size, 0) : nullptr;
    auto* out = static_cast<char*>(alloc_data(memo_size, 1));
    if (!out) return nullptr;
    if (old)
        convert_old(raw, out);
    else
        std::memcpy(out, raw, memo_size);
    return out;
}

// A field's text: up to its first zero byte, trailing spaces dropped.
std::string_view field_text(const char* p, size_t width) {
    std::string_view s(p, width);
    // Without a zero byte find returns npos, and min turns that into the full width.
    s = s.substr(0, std::min(s.find('\0'), s.size()));
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// The regular files of a folder (CP932 paths), in name order.
std::vector<std::string> folder_files(const std::string& folder, bool& listed) {
    std::vector<std::string> out;
    std::error_code ec;
    std::filesystem::directory_iterator it(win::to_fs_path(folder), ec), end;
    // Tells only whether the folder could be opened. An error further on ends the loop with the
    // files found so far.
    listed = !ec;
    for (; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string name = win::from_fs_path(it->path().filename());
        if (!name.empty() && name[0] == '.') continue;  // a copy or seed being made
        out.push_back(folder + name);
    }
    // The directory gives its entries in no fixed order; sorting keeps results, and the hits
    // get_memo keeps at its limit, the same from call to call.
    std::sort(out.begin(), out.end());
    return out;
}

void* memo_heads(const char* folder, bool old) {
    if (!folder) return nullptr;
    std::string f = make_dataname(folder, "");
    bool listed = false;
    std::vector<std::string> files = folder_files(f, listed);
    // Heads are collected first because unreadable files are skipped, so the array's size is known
    // only after the last file.
    std::vector<std::string> heads;
    for (const std::string& path : files) {
        char raw[memo_size], rec[memo_size];
        bool missing = false;
        if (!read_memo(path, raw, old ? old_memo_size : memo_size, missing)) continue;
        if (old)
            convert_old(raw, rec);
        else
            std::memcpy(rec, raw, memo_size);
        heads.emplace_back(rec, memo_head_size);
    }
    auto* out = static_cast<char*>(alloc_data(memo_head_size, static_cast<int>(heads.size())));
    if (!out) return nullptr;
    for (size_t i = 0; i < heads.size(); ++i) std::memcpy(out + i * memo_head_size, heads[i].data(), memo_head_size);
    return out;
}

// set_memo and del_memo both pass through here; write_zqidx does not.
bool may_write() { return !is_locked() && is_1stinstance(); }

}  // namespace

void* get_memo2code(const char* code, char kind) {
    if (is_locked() || prepare_user_subfolder("memox") != 0) return nullptr;
    std::string name = memo_name(code, kind);
    if (name.empty()) return nullptr;
    return read_memo_array(memo_folder() + name, false);
}

int del_memo(const void* memo) {
    if (!memo || !may_write() || prepare_user_subfolder("memox") != 0) return -1;
    // Only the kind byte and the code behind it are used, so the rest of the record need not be
    // filled.
    const char* m = static_cast<const char*>(memo);
    std::string name = memo_name(m + 1, m[0]);
    if (name.empty()) return -1;
    return std::filesystem::remove(win::to_fs_path(memo_folder() + name)) ? 0 : -1;
}

int set_memo(const _tagMEMOREC* memo) {
    if (!memo || !may_write()) return -1;
    // Saving an empty body deletes the memo. If there was none, the result is del_memo's -1.
    if (memo->BODY[0] == '\0') return del_memo(memo);
    if (prepare_user_subfolder("memox") != 0) return -1;
    std::string name = memo_name(memo->CODE, memo->KIND);
    if (name.empty()) return -1;
    // The record is written from KIND for memo_size bytes, so KIND must stay its first member.
    return replace_user_file(memo_folder() + name, std::string_view(&memo->KIND, memo_size)) ? 0 : -1;
}

// Returns -1 when the folder cannot be prepared, otherwise 1 or 0.
int is_memo(const char* code, char kind) {
    if (prepare_user_subfolder("memox") != 0) return -1;
    std::string name = memo_name(code, kind);
    // No memo can have a name that is not a code of its kind.
    return !name.empty() && is_fileexist((memo_folder() + name).c_str()) ? 1 : 0;
}

void* get_memo(const char* text, int flags) {
    if (!text || prepare_user_subfolder("memox") != 0) return nullptr;
    bool listed = false;
    std::vector<std::string> files = folder_files(memo_folder(), listed);
    if (!listed) return nullptr;
    // Room for the most hits allowed is taken at once and cut down to the real number at the end.
    auto* out = static_cast<char*>(alloc_data(memo_head_size, memo_search_max));
    if (!out) return nullptr;
    std::string_view needle(text);
    int hits = 0;
    for (const std::string& path : files) {
        char rec[memo_size];
        bool missing = false;
        if (!read_memo(path, rec, memo_size, missing)) continue;
        // flags adds up the fields to search: 1 the code, 2 the title's first 30 bytes, 4 the
        // body. With 5, a hit in either code or body is enough. An empty text is found in any
        // field chosen.
        bool hit = ((flags & 1) && field_text(rec + 1, 12).find(needle) != std::string_view::npos) ||
                   ((flags & 2) && field_text(rec + 21, 30).find(needle) != std::string_view::npos) ||
                   ((flags & 4) && field_text(rec + 149, 1024).find(needle) != std::string_view::npos);
        if (!hit) continue;
        // Tested before the copy, so a hit beyond the limit ends the search and never writes past
        // the array.
        if (hits == memo_search_max) break;
        std::memcpy(out + hits * memo_head_size, rec, memo_head_size);
        ++hits;
    }
    if (hits == memo_search_max) return out;
    void* shrunk = realloc_data(out, memo_head_size, hits);
    // If shrinking fails the full-size array is still owned here and has to be released.
    if (!shrunk) release_data(out);
    return shrunk;
}

void* get_memo_all(const char* folder) { return memo_heads(folder, false); }
void* get_memo_old_all(const char* folder) { return memo_heads(folder, true); }

void* get_memo2code_new(const char* folder, const char* code, char kind) {
    if (!folder || is_locked()) return nullptr;
    std::string name = memo_name(code, kind);
    if (name.empty()) return nullptr;
    return read_memo_array(make_dataname(folder, name.c_str()), false);
}

// Takes the same file names as get_memo2code_new, but reads the older layout and converts it.
void* get_memo2code_old(const char* folder, const char* code, char kind) {
    if (!folder || is_locked()) return nullptr;
    std::string name = memo_name(code, kind);
    if (name.empty()) return nullptr;
    return read_memo_array(make_dataname(folder, name.c_str()), true);
}

// ---------------------------------------------------------------------------
// The user's index file.

namespace {

// The user's zqidx.dat, seeded from the data folder's when the user has none.
std::string zqidx_path() {
    std::string path = user_file("zqidx.dat");
    if (path.empty()) return {};
    // Seeds once only; a user's own file is never overwritten by the shared one. The path comes
    // back even when nothing was copied, so get_zqidx tests for the file again.
    if (!is_fileexist(path.c_str())) {
        std::string shared = make_dataname(get_data_path(), "zqidx.dat");
        if (is_fileexist(shared.c_str())) copy_file(shared.c_str(), path.c_str());
    }
    return path;
}

}  // namespace

// capacity counts records, not bytes. Success is 0 and does not tell how many records were filled.
int get_zqidx(void* buffer, int capacity) {
    if (!buffer || capacity < 0) return -1;
    std::string path = zqidx_path();
    if (path.empty() || !is_fileexist(path.c_str())) return -1;
    if (get_filename_size(path.c_str()) > static_cast<long>(capacity) * zqidx_record_size) return -1;
    std::string bytes;
    // Asks for one byte more than fits, so a file that grew after the size test shows up as too
    // long instead of being cut.
    if (read_user_file(path, bytes, static_cast<long>(capacity) * zqidx_record_size + 1) != ReadResult::ok ||
        bytes.size() > static_cast<size_t>(capacity) * zqidx_record_size)
        return -1;
    std::memcpy(buffer, bytes.data(), bytes.size());
    return 0;
}

int write_zqidx(const void* records, int n) {
    if (n < 0 || (!records && n > 0)) return -1;
    std::string path = zqidx_path();
    if (path.empty()) return -1;
    // With n of 0 records may be null, and the file is replaced by an empty one.
    std::string_view bytes(static_cast<const char*>(records ? records : ""),
                           static_cast<size_t>(n) * zqidx_record_size);
    return replace_user_file(path, bytes) ? 0 : -1;
}
