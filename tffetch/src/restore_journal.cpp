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
#include <cstdio>
#include <memory>

#include "db_folder.h"
#include "line_format.h"
#include "storage_failure.h"
#include "tffetch/maintenance.h"
#include "tflogic/coord.h"
#include "win/descriptor.h"
#include "win/file.h"
#include "win/path.h"
#include "win/save_file.h"

namespace tffetch {

const char* const text_restore_finished = "前回中断されたリストア（%s）を完了しました。";
const char* const text_restore_unfinished = "前回中断されたリストア（%s）を完了できませんでした。";
const char* const text_restore_unproven =
    "作業フォルダ %s にあるリストアの記録を確認できないため、ファイルを移動しませんでした。フォルダの中身を確認してください。";
const char* const text_database_left_aside =
    "データベース %s がありません。作業フォルダに残っている %s を元の場所に戻してから、もう一度起動してください。";
const char* const text_restore_replaced_since =
    "%s はリストアが中断された後に置かれたファイルのため、作業フォルダの %s で置き換えませんでした。"
    "どちらを使うか決めて、使わない方を別の場所に移してから、もう一度起動してください。";

namespace dbtools {

namespace {

// The identity the list gives the entry name of the folder held as dir
// (the entry itself, never a link's target; the folder itself for ""): the
// run folders' own (entry_identity), or "-" where the file system tells
// none, which proves nothing.
std::string list_identity(int dir, const char* name) {
    const std::string id = entry_identity(dir, name);
    return id.empty() ? "-" : id;
}

}  // namespace

int write_journal(const fs::path& work, const fs::path& into, const std::string& archive,
                  const std::vector<fs::path>& files) {
    const win::UniqueFd w = win::open_folder(work), d = win::open_folder(into);
    if (!w || !d) return errno;
    std::string text = archive;
    std::replace(text.begin(), text.end(), '\n', ' ');
    text += "\n" + list_identity(w.get(), "") + " " + list_identity(d.get(), "") + "\n";
    for (const fs::path& f : files) {
        const std::string name = f.filename().string();
        struct stat st {};
        if (::fstatat(w.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
        // The file it replaces, if any, steps aside into the work folder as
        // it is (the same file, the same identity); "-" for none.
        std::string old = "-";
        if (::fstatat(d.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) old = list_identity(d.get(), name.c_str());
        else if (errno != ENOENT) return errno;
        text += list_identity(w.get(), name.c_str()) + " " + old + " " + name + "\n";
    }
    win::SaveFile::Options o;
    o.mode = 0600;
    o.keep_mode = false;
    win::SaveFile list(w.get(), journal_name, o);
    if (list.write(text) && list.commit()) return 0;
    return list.error().value();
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

// The entry name of the folder held as dir is the file the list names
// there: the user's own, of that identity (one the file system tells).
bool listed_file(int dir, const std::string& name, const std::string& id, struct stat& st) {
    return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_uid == ::getuid() && id != "-" &&
           entry_identity(dir, name.c_str()) == id;
}

struct Listed {
    std::string name, id, old_id;
};
struct Journal {
    std::string archive;
    std::vector<Listed> files;
};

enum class Proof { none, proven, unproven };

// The list of the work folder held as work, in the database folder held as
// into, and whether it proves the folder and what it would move: none when
// there is no list. Proven only when it is a whole list of ours written for
// this very folder in this very database folder, and every file it names
// is as the restore left it: a name of a database file (no folder part, no
// control byte), each once; the restored file, where it still is in the
// work folder, a regular file of ours alone (no link, no FIFO, no second
// name) of the identity noted, and a sound database of the suite; the old
// file stepped aside, where it is, the very file that was in place.
Proof check_journal(int work, int into, Journal& j) {
    struct stat st {};
    if (::fstatat(work, journal_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Proof::none : Proof::unproven;
    // The restore's own note: a few names; never a link, a FIFO or a device.
    win::ReadRules rules;
    rules.max_bytes = std::size_t{1} << 20;
    std::string text;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::getuid() || !win::read_guarded(held(work) / journal_name, text, rules) ||
        text.empty() || text.back() != '\n')
        return Proof::unproven;
    std::vector<std::string> lines;
    for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(text.substr(at, nl - at));
    if (lines.size() < 3) return Proof::unproven;
    const std::string work_id = entry_identity(work, ""), into_id = entry_identity(into, "");
    if (work_id.empty() || into_id.empty() || lines[1] != work_id + " " + into_id) return Proof::unproven;
    j.archive = lines[0];
    j.files.clear();
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        const std::size_t a = l.find(' '), b = a == std::string::npos ? a : l.find(' ', a + 1);
        if (b == std::string::npos) return Proof::unproven;
        Listed f{l.substr(b + 1), l.substr(0, a), l.substr(a + 1, b - a - 1)};
        const std::string& n = f.name;
        // Plain file names of databases only: the list never leads out of
        // the folders, nor to a file of another name.
        if (n.size() <= 4 || !plain_name(n) || n.find_first_of("/\\") != std::string::npos ||
            strcasecmp(n.c_str() + n.size() - 4, ".mdb") != 0)
            return Proof::unproven;
        for (const Listed& seen : j.files)
            if (seen.name == n) return Proof::unproven;
        if (entry_there(work, n) &&
            (!listed_file(work, n, f.id, st) || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
             !is_our_database(held(work) / n)))
            return Proof::unproven;
        const std::string old = n + ".old";
        if (entry_there(work, old) && (f.old_id == "-" || !listed_file(work, old, f.old_id, st)))
            return Proof::unproven;
        j.files.push_back(std::move(f));
    }
    return Proof::proven;
}

// Whether the restored file waiting in the work folder may take its name
// in the database folder: the name is empty, or holds the very file the
// dead restore found there when it wrote its list (it left it in place, or
// it was set aside and put back); a file put there since, a copy of the
// user's in the old file's place included, has another identity. The line
// naming both files when it may not; "" when it may.
std::string put_there_since(const fs::path& dir, const fs::path& work_dir, int into, const Listed& f) {
    struct stat st {};
    if (!entry_there(into, f.name) || (f.old_id != "-" && listed_file(into, f.name, f.old_id, st))) return {};
    return line_format(text_restore_replaced_since, win::from_fs_path(dir / f.name).c_str(),
                       win::from_fs_path(work_dir / f.name).c_str());
}

// A file renamed from one held folder into an empty name of another: a file
// that took the name meanwhile is never replaced (EEXIST).
bool rename_into_empty(int from, const std::string& name, int to, const std::string& as) {
    errno = win::rename_noreplace(from, name.c_str(), to, as.c_str());
    return errno == 0;
}

// Puts the rest of an interrupted restore in place: every file the dead run
// had not yet renamed in is renamed in now, as it would have been (its old
// file is given up, as at the end of a restore), but only over what the
// dead run left at its name: a file put there since is the user's, and
// then nothing is replaced. Read and renamed through the work folder held
// open as work (its path work_dir, for the user), into the database folder
// held open as into. Empty when done (on the disk), else why not now:
// refused (nothing replaced), a rename that failed, or a database folder
// the disk would not sync (the list stays for the next start; a line each).
std::string finish_restore(const fs::path& dir, int into, int work, const fs::path& work_dir, const Journal& j) {
    for (const Listed& f : j.files)
        if (entry_there(work, f.name))
            if (std::string why = put_there_since(dir, work_dir, into, f); !why.empty()) return why;
    for (int index : {0, 2, 3, 4, 5, 6})
        if (find_wnd(index))
            return "他のターフォラアプリケーションが起動中です。終了してから、もう一度起動してください。";
    std::vector<std::unique_ptr<Hold>> holds;
    for (const Listed& f : j.files) {
        const std::string& n = f.name;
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
    for (const Listed& f : j.files) {
        const std::string& n = f.name;
        const std::string old = n + ".old";
        if (entry_there(work, n)) {
            // Looked at again as it is taken: what stands at the name now.
            if (std::string why = put_there_since(dir, work_dir, into, f); !why.empty()) return why;
            remove_logs(dir / n);
            const bool over = entry_there(into, n);
            if (over ? ::renameat(work, n.c_str(), into, n.c_str()) != 0 : !rename_into_empty(work, n, into, n)) {
                if (errno == EEXIST)
                    if (std::string why = put_there_since(dir, work_dir, into, f); !why.empty()) return why;
                if (!entry_there(into, n)) rename_into_empty(work, old, into, n);
                return line_format("%sを置き換えられませんでした。", win::from_fs_path(dir / n).c_str());
            }
        } else if (!entry_there(into, n) && entry_there(work, old)) {
            // Nothing to put in its place: the old file goes back.
            rename_into_empty(work, old, into, n);
        }
    }
    stop_point("restore-finished");
    // Finished only once the names are on the disk. Until then the list
    // stays, and still proves the folder: the next start finds nothing
    // left to rename and syncs again.
    if (const int synced = win::sync_folder(into); synced != 0) {
        const StorageError e = file_error(synced, win::from_fs_path(dir.has_filename() ? dir : dir.parent_path()), "sync");
        log_storage_error(e);
        return storage_error_text(e);
    }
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

// What the work folders left in the database folder (by a run that died,
// or the user's of that name) that were not removed say: those holding a
// restore's list that does not prove them (a copy of a dead restore's
// folder, a list that names what the restore did not leave), which moved
// nothing; and those holding an old database missing from the folder,
// where a start that went on would let the next registration make an
// empty one in its place.
struct LeftFolders {
    std::vector<std::string> unproven, aside;
};

LeftFolders folders_left(const fs::path& dir, int into) {
    LeftFolders said;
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
        Journal j;
        if (check_journal(work.get(), into, j) == Proof::unproven)
            said.unproven.push_back(line_format(text_restore_unproven, win::from_fs_path(dir / name).c_str()));
        for (const std::string& old : old_files_missing(work.get(), into)) {
            const std::string db = win::from_fs_path(dir / old.substr(0, old.size() - 4));
            said.aside.push_back(
                line_format(text_database_left_aside, db.c_str(), win::from_fs_path(dir / name / old).c_str()));
        }
    }
    return said;
}

}  // namespace

bool recover_database_folder(const std::string& folder, std::vector<std::string>& said, bool* look) {
    bool go_on = true;
    const fs::path dir = win::to_fs_path(folder);
    const win::UniqueFd into = win::open_folder(dir);
    if (!into) return true;
    // A list that proves its folder proves it a restore's, whatever its mark
    // says (a mark lost or written by an older version): the list names
    // what it moves.
    // Checked once a folder (the check reads each database whole): a list
    // found to prove a folder without a mark is the one its step finishes.
    int proven_work = -1;
    Journal proven;
    auto by_journal = [&](int work) -> const char* {
        if (check_journal(work, into.get(), proven) != Proof::proven) return nullptr;
        proven_work = work;
        return journal_name;
    };
    sweep_run_folders(
        dir, work_prefix,
        [&](const fs::path& work_dir, int work) {
            Journal j;
            const bool checked = work == proven_work;
            proven_work = -1;
            if (checked) j = std::move(proven);
            switch (checked ? Proof::proven : check_journal(work, into.get(), j)) {
                case Proof::none:
                    // Without a list no file was replaced and the folder is
                    // a leftover; still, a database never goes with it.
                    for (const std::string& old : old_files_missing(work, into.get()))
                        ::renameat(work, old.c_str(), into.get(), old.substr(0, old.size() - 4).c_str());
                    return true;
                case Proof::unproven:
                    // Nothing moves and the folder stays; the user is told
                    // where it is (folders_left).
                    return false;
                case Proof::proven:
                    break;
            }
            std::string why = finish_restore(dir, into.get(), work, work_dir, j);
            if (why.empty()) {
                said.push_back(line_format(text_restore_finished, j.archive.c_str()));
                return true;
            }
            said.push_back(line_format(text_restore_unfinished, j.archive.c_str()));
            // A line each: a row of the message window holds one.
            for (std::size_t at = 0;;) {
                const std::size_t nl = why.find('\n', at);
                said.push_back(why.substr(at, nl - at));
                if (nl == std::string::npos) break;
                at = nl + 1;
            }
            go_on = false;
            return false;
        },
        by_journal);
    if (!go_on) return false;
    const LeftFolders left = folders_left(dir, into.get());
    said.insert(said.end(), left.unproven.begin(), left.unproven.end());
    said.insert(said.end(), left.aside.begin(), left.aside.end());
    if (look && !left.unproven.empty()) *look = true;
    return left.aside.empty();
}

}  // namespace tffetch
