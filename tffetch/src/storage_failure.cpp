// Failures of the storage, in the user's words: the registration run's and
// the database tools'.
#include "storage_failure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "line_format.h"
#include "tffetch/doc.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/registry.h"
#include "zq_storage.h"

namespace tffetch {

bool tell_storage_failure(
    unsigned long long mark, const std::function<void(const std::string&)>& line,
    const std::function<void(const std::string& text, const std::string& caption, unsigned icon)>& box) {
    StorageError e = zqb_storage_error_since(mark);
    if (!e.failed()) return false;
    // The folder of the databases: a member's rows go to the main database
    // and its feeders to the prediction database beside it.
    if (!e.where.empty()) {
        const std::filesystem::path file = win::to_fs_path(e.where);
        std::error_code ec;
        if (!std::filesystem::is_directory(file, ec)) e.where = win::from_fs_path(file.parent_path());
    }
    log_storage_error(e);
    if (line) line("    " + e.detail);
    if (box)
        box(storage_error_text(e), program_caption, storage_icon(e.trouble));
    return true;
}

namespace {

const char* const kLogKeptFull =
    "ディスクの空き容量が不足しているため、%s のデータベースに更新ログを反映できませんでした。"
    "登録したデータは更新ログに保存されていて、失われていません。\n"
    "不要なファイルを削除するなどして空き容量を増やしてください。更新ログは次のデータ登録のときに反映されます。";
const char* const kLogKept =
    "%s のデータベースに更新ログを反映できませんでした。"
    "登録したデータは更新ログに保存されていて、失われていません。\n"
    "ディスクの状態と空き容量を確かめてください。更新ログは次のデータ登録のときに反映されます。";

}  // namespace

bool tell_log_kept(
    const StorageError& e, const std::function<void(const std::string&)>& line,
    const std::function<void(const std::string& text, const std::string& caption, unsigned icon)>& box) {
    if (!e.failed()) return false;
    std::string text = e.trouble == StorageTrouble::disk_full ? kLogKeptFull : kLogKept;
    text.replace(text.find("%s"), 2, e.where);
    log_storage_error(e);
    // The database's own words first: the run's last lines, and what its
    // status bar keeps, are the user's. A row of the message window holds
    // one line: what failed, then what to do.
    if (line) {
        line("    " + e.detail);
        for (std::size_t at = 0, nl; at < text.size(); at = nl + 1) {
            nl = text.find('\n', at);
            if (nl == std::string::npos) nl = text.size();
            line(text.substr(at, nl - at));
        }
    }
    if (box) box(text, program_caption, win::mb_iconerror);
    return true;
}

namespace {

const char* const kSettingUnwritten = "設定 %s を %s に書き込めませんでした。";

// Why the settings file cannot be written, as the system says it of the
// settings folder and the file (0: nothing found): the folder a dangling
// link or a file, read-only or not ours to write; a folder in the file's
// place, or the file not ours to write.
int settings_refusal(const std::filesystem::path& file) {
    const int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return errno;
    int why = 0;
    struct stat st {};
    if (::faccessat(dir, ".", W_OK, AT_EACCESS) != 0) {
        why = errno;
    } else if (::fstatat(dir, file.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(st.st_mode)) why = EISDIR;
        else if (::faccessat(dir, file.filename().c_str(), W_OK, AT_EACCESS) != 0) why = errno;
    }
    ::close(dir);
    return why;
}

}  // namespace

void tell_setting_unwritten(const char* section, const char* entry, const std::string& value,
                            const std::function<void(const std::string&)>& line) {
    // Kept to be written later: this program reads it, and says so at its end.
    win::RegKey key;
    std::string seen;
    if (key.open(win::profile_section_path(section)) == win::reg_ok && key.query_string(entry, seen) == win::reg_ok &&
        seen == value)
        return;
    const std::filesystem::path file = win::registry_file();
    std::string text = line_format(kSettingUnwritten, (std::string(section) + "\\" + entry).c_str(),
                                   win::from_fs_path(file).c_str());
    if (const int why = settings_refusal(file)) text += std::string("[") + std::strerror(why) + "]";
    if (line) line(text);
}

unsigned storage_icon(StorageTrouble t) {
    return t == StorageTrouble::busy ? win::mb_iconwarning : win::mb_iconerror;
}

ToolResult storage_result(const std::string& reason, StorageError e, const std::string& box_first) {
    if (!e.failed()) e.trouble = StorageTrouble::other;
    // A kind told by another program (dbpack) comes without its words:
    // they are in that program's log.
    if (!e.detail.empty()) log_storage_error(e);
    ToolResult r;
    r.lines = reason;
    if (!e.detail.empty()) r.lines += "\n    " + e.detail;
    r.box = (box_first.empty() ? "" : box_first + "\n") + storage_error_text(e);
    r.icon = storage_icon(e.trouble);
    return r;
}

void tell_tool_failure(const ToolResult& r, const char* last, const std::function<void(const std::string&)>& line,
                       ui::Window* owner) {
    if (line) {
        for (std::size_t at = 0, nl; at <= r.lines.size(); at = nl + 1) {
            nl = r.lines.find('\n', at);
            if (nl == std::string::npos) nl = r.lines.size();
            if (nl > at) line(r.lines.substr(at, nl - at));
        }
        if (last) line(last);
    }
    if (!r.box.empty()) show_message_box(owner, r.box, "", win::mb_ok | r.icon);
}

StorageError file_error(int sys_errno, const std::string& where, const std::string& what) {
    StorageError e{storage_trouble(0, sys_errno), where, what};
    if (sys_errno != 0) e.detail += std::string(e.detail.empty() ? "" : ": ") + std::strerror(sys_errno);
    if (!e.failed()) e.trouble = StorageTrouble::other;
    return e;
}

}  // namespace tffetch
