// The ids of archive files and the notes of the archives runs registered
// and left where they lay (registered.lst), read by a run that waited for
// another one.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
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
    struct statx sx {};
    if (::statx(AT_FDCWD, win::to_fs_path(cp932_path).c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0 ||
        !S_ISREG(sx.stx_mode))
        return std::nullopt;
    return FileId{static_cast<unsigned long long>(makedev(sx.stx_dev_major, sx.stx_dev_minor)),
                  static_cast<unsigned long long>(sx.stx_ino), static_cast<long long>(sx.stx_size),
                  static_cast<long long>(sx.stx_mtime.tv_sec) * 1000000000LL + sx.stx_mtime.tv_nsec, birth_ns(sx)};
}

long long birth_ns(const struct statx& sx) {
    if (!(sx.stx_mask & STATX_BTIME)) return 0;
    const long long born = static_cast<long long>(sx.stx_btime.tv_sec) * 1000000000LL + sx.stx_btime.tv_nsec;
    return born > 0 ? born : 0;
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
// registered. One line each: the file's kept_word (what tells it after its
// disk is mounted again), its size, change time (ns), when it was
// registered (s since the epoch), path. Written only under the lock.
constexpr const char* registered_list = "registered.lst";
// Entries older than this go: no run waits for another one that long.
constexpr long long registered_list_days = 7;

const char* const kGoneMeanwhile = "ファイル %s は他のﾌﾟﾛｸﾞﾗﾑの登録中に移動または削除されたため、登録しません。";
const char* const kRegisteredMeanwhile = "ファイル %s は他のﾌﾟﾛｸﾞﾗﾑが登録したため、登録しません。";

bool too_old(long long when, long long now) { return now - when > registered_list_days * 86400; }

// What a line keeps of a file, its first word: "b", its birth time's
// seconds, ".", nine digits of nanoseconds, where the file system keeps
// one; else "i" and its inode. Then its size and change time. A file of
// the same birth time (a copy made in the same tick of the clock), size
// and change time at the same path is taken for the same archive.
std::string kept_word(const FileId& id) {
    char word[48];
    if (id.born_ns != 0)
        std::snprintf(word, sizeof word, "b%lld.%09lld", id.born_ns / 1000000000LL, id.born_ns % 1000000000LL);
    else std::snprintf(word, sizeof word, "i%llu", id.ino);
    return word;
}

// One number of a line and the blank after it.
template <typename T>
bool take_number(std::string_view& line, T& value) {
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
    if (error != std::errc() || end == line.data() + line.size() || *end != ' ') return false;
    line.remove_prefix(static_cast<size_t>(end - line.data()) + 1);
    return true;
}

// A line as read. An earlier version's line named the device and inode
// first, where a line now has its word.
struct ListLine {
    enum Kind { by_birth, by_inode, earlier } kind = earlier;
    long long born_ns = 0;
    unsigned long long ino = 0;
    long long size = 0, mtime_ns = 0, when = 0;
    std::string path;
};

// The birth time of a word "b<seconds>.<nine digits>" (and its blank).
bool take_birth(std::string_view& line, long long& ns) {
    long long sec = 0, nsec = 0;
    const char* const end = line.data() + line.size();
    auto [dot, e1] = std::from_chars(line.data() + 1, end, sec);
    if (e1 != std::errc() || dot == end || *dot != '.' || end - dot < 11 || dot[10] != ' ') return false;
    auto [blank, e2] = std::from_chars(dot + 1, dot + 10, nsec);
    if (e2 != std::errc() || blank != dot + 10 || sec < 0 || sec > 9000000000LL || nsec < 0) return false;
    ns = sec * 1000000000LL + nsec;
    line.remove_prefix(static_cast<size_t>(blank + 1 - line.data()));
    return ns != 0;
}

// A line of the list: the file's word, size, change time and when, each
// followed by a blank, and the path; or an earlier version's, with device
// and inode in place of the word.
std::optional<ListLine> parse_line(std::string_view line) {
    ListLine e;
    if (line.empty()) return std::nullopt;
    if (line[0] == 'b') {
        e.kind = ListLine::by_birth;
        if (!take_birth(line, e.born_ns)) return std::nullopt;
    } else if (line[0] == 'i') {
        e.kind = ListLine::by_inode;
        line.remove_prefix(1);
        if (!take_number(line, e.ino)) return std::nullopt;
    } else {
        unsigned long long dev = 0;
        if (!take_number(line, dev) || !take_number(line, e.ino)) return std::nullopt;
    }
    if (!take_number(line, e.size) || !take_number(line, e.mtime_ns) || !take_number(line, e.when) || line.empty())
        return std::nullopt;
    e.path.assign(line);
    return e;
}

// Whether the file now at a line's path is the one the line names.
bool names(const ListLine& e, const FileId& id) {
    if (id.size != e.size || id.mtime_ns != e.mtime_ns) return false;
    switch (e.kind) {
        case ListLine::by_birth: return id.born_ns == e.born_ns;
        case ListLine::by_inode: return id.born_ns == 0 && id.ino == e.ino;
        case ListLine::earlier: return id.ino == e.ino;
    }
    return false;
}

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
    // Lines are added at its end while it stays the file read here, whole.
    struct stat st {};
    if ((text.empty() || text.back() == '\n') && ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<size_t>(st.st_size) == text.size())
        list_ = ListFile{st.st_dev, st.st_ino, static_cast<long long>(text.size())};
    const long long now = static_cast<long long>(std::time(nullptr));
    const std::string_view all = text;
    const size_t lines = static_cast<size_t>(std::count(all.begin(), all.end(), '\n'));
    // Room for what the run notes too.
    entries_.reserve(lines + 64);
    at_.reserve(lines + 64);
    size_t at = 0;
    while (at < all.size()) {
        size_t end = all.find('\n', at);
        if (end == std::string_view::npos) break;  // a cut last line is not read
        std::optional<ListLine> e = parse_line(all.substr(at, end - at));
        at = end + 1;
        if (!e) continue;
        had_ = true;
        // One past seven days, or whose file no longer lies there as it was
        // noted (a file put at the path is another archive), goes: the list
        // is written again at the run's end. An earlier version's line
        // named the device too, which a disk mounted again may change: its
        // file is taken by inode, size and change time, and the line is
        // written anew.
        const std::optional<FileId> id = too_old(e->when, now) ? std::nullopt : file_id(e->path);
        const bool same = id && names(*e, *id);
        if (!same || e->kind == ListLine::earlier) changed_ = true;
        if (same) put(RegisteredEntry{*id, e->when, std::move(e->path)});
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

bool RegisteredNotes::noted_since(const FileId& id, long long since) {
    read();
    auto it = at_.find(id);
    return it != at_.end() && entries_[it->second].when >= since;
}

bool RegisteredNotes::note(const std::vector<RegisteredEntry>& added) {
    read();
    std::string lines;
    for (const RegisteredEntry& e : added) {
        if (e.path.empty() || e.path.find('\n') != std::string::npos) continue;
        // A file changed since it was registered is another archive.
        std::optional<FileId> id = file_id(e.path);
        if (!id || !(*id == e.id)) continue;
        put(e);
        lines += line_of(e);
    }
    if (lines.empty()) return true;
    // The new lines at the end of the list as it was read (an earlier
    // entry noted again there too: a reader keeps the latest); anything
    // else, the list written again whole.
    return append(lines) || rewrite();
}

void RegisteredNotes::write() {
    read();
    if (changed_) rewrite();
}

std::string RegisteredNotes::line_of(const RegisteredEntry& e) {
    return kept_word(e.id) + line_format(" %lld %lld %lld ", e.id.size, e.id.mtime_ns, e.when) + e.path + '\n';
}

bool RegisteredNotes::append(const std::string& lines) {
    if (!list_) return false;
    const fs::path file = folder_ / registered_list;
    // No waiting at a FIFO, no link followed; the file must be the one read,
    // ending where it was known to end.
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == list_->dev && st.st_ino == list_->ino &&
              st.st_size == list_->size;
    if (ok) {
        ok = win::write_all(fd, lines) && ::fsync(fd) == 0;
        // A line cut by a failed write is not read, and the list is
        // written again whole.
        if (ok) list_->size += static_cast<long long>(lines.size());
        else list_.reset();
    }
    ::close(fd);
    return ok;
}

bool RegisteredNotes::rewrite() {
    std::string text;
    for (const RegisteredEntry& e : entries_)
        if (!e.path.empty()) text += line_of(e);
    changed_ = false;
    list_.reset();
    if (text.empty() && !had_) return true;
    std::error_code ec;
    const fs::path file = folder_ / registered_list;
    if (!win::write_file_atomic(file, text, ec, 0600)) {
        // The list on the disk is the one before: written again at the
        // next chance (a pruning lost loses nothing, a later run prunes).
        changed_ = true;
        return false;
    }
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) == text.size())
        list_ = ListFile{st.st_dev, st.st_ino, static_cast<long long>(text.size())};
    return true;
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
