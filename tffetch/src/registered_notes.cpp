// The ids of archive files and the notes of the archives runs registered
// and left where they lay (registered.lst), read by a run that waited for
// another one.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "line_format.h"
#include "registration.h"
#include "win/file.h"
#include "win/path.h"

namespace fs = std::filesystem;

namespace tffetch {

std::optional<FileId> file_id(const std::string& cp932_path) {
    struct stat st {};
    if (::stat(win::to_fs_path(cp932_path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileId{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
                  static_cast<long long>(st.st_size),
                  static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

namespace {

// The archives runs registered and left where they lay (move flag 0, or a
// move that failed), kept in the database folder beside the lock of the
// runs: a run that waited for another one passes over what that one
// registered. One line each: device, inode, size, change time (ns), when
// it was registered (s since the epoch), path. Written only under the lock.
constexpr const char* registered_list = "registered.lst";
// Entries older than this go: no run waits for another one that long.
constexpr long long registered_list_days = 7;

const char* const kGoneMeanwhile = "ファイル %s は他のﾌﾟﾛｸﾞﾗﾑの登録中に移動または削除されたため、登録しません。";
const char* const kRegisteredMeanwhile = "ファイル %s は他のﾌﾟﾛｸﾞﾗﾑが登録したため、登録しません。";

}  // namespace

std::vector<RegisteredEntry> read_registered(const fs::path& db_folder) {
    std::vector<RegisteredEntry> out;
    std::string text;
    if (win::FileRead r = win::read_guarded(db_folder / registered_list, text); !r) {
        if (r.failure != win::FileRead::Failure::missing) say(r.said(db_folder / registered_list));
        return out;
    }
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) break;  // a cut last line is not read
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        RegisteredEntry e;
        int used = 0;
        if (std::sscanf(line.c_str(), "%llu %llu %lld %lld %lld %n", &e.id.dev, &e.id.ino, &e.id.size,
                        &e.id.mtime_ns, &e.when, &used) == 5 &&
            used > 0 && static_cast<size_t>(used) < line.size()) {
            e.path = line.substr(static_cast<size_t>(used));
            out.push_back(std::move(e));
        }
    }
    return out;
}

void note_registered(const fs::path& db_folder, const std::vector<RegisteredEntry>& added) {
    const long long now = static_cast<long long>(std::time(nullptr));
    std::vector<RegisteredEntry> all = read_registered(db_folder);
    const bool had = !all.empty();
    all.insert(all.end(), added.begin(), added.end());
    std::string text;
    for (size_t i = 0; i < all.size(); ++i) {
        const RegisteredEntry& e = all[i];
        if (e.path.find('\n') != std::string::npos || now - e.when > registered_list_days * 86400) continue;
        // A file registered again is kept once, with its latest time.
        if (std::any_of(all.begin() + static_cast<std::ptrdiff_t>(i) + 1, all.end(),
                        [&](const RegisteredEntry& later) { return later.id == e.id; }))
            continue;
        std::optional<FileId> id = file_id(e.path);
        if (!id || !(*id == e.id)) continue;
        text += line_format("%llu %llu %lld %lld %lld ", e.id.dev, e.id.ino, e.id.size, e.id.mtime_ns, e.when);
        text += e.path;
        text += '\n';
    }
    if (text.empty() && !had) return;
    std::error_code ec;
    win::write_file_atomic(db_folder / registered_list, text, ec, 0600);
}

void pass_over_taken(ArchiveListRef doc, const std::vector<std::optional<FileId>>& before, long long waited_from,
                     const fs::path& db_folder, std::vector<size_t>& skipped) {
    const std::vector<RegisteredEntry> registered = read_registered(db_folder);
    std::vector<std::string> paths;
    std::vector<unsigned> states, moves;
    bool changed = false;
    for (size_t k = 0; k < doc.paths.size(); ++k) {
        bool keep = true;
        if (static_cast<int>(k) < doc.count && doc.states[k] == arc_waiting && k < before.size() && before[k]) {
            const std::string name = file_part(doc.paths[k]);
            std::optional<FileId> now = file_id(doc.paths[k]);
            if (!now) {
                say(line_format(kGoneMeanwhile, name.c_str()));
                keep = false;
            } else if (std::any_of(registered.begin(), registered.end(), [&](const RegisteredEntry& e) {
                           return e.id == *now && e.when >= waited_from;
                       })) {
                say(line_format(kRegisteredMeanwhile, name.c_str()));
                doc.states[k] = arc_registered;
                skipped.push_back(paths.size());
            }
        }
        if (!keep) {
            changed = true;
            continue;
        }
        paths.push_back(doc.paths[k]);
        states.push_back(doc.states[k]);
        moves.push_back(doc.moves[k]);
    }
    if (!changed && skipped.empty()) return;
    doc.paths.swap(paths);
    doc.states.swap(states);
    doc.moves.swap(moves);
    doc.count = doc.added = static_cast<int>(doc.paths.size());
    refresh(0);
}

}  // namespace tffetch
