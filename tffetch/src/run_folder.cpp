// Scratch folders locked by their run, and the removal of those whose run died.
#include "run_folder.h"

#include "tffetch/maintenance.h"
#include "win/descriptor.h"
#include "win/file.h"
#include "win/save_file.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace tffetch {

namespace {

std::function<void(const char*)> step_hook;

// The mark a run writes in each folder it makes, the proof a later start
// needs before it removes one: the line below, then the folder's identity
// (folder_identity), so that a mark copied or linked into another folder,
// or kept from a folder long gone and put into a new one given the same
// inode, proves nothing, while the folder's own survives its file system
// mounted again. A mark an earlier version wrote (the folder's inode and a
// token, or its device and inode) names no identity: it proves nothing,
// and its folder stays. A hidden name no archiver pattern of ours ("*.mdb")
// and no restore's leftover ("*.old") matches.
constexpr char mark_name[] = ".tffetch-run";
constexpr std::string_view mark_head = "turfora: a scratch folder of a run of tffetch\n";

// The mark's text for the folder open as dir; empty when its identity
// cannot be told (no mark can prove it).
std::string mark_text(int dir) {
    const std::string identity = folder_identity(dir);
    return identity.empty() ? std::string() : std::string(mark_head) + identity + "\n";
}

// Writes the mark in the folder open as dir, and puts it on the disk with
// the folder's entry of it before the folder is used: a power cut leaves
// the mark whole or no mark. The system's error number, 0 when it is
// written or when nothing could prove the folder (no mark then: should its
// run die, the folder stays).
int write_mark(int dir) {
    const std::string text = mark_text(dir);
    if (text.empty()) return 0;
    // Through the save-file object, in the folder held: whole under its
    // name, with the folder's entry of it, or not there at all; never over
    // a file already at its name.
    win::SaveOptions o;
    o.mode = 0600;
    o.replace = false;
    win::SaveFile mark(dir, mark_name, o);
    return mark.write(text) && mark.commit() ? 0 : mark.error().value();
}

// Whether the folder open as dir holds the mark a run wrote in it: a regular
// file of ours (not a link, never followed), with the text written for this
// very folder.
bool holds_mark(int dir) {
    const std::string want = mark_text(dir);
    if (want.empty()) return false;
    struct stat entry {};
    if (::fstatat(dir, mark_name, &entry, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(entry.st_mode)) return false;
    // O_NONBLOCK: should the entry change into a FIFO meanwhile, it is
    // refused below, not waited on.
    const win::UniqueFd fd = win::open_at(dir, mark_name, O_RDONLY | O_NONBLOCK);
    if (!fd) return false;
    struct stat st {};
    bool ours = ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
                st.st_size == static_cast<off_t>(want.size());
    std::string got(want.size() + 1, '\0');
    std::size_t done = 0;
    while (ours && done < got.size()) {
        const ssize_t n = ::read(fd.get(), got.data() + done, got.size() - done);
        if (n > 0) done += static_cast<std::size_t>(n);
        else if (n == 0) break;
        else if (errno != EINTR) ours = false;
    }
    return ours && done == want.size() && got.compare(0, want.size(), want) == 0;
}

// Empties the folder open as dir through its descriptor, never following a
// link (a link inside goes as a link), leaving the entry named keep; whether
// nothing else is left.
bool empty_folder(int dir, const char* keep) {
    bool whole = win::for_each_entry(dir, [&](const char* name, unsigned char) {
        if (keep && std::strcmp(name, keep) == 0) return true;
        if (::unlinkat(dir, name, 0) == 0) return true;
        if (errno != EISDIR && errno != EPERM) {
            whole = false;
            return true;
        }
        const win::UniqueFd sub = win::open_at(dir, name, O_RDONLY | O_DIRECTORY);
        if (!sub || !empty_folder(sub.get(), nullptr) || ::unlinkat(dir, name, AT_REMOVEDIR) != 0) whole = false;
        return true;
    });
    return whole;
}

// Removes a folder of a run, held open as dir (the folder checked, whatever
// its name leads to meanwhile): what it holds, then its proof (the mark, or
// the file that proved it), so that a removal cut short leaves the proof for
// the next start; then the folder. Whether the folder is gone.
bool remove_run_folder(int dir, const fs::path& p, const char* proof) {
    if (!empty_folder(dir, proof) || (::unlinkat(dir, proof, 0) != 0 && errno != ENOENT)) return false;
    // rmdir takes no link, and only an empty folder: the name still leads
    // to a folder emptied here, or nothing goes.
    return ::rmdir(p.c_str()) == 0;
}

}  // namespace

std::string folder_identity(int fd) { return entry_identity(fd, ""); }

std::string entry_identity(int dir, const char* name) {
    // The entry itself: a link is looked at, never followed.
    const bool itself = !name || !*name;
    if (itself) name = "";
    struct statx sx {};
    if (::statx(dir, name, itself ? AT_EMPTY_PATH : AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) != 0) return {};
    std::string out;
    if (sx.stx_mask & STATX_BTIME) {
        char word[48];
        std::snprintf(word, sizeof word, "b%lld.%09u", static_cast<long long>(sx.stx_btime.tv_sec),
                      static_cast<unsigned>(sx.stx_btime.tv_nsec));
        out = word;
    }
    alignas(struct file_handle) unsigned char room[sizeof(struct file_handle) + MAX_HANDLE_SZ] = {};
    auto* h = reinterpret_cast<struct file_handle*>(room);
    h->handle_bytes = MAX_HANDLE_SZ;
    int mount = 0;
    if (::name_to_handle_at(dir, name, h, &mount, itself ? AT_EMPTY_PATH : 0) != 0 || h->handle_bytes == 0 ||
        h->handle_bytes > MAX_HANDLE_SZ)
        return out;
    static constexpr char digits[] = "0123456789abcdef";
    out += (out.empty() ? "h" : "-h") + std::to_string(h->handle_type) + ".";
    const unsigned char* bytes = room + offsetof(struct file_handle, f_handle);
    for (unsigned i = 0; i < h->handle_bytes; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

RunFolder::RunFolder(const fs::path& parent, std::string_view prefix) {
    // A start sweeping the parent may hold a new folder's lock for a moment
    // before its run takes it (it finds no mark and leaves the folder);
    // should the name lead elsewhere once the lock is ours, another is made.
    for (int tries = 0; tries < 8; ++tries) {
        std::string t = (parent / (std::string(prefix) + "XXXXXX")).string();
        if (!::mkdtemp(t.data())) {
            error_ = errno;
            return;
        }
        win::UniqueFd fd = win::open_folder(t, O_RDONLY | O_NOFOLLOW);
        if (!fd) {
            error_ = errno;
            continue;
        }
        if (::flock(fd.get(), LOCK_EX) == 0 && win::same_entry(fd.get(), t)) {
            // The folder is ours and locked: the mark makes it known as a
            // run's. Without it the folder would never be removed by a
            // later start, so none is made.
            if (const int e = write_mark(fd.get()); e != 0) {
                error_ = e;
                ::unlinkat(fd.get(), mark_name, 0);
                ::rmdir(t.c_str());
                return;
            }
            path_ = t;
            lock_ = fd.release();
            return;
        }
    }
}

RunFolder::~RunFolder() {
    if (!path_.empty() && lock_ >= 0) remove_run_folder(lock_, path_, mark_name);
    if (lock_ >= 0) ::close(lock_);
}

int sweep_run_folders(const fs::path& parent, std::string_view prefix, const SweepStep& fn, const ProofOf& proof) {
    int removed = 0;
    const win::UniqueFd held = win::open_folder(parent, O_PATH);
    if (!held) return 0;
    std::vector<std::string> names;
    win::for_each_entry(held.get(), [&](const char* name, unsigned char) {
        // Only names mkdtemp gives: the prefix and six characters.
        const std::string_view n = name;
        if (n.size() == prefix.size() + 6 && n.substr(0, prefix.size()) == prefix) names.emplace_back(n);
        return true;
    });
    for (const std::string& name : names) {
        const fs::path p = parent / name;
        struct stat st {};
        // Only our own folders, never through a link.
        if (::lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
        const win::UniqueFd fd = win::open_folder(p, O_RDONLY | O_NOFOLLOW);
        if (!fd) continue;
        // A lock we cannot take is a run that lives; a folder without the
        // mark of a run (nor the other proof asked for) is the user's, or one
        // a run was killed in before it wrote the mark: it is left, empty,
        // rather than risk one of the user's.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || !win::same_entry(fd.get(), p)) continue;
        const char* by = holds_mark(fd.get()) ? mark_name : proof ? proof(fd.get()) : nullptr;
        if (by && (!fn || fn(p, fd.get())) && remove_run_folder(fd.get(), p, by)) ++removed;
    }
    return removed;
}

FolderLock::FolderLock(const fs::path& folder) : fd_(win::open_folder(folder)) {}

bool FolderLock::take() {
    if (held_ || !fd_) return true;
    held_ = ::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0;
    return held_;
}

void stop_point(std::string_view step) {
    const char* at = ::getenv("TFFETCH_STOP_AT");
    if (!at) return;
    for (std::string_view steps = at; !steps.empty();) {
        const std::size_t comma = steps.find(',');
        if (steps.substr(0, comma) == step) {
            ::raise(SIGSTOP);
            return;
        }
        if (comma == std::string_view::npos) break;
        steps.remove_prefix(comma + 1);
    }
}

void set_tool_step_hook(std::function<void(const char* step)> hook) { step_hook = std::move(hook); }

void tool_step(const char* step) {
    if (step_hook) step_hook(step);
    stop_point(step);
}

}  // namespace tffetch
