// What a row of the record of committed archives (ZQREGARC) may name. The
// rows come from a database file, which a restore or an editor may have
// written: a row is acted on only when it names what a run could have
// recorded, and its name is shown so that it keeps to its line.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "registration.h"
#include "tffetch/register.h"
#include "tflogic/db.h"
#include "win/descriptor.h"
#include "win/path.h"
#include "win/text.h"

namespace fs = std::filesystem;

namespace tffetch {

DownloadFolder::DownloadFolder() : fd_(win::open_folder(win::to_fs_path(download_folder()), O_PATH)) {
    if (fd_ && ::fstat(fd_.get(), &st_) == 0 && S_ISDIR(st_.st_mode)) there_ = true;
}

DownloadFolder::Found DownloadFolder::find(const std::string& cp932_path, FileId& id) const {
    if (!there_ || cp932_path.empty()) return Found::refused;
    // No run lists such a name (a control byte is never half of a CP932
    // character).
    for (char c : cp932_path) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) return Found::refused;
    }
    const fs::path name = win::to_fs_path(cp932_path).filename();
    if (!match_file_name("*.lzh", win::from_fs_path(name).c_str())) return Found::refused;
    return where(cp932_path, id);
}

DownloadFolder::Found DownloadFolder::look(const std::string& cp932_path, struct stat& st) const {
    if (!there_ || cp932_path.empty()) return Found::refused;
    const fs::path p = win::to_fs_path(cp932_path);
    const fs::path name = p.filename();
    if (!p.is_absolute() || name.empty() || name == "." || name == "..") return Found::refused;
    // The path's folders, one step at a time: the download folder is
    // reached at the last of them. Reached before, the rest lead from it
    // through a link or "..", to it or elsewhere; never, the file lies
    // elsewhere. Links outside it (a home reached through one) are the
    // user's.
    fs::path at;
    bool reached = false;
    for (const fs::path& step : p.parent_path()) {
        if (reached) return Found::refused;
        at /= step;
        struct stat folder {};
        reached = ::stat(at.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) && win::same_entry(folder, st_);
    }
    if (!reached) return Found::refused;
    // The entry itself, in the folder held open, without following it.
    if (::fstatat(fd_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Found::gone : Found::refused;
    return Found::file;
}

DownloadFolder::Found DownloadFolder::where(const std::string& cp932_path, FileId& id) const {
    struct stat st {};
    const Found found = look(cp932_path, st);
    if (found != Found::file) return found;
    if (!S_ISREG(st.st_mode)) return Found::refused;
    // Its birth time as file_id() takes it (0: none).
    struct statx sx {};
    const long long born =
        ::statx(fd_.get(), win::to_fs_path(cp932_path).filename().c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) == 0
            ? birth_ns(sx)
            : 0;
    id = FileId{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
                static_cast<long long>(st.st_size),
                static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec, born};
    return Found::file;
}

bool DownloadFolder::holds_link(const std::string& cp932_path) const {
    struct stat st {};
    return look(cp932_path, st) == Found::file && S_ISLNK(st.st_mode);
}

std::string shown_name(std::string_view cp932) {
    constexpr size_t longest = 260;
    const size_t keep = cp932.size() > longest ? win::whole_chars(cp932, longest) : cp932.size();
    std::string out;
    out.reserve(keep + 8);
    for (size_t i = 0; i < keep; ++i) {
        const auto b = static_cast<unsigned char>(cp932[i]);
        if (b == '\n') {
            out += "\\n";
        } else if (b == '\r') {
            out += "\\r";
        } else if (b < 0x20 || b == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        } else {
            out += cp932[i];
        }
    }
    if (keep < cp932.size()) out += "…";
    return out;
}

}  // namespace tffetch
