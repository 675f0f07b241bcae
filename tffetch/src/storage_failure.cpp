// Registration failures of the storage, in the user's words.
#include "storage_failure.h"

#include <cstring>
#include <filesystem>

#include "win/msgbox.h"
#include "win/path.h"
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

unsigned storage_icon(StorageTrouble t) {
    return t == StorageTrouble::busy ? win::mb_iconwarning : win::mb_iconerror;
}

ToolResult storage_result(const std::string& reason, StorageError e) {
    if (!e.failed()) e.trouble = StorageTrouble::other;
    log_storage_error(e);
    ToolResult r;
    r.lines = reason;
    if (!e.detail.empty()) r.lines += "\n    " + e.detail;
    r.box = storage_error_text(e);
    r.icon = storage_icon(e.trouble);
    return r;
}

StorageError file_error(int sys_errno, const std::string& where, const std::string& what) {
    StorageError e{storage_trouble(0, sys_errno), where, what};
    if (sys_errno != 0) e.detail += std::string(e.detail.empty() ? "" : ": ") + std::strerror(sys_errno);
    if (!e.failed()) e.trouble = StorageTrouble::other;
    return e;
}

}  // namespace tffetch
