// Restores that died half way: the next start finishes what their list
// names, and removes the work folders that runs which died left behind.
#include "restore_journal.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "db_folder.h"
#include "line_format.h"
#include "tffetch/maintenance.h"
#include "tflogic/coord.h"
#include "win/descriptor.h"
#include "win/file.h"
#include "win/path.h"

namespace tffetch {

const char* const text_restore_finished = "前回中断されたリストア（%s）を完了しました。";
const char* const text_restore_unfinished = "前回中断されたリストア（%s）を完了できませんでした。";
const char* const text_database_left_aside =
    "データベース %s がありません。作業フォルダに残っている %s を元の場所に戻してから、もう一度起動してください。";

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

// A held folder's path, through which a path-only reader reaches the very
// folder held (whatever its name leads to meanwhile).
fs::path held(int dir) { return fs::path("/proc/self/fd") / std::to_string(dir); }

bool entry_there(int dir, const std::string& name) {
    struct stat st {};
    return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool read_journal(int work, std::string& archive, std::vector<std::string>& names) {
    // The restore's own note: a few names; never a link, a FIFO or a device.
    win::ReadRules rules;
    rules.max_bytes = std::size_t{1} << 20;
    std::string text;
    if (!win::read_guarded(held(work) / journal_name, text, rules)) return false;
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
// file is given up, as at the end of a restore). Read and renamed through
// the work folder held open as work, into the database folder held open as
// into. Empty when done, else why not now: refused (nothing replaced) or a
// rename that failed (the list stays for the next start).
std::string finish_restore(const fs::path& dir, int into, int work, const std::vector<std::string>& names) {
    for (int index : {0, 2, 3, 4, 5, 6})
        if (find_wnd(index))
            return "他のターフォラアプリケーションが起動中です。終了してから、もう一度起動してください。";
    std::vector<std::unique_ptr<Hold>> holds;
    for (const std::string& n : names) {
        if (!entry_there(work, n) || !entry_there(into, n)) continue;
        auto h = std::make_unique<Hold>();
        if (Taken t = h->take(dir / n); t != Taken::held) {
            // Refused before anything is replaced: the databases already
            // taken go back to write-ahead mode, as they were.
            for (auto& taken : holds) taken->put_back();
            return not_taken(*h, t, "データベースが使用中です。使っているプログラムを終了してから、もう一度起動してください。");
        }
        holds.push_back(std::move(h));
    }
    for (const std::string& n : names) {
        const std::string old = n + ".old";
        if (entry_there(work, n)) {
            remove_logs(dir / n);
            if (::renameat(work, n.c_str(), into, n.c_str()) != 0) {
                if (!entry_there(into, n)) ::renameat(work, old.c_str(), into, n.c_str());
                return line_format("%sを置き換えられませんでした。", win::from_fs_path(dir / n).c_str());
            }
        } else if (!entry_there(into, n) && entry_there(work, old)) {
            // Nothing to put in its place: the old file goes back.
            ::renameat(work, old.c_str(), into, n.c_str());
        }
    }
    ::fsync(into);
    return {};
}

// The old databases a work folder without a list holds (a restore's
// "<name>.old") whose name is missing in the database folder.
std::vector<std::string> old_files_missing(int work, int into) {
    std::vector<std::string> found;
    win::for_each_entry(work, [&](const char* name, unsigned char) {
        const std::string_view n = name;
        if (n.size() > 4 && n.substr(n.size() - 4) == ".old" && !entry_there(into, std::string(n.substr(0, n.size() - 4))))
            found.emplace_back(n);
        return true;
    });
    return found;
}

// The work folders left in the database folder (by a run that died, or the
// user's of that name) that hold an old database missing from it: a start
// that went on would let the next registration make an empty one in its
// place. The lines that say so, none when there is none.
std::vector<std::string> databases_left_aside(const fs::path& dir, int into) {
    std::vector<std::string> said;
    std::vector<std::string> names;
    win::for_each_entry(into, [&](const char* name, unsigned char) {
        const std::string_view n = name;
        if (n.size() == work_prefix.size() + 6 && n.substr(0, work_prefix.size()) == work_prefix) names.emplace_back(n);
        return true;
    });
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const win::UniqueFd work = win::open_at(into, name.c_str(), O_RDONLY | O_DIRECTORY);
        // A run that lives (it holds the lock) is still at work in it.
        if (!work || ::flock(work.get(), LOCK_EX | LOCK_NB) != 0) continue;
        for (const std::string& old : old_files_missing(work.get(), into)) {
            const std::string db = win::from_fs_path(dir / old.substr(0, old.size() - 4));
            said.push_back(line_format(text_database_left_aside, db.c_str(), win::from_fs_path(dir / name / old).c_str()));
        }
    }
    return said;
}

}  // namespace

bool recover_database_folder(const std::string& folder, std::vector<std::string>& said) {
    bool go_on = true;
    const fs::path dir = win::to_fs_path(folder);
    const win::UniqueFd into = win::open_folder(dir);
    if (!into) return true;
    // A whole list proves the folder a restore's, whatever its mark says (a
    // mark lost to a power cut): the list names what it moves.
    auto by_journal = [](int work) -> const char* {
        std::string archive;
        std::vector<std::string> names;
        return read_journal(work, archive, names) ? journal_name : nullptr;
    };
    sweep_run_folders(
        dir, work_prefix,
        [&](const fs::path&, int work) {
            std::string archive;
            std::vector<std::string> names;
            if (!read_journal(work, archive, names)) {
                // Without a list no file was replaced and the folder is a
                // leftover; still, a database never goes with it.
                for (const std::string& old : old_files_missing(work, into.get()))
                    ::renameat(work, old.c_str(), into.get(), old.substr(0, old.size() - 4).c_str());
                return true;
            }
            std::string why = finish_restore(dir, into.get(), work, names);
            if (why.empty()) {
                said.push_back(line_format(text_restore_finished, archive.c_str()));
                return true;
            }
            said.push_back(line_format(text_restore_unfinished, archive.c_str()));
            said.push_back(why);
            go_on = false;
            return false;
        },
        by_journal);
    if (!go_on) return false;
    const std::vector<std::string> aside = databases_left_aside(dir, into.get());
    said.insert(said.end(), aside.begin(), aside.end());
    return aside.empty();
}

}  // namespace tffetch
