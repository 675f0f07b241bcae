// The cache folder: the pages, odds, weight and refund files read from the
// service, shared with the query layer and the programs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "internal.h"
#include "tfbase.h"
#include "win/clock.h"
#include "win/descriptor.h"
#include "win/file.h"
#include "win/path.h"
#include "win/save_file.h"

namespace {

std::string g_folder;  // CP932, Windows style; empty until a program sets it

std::string name_detail(const std::string& path) {
    auto p = path.find_last_of('\\');
    return p == std::string::npos ? path : path.substr(p);
}

int local_jd(std::time_t t) {
    auto lt = win::local_time(t);
    return ut2jd(lt.year * 10000 + lt.month * 100 + lt.day);
}

}  // namespace

int TFWAGER_SetDataSavePath(const char* folder) {
    std::string before = g_folder;
    int r = 0;
    if (folder) {
        g_folder.assign(folder, strnlen(folder, 1023));
        r = static_cast<int>(g_folder.size()) + 1;
    } else {
        auto dir = win::to_fs_path("..\\patdata").lexically_normal();
        std::string s = win::from_fs_path(dir);
        while (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
        g_folder = s.substr(0, 1023);
    }
    // The refunds read from the old folder are not the new folder's.
    if (g_folder != before) tfwager::forget_refund_table();
    return r;
}

char* TFWAGER_GetDataSavePath(char* folder) {
    if (folder) std::snprintf(folder, 1024, "%s", g_folder.c_str());
    return folder;
}

int TFWAGER_ClearCache(int days) {
    if (g_folder.empty()) return -1;
    const win::UniqueFd dir = win::open_folder(win::to_fs_path(g_folder));
    if (!dir) return -1;
    const int today = ut2jd(tfwager::today());
    win::for_each_entry(dir.get(), [&](const char* name, unsigned char) {
        struct stat st;
        // Relative to the open folder and without following links: only the
        // folder's own regular files are ever removed.
        if (fstatat(dir.get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return true;
        // -1 is "every file": a file dated in the future goes too.
        if (days < 0 || today - local_jd(st.st_mtime) > days) unlinkat(dir.get(), name, 0);
        return true;
    });
    return 1;
}

namespace tfwager {

bool cache_folder_set() { return !g_folder.empty(); }
std::string cache_path(const std::string& name) { return g_folder + "\\" + name; }

char* read_cache_file(const std::string& path, long* size) {
    if (g_folder.empty()) {
        WAGER_ERROR(WAGER_READFILE, "%s", name_detail(path).c_str());
        return nullptr;
    }
    // No cache file comes near the bound; a larger one is not ours. Never
    // through a link, never waiting on a FIFO or a device in its place.
    win::ReadRules rules;
    rules.max_bytes = static_cast<std::size_t>(kMaxCacheFile);
    std::string bytes;
    if (!win::read_guarded(win::to_fs_path(path), bytes, rules)) {
        WAGER_ERROR(WAGER_READFILE, "%s", name_detail(path).c_str());
        return nullptr;
    }
    // One byte more than the file, so that a text is always terminated.
    auto* buf = static_cast<char*>(alloc_data_m(static_cast<int>(bytes.size()) + 1));
    if (!buf) {
        WAGER_ERROR(WAGER_NOMEMORY);
        return nullptr;
    }
    std::memcpy(buf, bytes.data(), bytes.size());
    buf[bytes.size()] = '\0';
    if (size) *size = static_cast<long>(bytes.size());
    return buf;
}

int write_cache_file(const std::string& name, const void* data, std::size_t size, bool make_folder) {
    std::string path = cache_path(name);
    int fail = make_folder ? WAGER_MAKEDIR : WAGER_WRITEFILE;
    if (g_folder.empty()) {
        WAGER_ERROR(fail, "%s", name_detail(path).c_str());
        return 0;
    }
    if (make_folder && !is_direxist(g_folder.c_str()) && make_directory(g_folder.c_str()) != 0) {
        WAGER_ERROR(WAGER_MAKEDIR, "%s", g_folder.c_str());
        return 0;
    }
    if (!write_private_file(win::to_fs_path(path).string(), data, size)) {
        WAGER_ERROR(WAGER_WRITEFILE, "%s", name_detail(path).c_str());
        return 0;
    }
    return 1;
}

bool write_private_file(const std::string& fs_path, const void* data, std::size_t size) {
    // Saved through the save-file object: a reader in another program sees
    // the old file or the new one, never half of one, and a power cut never
    // leaves a cut file under the name (an odds file of zeros taken for
    // fresh). The user's alone (0600), whatever it was.
    win::SaveOptions o;
    o.mode = 0600;
    o.keep_mode = false;
    std::error_code ec;
    return win::save_file(fs_path, std::string_view(static_cast<const char*>(data), size), ec, o);
}

bool race_key_ok(const char* key) {
    if (!key) return false;
    for (int i = 0; i < 18; ++i)
        if (key[i] < '0' || key[i] > '9') return false;
    return true;
}

std::string short_code(const char* key) {
    auto one = [](const char* two) {
        return two[0] == '0' ? two[1] : static_cast<char>(two[1] + 49);
    };
    std::string s;
    s += one(key + 8);    // place
    s += key[2];          // year
    s += key[3];
    s += one(key + 10);   // kai
    s += one(key + 12);   // nichi
    s += one(key + 14);   // race
    return s;
}

const char* place_name(const char* code2) {
    static const char* const kNames[] = {"札幌", "函館", "福島", "新潟", "東京",
                                         "中山", "中京", "京都", "阪神", "小倉"};
    if (code2[0] >= '0' && code2[0] <= '1' && code2[1] >= '0' && code2[1] <= '9') {
        int c = (code2[0] - '0') * 10 + (code2[1] - '0');
        if (c >= 1 && c <= 10) return kNames[c - 1];
    }
    return "    ";
}

}  // namespace tfwager
