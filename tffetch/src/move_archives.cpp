// Moving registered archives to the save folder.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "line_format.h"
#include "registration.h"
#include "win/descriptor.h"
#include "win/file.h"
#include "win/path.h"
#include "win/registry.h"
#include "win/save_file.h"

namespace fs = std::filesystem;

namespace tffetch {

namespace {

// Today's save folder, made when missing; empty when there is none.
fs::path save_folder() {
    std::string root = win::get_profile_string("OPTION", "SAVEDIR", "");
    std::error_code ec;
    fs::path target;
    if (root.empty()) {
        target = win::to_fs_path("..\\lzhback");
        fs::create_directory(target, ec);
    } else {
        if (root.back() != '\\' && root.back() != '/') root += '\\';
        std::time_t now = std::time(nullptr);
        std::tm t{};
        localtime_r(&now, &t);
        int y = t.tm_year + 1900;
        // The root is made too: it is the folder the user asked for.
        fs::path year = win::to_fs_path(line_format("%s%d", root.c_str(), y));
        fs::create_directories(year, ec);
        target = win::to_fs_path(line_format("%s%d\\%d%02d%02d\\", root.c_str(), y, y, t.tm_mon + 1, t.tm_mday));
        fs::create_directory(target, ec);
    }
    if (!fs::is_directory(target, ec)) return {};
    return target;
}

// The entry checked, moved from the download folder held open into the save
// folder opened here, under its name. The download folder could have been
// swapped for a link between the check and the move: the path must still
// name the entry checked of the folder held open, and only that entry of
// that folder can move (renameat on the descriptors).
bool move_into_save_folder(const DownloadFolder& downloads, const std::string& archive, const FileId& checked,
                           FolderSync* folders) {
    const fs::path target = save_folder();
    if (target.empty()) return false;
    const fs::path from = win::to_fs_path(archive);
    const fs::path name = from.filename();
    if (folders) {
        folders->add(from.parent_path());
        folders->add(target);
    }
    const win::UniqueFd to = win::open_folder(target, O_PATH);
    if (!to) return false;
    FileId now;
    if (downloads.where(archive, now) != DownloadFolder::Found::file || now.dev != checked.dev ||
        now.ino != checked.ino)
        return false;
    const int dir = downloads.fd();
    // One rename replaces an older file of the name; a copy is only needed
    // across file systems, and is renamed into place the same way, once its
    // bytes are on the disk.
    if (::renameat(dir, name.c_str(), to.get(), name.c_str()) == 0) return true;
    if (errno != EXDEV) return false;
    return copy_across(dir, name.string(), to.get(), checked.dev, checked.ino);
}

}  // namespace

bool copy_across(int from, const std::string& name, int to, unsigned long long dev, unsigned long long ino) {
    const auto checked = [&](const struct stat& st) {
        return static_cast<unsigned long long>(st.st_dev) == dev && static_cast<unsigned long long>(st.st_ino) == ino;
    };
    // The copy reads the entry checked, through the folder held open.
    const win::UniqueFd in = win::open_at(from, name.c_str(), O_RDONLY | O_NONBLOCK);
    struct stat st {};
    if (!in || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode) || !checked(st)) return false;
    // Saved through the save-file object into the folder held open: a new
    // file of its own (made exclusively, so a file of the user's of any
    // name in the folder, a "<name>.part" of theirs among them, is never
    // opened, truncated or renamed over but at the archive's own name),
    // synced, renamed over the archive's name and the folder synced. An
    // older archive of the name is replaced whatever its permissions, as
    // the rename of the same file system replaces it.
    win::SaveOptions o;
    o.mode = st.st_mode & 07777;
    o.keep_mode = false;
    o.refuse_read_only = false;
    win::SaveFile out(to, name, o);
    out.write_from(in.get());
    if (!out.commit()) return false;
    // The entry goes, if it is still the one copied.
    struct stat left {};
    if (::fstatat(from, name.c_str(), &left, AT_SYMLINK_NOFOLLOW) == 0 && checked(left))
        ::unlinkat(from, name.c_str(), 0);
    return true;
}

void FolderSync::add(const fs::path& folder) {
    if (std::find(folders_.begin(), folders_.end(), folder) == folders_.end()) folders_.push_back(folder);
}

bool FolderSync::flush() {
    // Every folder, whatever one of them answers: the first failure is told.
    bool all = true;
    for (const fs::path& f : folders_) {
        const int e = win::sync_folder(f.empty() ? fs::path(".") : f);
        if (e != 0 && all) {
            all = false;
            failed_ = f;
            error_ = e;
        }
    }
    folders_.clear();
    return all;
}

std::string download_folder() { return win::from_fs_path(win::to_fs_path("..\\lzh\\").lexically_normal()); }

bool move_to_save_folder(const std::string& archive) {
    const DownloadFolder downloads;
    FileId id;
    if (downloads.where(archive, id) != DownloadFolder::Found::file) return false;
    FolderSync folders;
    const bool moved = move_into_save_folder(downloads, archive, id, &folders);
    // Moved only once the move is on the disk.
    return folders.flush() && moved;
}

bool move_or_say(const DownloadFolder& downloads, const std::string& archive, const FileId* checked,
                 FolderSync& folders) {
    // A test's stop at the rename of this archive.
    stop_point("archive-moving:" + file_part(archive));
    if (checked && move_into_save_folder(downloads, archive, *checked, &folders)) return true;
    say(line_format("ファイル %s を移動できませんでした。", file_part(archive).c_str()));
    return false;
}

void leave_list(ArchiveListRef doc, const std::vector<char>& gone) {
    std::vector<std::string> paths;
    std::vector<unsigned> states, moves;
    for (int i = 0; i < doc.count && i < static_cast<int>(doc.paths.size()); ++i) {
        size_t k = static_cast<size_t>(i);
        if (k < gone.size() && gone[k]) continue;
        paths.push_back(doc.paths[k]);
        states.push_back(doc.states[k]);
        moves.push_back(doc.moves[k]);
    }
    doc.paths.swap(paths);
    doc.states.swap(states);
    doc.moves.swap(moves);
    doc.count = doc.added = static_cast<int>(doc.paths.size());
}

int move_registered_archives(ArchiveListRef doc) {
    std::vector<char> gone(doc.paths.size());
    const DownloadFolder downloads;
    FolderSync folders;
    for (int i = 0; i < doc.count && i < static_cast<int>(doc.paths.size()); ++i) {
        size_t k = static_cast<size_t>(i);
        if (doc.moves[k] != 1 || doc.states[k] != arc_registered) continue;
        FileId id;
        const bool there = downloads.where(doc.paths[k], id) == DownloadFolder::Found::file;
        gone[k] = move_or_say(downloads, doc.paths[k], there ? &id : nullptr, folders);
    }
    // An entry leaves the list only once its move is on the disk.
    if (!folders.flush()) std::fill(gone.begin(), gone.end(), 0);
    leave_list(doc, gone);
    return doc.count;
}

}  // namespace tffetch
