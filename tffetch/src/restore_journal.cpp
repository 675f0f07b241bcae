// Restores that died half way: the next start finishes what their list
// names, and removes the work folders that runs which died left behind.
#include "restore_journal.h"

#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "db_folder.h"
#include "line_format.h"
#include "tffetch/maintenance.h"
#include "tflogic/coord.h"
#include "win/file.h"
#include "win/path.h"

namespace tffetch {

const char* const text_restore_finished = "前回中断されたリストア（%s）を完了しました。";
const char* const text_restore_unfinished = "前回中断されたリストア（%s）を完了できませんでした。";

namespace dbtools {

int write_journal(const fs::path& work, const std::string& archive, const std::vector<fs::path>& files) {
    const fs::path part = work / "restore.lst.part";
    int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    std::string text = archive;
    std::replace(text.begin(), text.end(), '\n', ' ');
    text += '\n';
    for (const fs::path& f : files) text += f.filename().string() + "\n";
    int error = 0;
    // A short write is followed by one that says why (a full disk).
    for (std::size_t at = 0; at < text.size() && !error;) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno != EINTR) error = errno;
        if (n > 0) at += static_cast<std::size_t>(n);
    }
    if (!error && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    std::error_code ec;
    if (!error) fs::rename(part, work / journal_name, ec);
    if (ec) error = ec.value();
    if (error) return error;
    int d = ::open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
        ::fsync(d);
        ::close(d);
    }
    return 0;
}

}  // namespace dbtools

using namespace dbtools;

namespace {

bool read_journal(const fs::path& work, std::string& archive, std::vector<std::string>& names) {
    // The restore's own note: a few names; never a link, a FIFO or a device.
    win::ReadRules rules;
    rules.max_bytes = std::size_t{1} << 20;
    std::string text;
    if (!win::read_guarded(work / journal_name, text, rules)) return false;
    std::vector<std::string> lines;
    for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(text.substr(at, nl - at));
    if (lines.size() < 2) return false;
    archive = lines.front();
    names.assign(lines.begin() + 1, lines.end());
    // Plain file names of databases only: the list never leads out of the folders.
    for (const std::string& n : names)
        if (n.size() <= 4 || n.find('/') != std::string::npos || strcasecmp(n.c_str() + n.size() - 4, ".mdb") != 0)
            return false;
    return true;
}

// Puts the rest of an interrupted restore in place: every file the dead run
// had not yet renamed in is renamed in now, as it would have been (its old
// file is given up, as at the end of a restore). Empty when done, else why
// not now: refused (nothing replaced) or a rename that failed (the list
// stays for the next start).
std::string finish_restore(const fs::path& dir, const fs::path& work, const std::vector<std::string>& names) {
    for (int index : {0, 2, 3, 4, 5, 6})
        if (find_wnd(index))
            return "他のターフォラアプリケーションが起動中です。終了してから、もう一度起動してください。";
    std::vector<std::unique_ptr<Hold>> holds;
    std::error_code ec;
    for (const std::string& n : names) {
        if (!fs::exists(work / n, ec) || !fs::exists(dir / n, ec)) continue;
        auto h = std::make_unique<Hold>();
        if (Taken t = h->take(dir / n); t != Taken::held) {
            // Refused before anything is replaced: the databases already
            // taken go back to write-ahead mode, as they were.
            for (auto& held : holds) held->put_back();
            return not_taken(*h, t, "データベースが使用中です。使っているプログラムを終了してから、もう一度起動してください。");
        }
        holds.push_back(std::move(h));
    }
    for (const std::string& n : names) {
        const fs::path fresh = work / n, target = dir / n, old = work / (n + ".old");
        if (fs::exists(fresh, ec)) {
            remove_logs(target);
            fs::rename(fresh, target, ec);
            if (ec) {
                if (!fs::exists(target, ec)) fs::rename(old, target, ec);
                return line_format("%sを置き換えられませんでした。", win::from_fs_path(target).c_str());
            }
        } else if (!fs::exists(target, ec) && fs::exists(old, ec)) {
            // Nothing to put in its place: the old file goes back.
            fs::rename(old, target, ec);
        }
    }
    fs::remove(work / journal_name, ec);
    return {};
}

}  // namespace

bool recover_database_folder(const std::string& folder, std::vector<std::string>& said) {
    bool go_on = true;
    const fs::path dir = win::to_fs_path(folder);
    sweep_run_folders(dir, work_prefix, [&](const fs::path& work) {
        std::string archive;
        std::vector<std::string> names;
        if (!read_journal(work, archive, names)) {
            // Without a list no file was replaced and the folder is a
            // leftover; still, a database never goes with it.
            std::error_code ec;
            for (fs::directory_iterator it(work, ec), end; !ec && it != end; it.increment(ec)) {
                const fs::path old = it->path();
                if (old.extension() != ".old") continue;
                std::error_code e2;
                if (!fs::exists(dir / old.stem(), e2)) fs::rename(old, dir / old.stem(), e2);
            }
            return true;
        }
        std::string why = finish_restore(dir, work, names);
        if (why.empty()) {
            said.push_back(line_format(text_restore_finished, archive.c_str()));
            return true;
        }
        said.push_back(line_format(text_restore_unfinished, archive.c_str()));
        said.push_back(why);
        go_on = false;
        return false;
    });
    return go_on;
}

}  // namespace tffetch
