// The ids of archive files and the notes of the archives runs registered
// and left where they lay (registered.lst), read by a run that waited for
// another one.
#include <sys/stat.h>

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

size_t FileIdHash::operator()(const FileId& id) const noexcept {
    size_t h = std::hash<unsigned long long>()(id.ino);
    for (unsigned long long v : {id.dev, static_cast<unsigned long long>(id.size),
                                 static_cast<unsigned long long>(id.mtime_ns)})
        h ^= std::hash<unsigned long long>()(v) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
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

bool too_old(const RegisteredEntry& e, long long now) { return now - e.when > registered_list_days * 86400; }

}  // namespace

RegisteredNotes::RegisteredNotes(fs::path db_folder) : folder_(std::move(db_folder)) {}

void RegisteredNotes::read() {
    if (read_) return;
    read_ = true;
    std::string text;
    const fs::path file = folder_ / registered_list;
    if (win::FileRead r = win::read_guarded(file, text); !r) {
        if (r.failure != win::FileRead::Failure::missing) say(r.said(file));
        return;
    }
    const long long now = static_cast<long long>(std::time(nullptr));
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) break;  // a cut last line is not read
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        RegisteredEntry e;
        int used = 0;
        if (std::sscanf(line.c_str(), "%llu %llu %lld %lld %lld %n", &e.id.dev, &e.id.ino, &e.id.size,
                        &e.id.mtime_ns, &e.when, &used) != 5 ||
            used <= 0 || static_cast<size_t>(used) >= line.size())
            continue;
        had_ = true;
        e.path = line.substr(static_cast<size_t>(used));
        put(std::move(e));
    }
    // What no longer lies there as it was noted, or is too old, goes once a
    // run: a file put at the path is another archive.
    for (RegisteredEntry& e : entries_) {
        if (e.path.empty()) continue;
        std::optional<FileId> id = file_id(e.path);
        if (too_old(e, now) || !id || !(*id == e.id)) drop(e);
    }
}

void RegisteredNotes::put(RegisteredEntry e) {
    // A file noted again is kept once, with its latest time, where it was
    // noted last.
    auto [it, added] = at_.try_emplace(e.id, entries_.size());
    if (!added) {
        entries_[it->second].path.clear();
        it->second = entries_.size();
        changed_ = true;
    }
    entries_.push_back(std::move(e));
}

void RegisteredNotes::drop(RegisteredEntry& e) {
    auto it = at_.find(e.id);
    if (it != at_.end() && &entries_[it->second] == &e) at_.erase(it);
    e.path.clear();
    changed_ = true;
}

bool RegisteredNotes::noted_since(const FileId& id, long long since) {
    read();
    auto it = at_.find(id);
    return it != at_.end() && entries_[it->second].when >= since;
}

void RegisteredNotes::note(const std::vector<RegisteredEntry>& added) {
    read();
    for (const RegisteredEntry& e : added) {
        if (e.path.empty() || e.path.find('\n') != std::string::npos) continue;
        // A file changed since it was registered is another archive.
        std::optional<FileId> id = file_id(e.path);
        if (!id || !(*id == e.id)) continue;
        put(e);
        changed_ = true;
    }
    write();
}

void RegisteredNotes::write() {
    read();
    if (!changed_) return;
    const long long now = static_cast<long long>(std::time(nullptr));
    std::string text;
    for (const RegisteredEntry& e : entries_) {
        if (e.path.empty() || too_old(e, now)) continue;
        text += line_format("%llu %llu %lld %lld %lld ", e.id.dev, e.id.ino, e.id.size, e.id.mtime_ns, e.when);
        text += e.path;
        text += '\n';
    }
    changed_ = false;
    if (text.empty() && !had_) return;
    std::error_code ec;
    win::write_file_atomic(folder_ / registered_list, text, ec, 0600);
}

void pass_over_taken(ArchiveListRef doc, const std::vector<std::optional<FileId>>& before, long long waited_from,
                     RegisteredNotes& notes, std::vector<size_t>& skipped) {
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
            } else if (notes.noted_since(*now, waited_from)) {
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
