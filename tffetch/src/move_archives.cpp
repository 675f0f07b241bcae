// Moving registered archives to the save folder.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "line_format.h"
#include "registration.h"
#include "win/path.h"
#include "win/registry.h"

namespace fs = std::filesystem;

namespace tffetch {

namespace {

bool sync_path(const fs::path& p, int flags) {
    const int fd = ::open(p.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool move_into_save_folder(const std::string& archive, FolderSync* folders) {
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
    if (!fs::is_directory(target, ec)) return false;
    fs::path from = win::to_fs_path(archive);
    fs::path to = target / from.filename();
    if (folders) {
        folders->add(from.parent_path());
        folders->add(target);
    }
    // One rename replaces an older file of the name; a copy is only needed
    // across file systems, and is renamed into place the same way, once its
    // bytes are on the disk.
    fs::rename(from, to, ec);
    if (!ec) return true;
    if (ec != std::errc::cross_device_link) return false;
    fs::path part = to;
    part += ".part";
    ec.clear();
    fs::copy_file(from, part, fs::copy_options::overwrite_existing, ec);
    if (!ec && !sync_path(part, O_RDONLY)) ec = std::make_error_code(std::errc::io_error);
    if (!ec) fs::rename(part, to, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(part, ignored);
        return false;
    }
    fs::remove(from, ec);
    return true;
}

}  // namespace

void FolderSync::add(const fs::path& folder) {
    if (std::find(folders_.begin(), folders_.end(), folder) == folders_.end()) folders_.push_back(folder);
}

void FolderSync::flush() {
    for (const fs::path& f : folders_) sync_path(f.empty() ? fs::path(".") : f, O_RDONLY | O_DIRECTORY);
    folders_.clear();
}

std::string download_folder() { return win::from_fs_path(win::to_fs_path("..\\lzh\\").lexically_normal()); }

bool move_to_save_folder(const std::string& archive) {
    FolderSync folders;
    const bool moved = move_into_save_folder(archive, &folders);
    folders.flush();
    return moved;
}

bool move_or_say(const std::string& archive, FolderSync& folders) {
    // A test's stop at the rename of this archive.
    stop_point("archive-moving:" + file_part(archive));
    if (move_into_save_folder(archive, &folders)) return true;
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
    FolderSync folders;
    for (int i = 0; i < doc.count && i < static_cast<int>(doc.paths.size()); ++i) {
        size_t k = static_cast<size_t>(i);
        if (doc.moves[k] == 1 && doc.states[k] == arc_registered) gone[k] = move_or_say(doc.paths[k], folders);
    }
    folders.flush();
    leave_list(doc, gone);
    return doc.count;
}

}  // namespace tffetch
