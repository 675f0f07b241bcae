// The registration command's run: the databases opened (and made for a new
// user), one run of a database folder at a time, the waiting archives
// registered in batches, the registered ones moved or noted.
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <future>
#include <optional>
#include <system_error>
#include <utility>

#include "line_format.h"
#include "registration.h"
#include "storage_failure.h"
#include "tffetch/doc.h"
#include "tflogic/coord.h"
#include "tflogic/db.h"
#include "tflogic/reghistory.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/registry.h"
#include "zq_odbc.h"
#include "zq_regarc.h"
#include "zq_register.h"
#include "zq_storage.h"
#include "zq_yosou.h"

namespace fs = std::filesystem;

namespace tffetch {

namespace {

const char* const kDbInitFailed = "ＤＢの初期化に失敗しました。";
const char* const kWaitingForRegistration = "他のﾌﾟﾛｸﾞﾗﾑがﾃﾞｰﾀ登録中です。終了を待っています。";
const char* const kBatchLost =
    "データベースへの書き込みを確定できなかったため、ファイル %s の登録を取り消しました。[code=%d]";
// Committed, but the disk would not take the main database's log: the
// archive stays with its record for the next run to settle.
const char* const kBatchNotOnDisk =
    "データベースへの書き込みをディスクに保存できなかったため、ファイル %s はまだ登録済みとして扱いません。次の登録で確かめます。[code=%d]";
// Said after a run that was killed and after one that could not move its
// archives alike.
const char* const kRegisteredBefore = "ファイル %s は以前の登録で登録済みのため、登録しません。";
// Records that name nothing a run could have recorded.
const char* const kRecordNotMoved =
    "登録の記録にある %s はダウンロードフォルダのアーカイブとして扱えないため、移動しません。";
const char* const kLinkNotRegistered =
    "ファイル %s はダウンロードフォルダのリンクのため、保存フォルダへ移動できません。登録しません。";
const char* const kRecordNotListed = "登録の記録にある %s は登録するファイルの一覧にないため、登録済みとして扱いません。";
// A record without the prediction database's proof: the batch reached the
// main database only.
const char* const kFedAgain =
    "ファイル %s は以前の登録で登録済みですが、予想用データベースに登録されていないため、予想用データを登録し直します。";
const char* const kNotFedAgain = "ファイル %s の予想用データを登録し直せませんでした。次の登録で登録し直します。";
// The moves, or the notes of archives left in place, did not reach the
// disk: their records stay for the next run to settle.
const char* const kMovesNotOnDisk = "フォルダ %s をディスクに保存できませんでした。[%s]";
const char* const kRecordKept =
    "ファイル %s の移動または記録をディスクに保存できなかったため、登録の記録を残します。次の登録で確かめます。";

// Waits for the other run of the database folder to end (the interface
// keeps working); that run may have registered and moved the same archives
// meanwhile, so the list is taken again (pass_over_taken) with the entries'
// files as they were when the wait began (before) and its start
// (waited_from). false when the stop command ended the wait.
bool wait_for_other_run(ArchiveListRef doc, FolderLock& one_run, std::vector<std::optional<FileId>>& before,
                        long long& waited_from) {
    say(kWaitingForRegistration);
    waited_from = static_cast<long long>(std::time(nullptr));
    for (const std::string& p : doc.paths) before.push_back(file_id(p));
    while (!one_run.take()) {
        if (stop_requested()) {
            say("登録は終了しました。");
            return false;
        }
        pump();
        ::usleep(20000);
    }
    return true;
}

// Without both databases every archive with horse records would fail at
// its prediction feeder: a database that cannot be made ends the run.
// They are made and opened off the window's thread: a new user's databases
// take a while, and so do the start-up upgrades of an older one.
bool open_databases(const std::string& main_db, const std::string& pred_db, const fs::path& db_folder) {
    const unsigned long long made_mark = zqb_storage_mark();
    bool made = false, started = false;
    run_off_thread([&] {
        made = make_new_databases(main_db, pred_db, [](const std::string& s) { say(s); }) == 0;
        started = made && ZQB_start(main_db.c_str()) == 1;
        if (started) ZQB_OpenHSDB(pred_db.c_str());
        else ZQB_end();
    });
    if (!started) {
        // A database that could not be made is said with why (ZQB_start
        // shows its own failure itself).
        StorageError e = made ? StorageError{} : zqb_storage_error_since(made_mark, win::from_fs_path(db_folder));
        const bool why = e.failed() && e.trouble != StorageTrouble::other;
        box(why ? std::string(kDbInitFailed) + "\n\n" + storage_error_text(e) : std::string(kDbInitFailed), "",
            win::mb_iconerror);
        say(kDbInitFailed);
        return false;
    }
    ZQB_SetUpdateAnswer(win::get_profile_int("OPTION", "OWRITE", 0) != 0 ? ask_overwrite : nullptr);
    return true;
}

// The archives of one run. They share one transaction (a savepoint per
// file) until it has run zol_batch_seconds(): it commits at the end of the
// archive in hand then, after a stop or a failed archive, and after the
// last one. Each archive is recorded as registered in the database with
// its data (zq_regarc.h): until its batch commits it is registered only
// here; once it has, it is settled at once (moved, or noted) and its record
// goes, so that a run killed later leaves nothing committed to register
// again, and one killed in between leaves the record, by which the next run
// settles it. The log's checkpoint the commit would have run (seconds on a
// season's log) comes after them. The commit, the moves and the checkpoint
// run off the window's thread.
struct Run {
    ArchiveListRef doc;
    RegisteredNotes& notes;
    int registered = 0;
    bool tried = false;
    bool to_move = false;  // an archive of the download folder was registered
    std::vector<size_t> uncommitted{};
    std::vector<std::optional<FileId>> ids = std::vector<std::optional<FileId>>(doc.paths.size());
    std::vector<char> moved = std::vector<char>(doc.paths.size());
    std::string last_committed = doc.last_file;

    // Registered archives: those of the download folder go to the save
    // folder, the others (and those that could not move) are noted where
    // they lie for a run that waits for this one. Then the record of each
    // one settled goes; one that could not move keeps it, so the next run
    // moves it rather than registering it again.
    // The records of settled archives go only once what settled them is on
    // the disk: the moves (their folders synced) and the notes. A folder or
    // a list the disk will not take keeps its archives' records, each said,
    // so the next run finds them and settles the archives again rather
    // than register them twice.
    struct Settled {
        std::vector<std::string> at_once;  // nothing on the disk to wait for
        std::vector<std::string> moved;    // by a move
        std::vector<std::string> noted;    // by a note
    };
    void forget_settled(const Settled& s, FolderSync& folders, bool noted_on_disk, const char* stop = nullptr) {
        std::vector<std::string> forget = s.at_once;
        const bool moved_on_disk = folders.flush();
        if (!moved_on_disk)
            say(line_format(kMovesNotOnDisk, shown_name(win::from_fs_path(folders.failed())).c_str(),
                            std::strerror(folders.error())));
        for (const auto& [list, on_disk] : {std::pair{&s.moved, moved_on_disk}, std::pair{&s.noted, noted_on_disk}}) {
            for (const std::string& p : *list) {
                if (on_disk) {
                    forget.push_back(p);
                } else {
                    say(line_format(kRecordKept, shown_name(file_part(p)).c_str()));
                }
            }
        }
        if (stop) stop_point(stop);
        zqb_forget_regarc(forget);
        zqb_prune_regarc_proofs();
    }

    void settle(const std::vector<size_t>& done) {
        std::vector<RegisteredEntry> noted;
        Settled settled;
        const DownloadFolder downloads;
        FolderSync folders;
        const long long now = static_cast<long long>(std::time(nullptr));
        for (size_t k : done) {
            bool gone = false;
            if (doc.moves[k] == 1) {
                to_move = true;
                // The file that registered, still an entry of the download
                // folder, is the one that moves.
                FileId id;
                const bool there = downloads.where(doc.paths[k], id) == DownloadFolder::Found::file &&
                                   (k >= ids.size() || !ids[k] || (ids[k]->dev == id.dev && ids[k]->ino == id.ino));
                gone = move_or_say(downloads, doc.paths[k], there ? &id : nullptr, folders);
                moved[k] = gone;
            }
            if (!gone && k < ids.size() && ids[k]) noted.push_back({*ids[k], now, doc.paths[k]});
            if (gone) {
                settled.moved.push_back(doc.paths[k]);
            } else if (doc.moves[k] != 1) {
                (k < ids.size() && ids[k] ? settled.noted : settled.at_once).push_back(doc.paths[k]);
            }
        }
        const bool noted_on_disk = noted.empty() || notes.note(noted);
        // The moves are on the disk before their records go: a power cut
        // cannot bring an archive back into the download folder without it.
        forget_settled(settled, folders, noted_on_disk, "batch-settled");
    }

    // The prediction rows of an archive whose batch reached the main
    // database only, fed again in a batch of their own, with its record and
    // proof written again: true once committed.
    static bool feed_again(const RegisteredArchive& r) {
        Unpacked u = list_and_unpack(r.path);
        if (begin_zol_batch() != 1) {
            discard_folder(std::move(u.work));
            return false;
        }
        const int fed = feed_listed(
            r.path, u.listed, u.work.get(), [&](const std::string&) { return u.unpacked; }, registration_progress,
            registration_message);
        discard_folder(std::move(u.work));
        const bool noted = fed == 0 && zqb_note_regarc(r) == 1;
        return end_zol_batch(noted ? 1 : 0) == 1 && noted;
    }

    // Before anything is unpacked: the archives a run that ended before
    // settling them recorded (killed between its commit and its moves, or
    // one that could not move them). Each that still lies where it was,
    // unchanged, is settled as that run would have settled it, with a line,
    // and is not registered again; a record whose file is gone or changed
    // goes. A record is acted on only when it names what a run could have
    // recorded (the rows come from a database file, which a restore or an
    // editor may have written): an archive to move, a file of the download
    // folder itself (DownloadFolder); one to note, an entry of this run's
    // list. Any other record goes with a line, and nothing is done with the
    // file it names; its entry in the list, if any, registers as any other.
    // The entry of a record settled is registered (moved ones leave the
    // list at the end). A record without the prediction database's proof
    // (zq_regarc.h) has the archive's prediction rows fed again first, with
    // a line of its own; where that fails the record stays, and the
    // archive where it lies, for the next run to try again.
    void settle_recorded() {
        std::vector<std::optional<FileId>> listed(doc.paths.size());
        std::vector<size_t> taken;  // entries settled here
        run_off_thread([&] {
            zqb_ensure_regarc_table();
            std::vector<RegisteredArchive> recorded, proofs;
            if (zqb_read_regarc(recorded) != 1) return;
            // A batch that reached the prediction database only left proofs
            // of archives that register again.
            if (recorded.empty()) {
                zqb_prune_regarc_proofs();
                return;
            }
            // Without the prediction database, or its proofs unread, none is
            // fed again.
            const bool proofs_read = ZQB_IsHSDB() && zqb_read_regarc_proofs(proofs) == 1;
            for (size_t k = 0; k < doc.paths.size() && static_cast<int>(k) < doc.count; ++k)
                listed[k] = file_id(doc.paths[k]);
            const DownloadFolder downloads;
            std::vector<RegisteredEntry> noted;
            Settled settled;
            FolderSync folders;
            const long long now = static_cast<long long>(std::time(nullptr));
            for (const RegisteredArchive& r : recorded) {
                FileId id;
                if (r.move == 1) {
                    const DownloadFolder::Found found = downloads.find(r.path, id);
                    if (found == DownloadFolder::Found::refused) {
                        say(line_format(kRecordNotMoved, shown_name(r.path).c_str()));
                        settled.at_once.push_back(r.path);
                        continue;
                    }
                    if (found == DownloadFolder::Found::gone) {  // moved
                        settled.at_once.push_back(r.path);
                        continue;
                    }
                } else {
                    const std::optional<FileId> at = file_id(r.path);
                    if (!at) {
                        settled.at_once.push_back(r.path);
                        continue;
                    }
                    id = *at;
                }
                if (id.size != r.size || id.mtime_ns != r.mtime_ns) {  // another file now
                    settled.at_once.push_back(r.path);
                    continue;
                }
                // Its entry in the list: the same file.
                size_t k = doc.paths.size();
                for (size_t i = 0; i < listed.size(); ++i)
                    if (listed[i] == id) k = i;
                const bool in_list = k < doc.paths.size();
                if (r.move != 1 && !in_list) {
                    say(line_format(kRecordNotListed, shown_name(r.path).c_str()));
                    settled.at_once.push_back(r.path);
                    continue;
                }
                // The name the user knows: the entry's, for a file noted.
                const std::string& path = r.move == 1 ? r.path : doc.paths[k];
                // An entry passed over for another run is settled already.
                const bool passed = in_list && doc.states[k] == arc_registered;
                if (in_list) taken.push_back(k);
                if (proofs_read && !zqb_regarc_proved(proofs, r)) {
                    const std::string name = shown_name(file_part(path));
                    say(line_format(kFedAgain, name.c_str()));
                    if (!feed_again(r)) {
                        say(line_format(kNotFedAgain, name.c_str()));
                        continue;  // the record stays: the next run tries again
                    }
                } else if (!passed) {
                    say(line_format(kRegisteredBefore, shown_name(file_part(path)).c_str()));
                }
                if (r.move == 1) {
                    to_move = true;
                    if (move_or_say(downloads, r.path, &id, folders)) {
                        if (in_list) moved[k] = 1;
                        settled.moved.push_back(r.path);
                        continue;
                    }
                    // The record stays: the next run moves it.
                } else {
                    settled.noted.push_back(r.path);
                }
                noted.push_back({id, now, path});
            }
            const bool noted_on_disk = noted.empty() || notes.note(noted);
            forget_settled(settled, folders, noted_on_disk);
        });
        for (size_t k : taken) doc.states[k] = arc_registered;
        if (!taken.empty()) refresh(0);
    }

    bool commit() {
        const unsigned long long storage_mark = zqb_storage_mark();
        std::vector<size_t> batch;
        batch.swap(uncommitted);
        int done = 0, code = 0;
        run_off_thread([&] {
            done = end_zol_batch(1);
            if (done != 1) {
                code = ZQB_GetLastError();
                return;
            }
            // What the batch committed is on the disk (ZQB_EndBatch) before
            // anything is done because it was committed.
            stop_point("batch-committed");
            settle(batch);
            ZQB_BatchCheckpoint();
        });
        if (done == 1) {
            last_committed = doc.last_file;
            return true;
        }
        // Its files are gone from the database, or are there but may not
        // outlive a power cut: they wait, unmoved; a next run registers the
        // first again and settles the second by their records.
        for (size_t k : batch) {
            doc.states[k] = arc_waiting;
            --registered;
            say(line_format(done == 2 ? kBatchNotOnDisk : kBatchLost, file_part(doc.paths[k]).c_str(), code));
        }
        tell_storage_failure(storage_mark, say, box);
        doc.last_file = last_committed;
        refresh(0);
        return false;
    }

    // Every waiting entry in order, until a stop, a failed archive or a
    // batch that could not commit.
    void register_waiting() {
        std::vector<size_t> order;
        const DownloadFolder downloads;
        for (int i = 0; i < doc.count && i < static_cast<int>(doc.paths.size()); ++i) {
            const size_t k = static_cast<size_t>(i);
            if (doc.states[k] != arc_waiting) continue;
            // A link to move cannot leave the folder: refused before it
            // registers, or every later run would register it again.
            if (doc.moves[k] == 1 && downloads.holds_link(doc.paths[k])) {
                say(line_format(kLinkNotRegistered, shown_name(file_part(doc.paths[k])).c_str()));
                continue;
            }
            order.push_back(k);
        }
        // The next archive is listed and unpacked on a thread of its own
        // while one registers (its folder removed with it when the run ends
        // first).
        auto unpack_next = [&](size_t at) {
            if (at >= order.size()) return std::future<Unpacked>();
            return std::async(std::launch::async | std::launch::deferred, list_and_unpack, doc.paths[order[at]]);
        };
        std::future<Unpacked> next = unpack_next(0);
        for (size_t at = 0; at < order.size(); ++at) {
            const size_t k = order[at];
            doc.index = static_cast<int>(k);
            refresh(1);
            const std::string path = doc.paths[k];
            const std::string name = file_part(path);
            say(line_format("ファイル %s の登録を開始します。", name.c_str()));
            doc.states[k] = arc_registering;
            tried = true;
            set_arcfilename(path.c_str());
            ids[k] = file_id(path);
            // A batch begins with the write lock, which another program
            // writing may hold for a while.
            run_off_thread([] { begin_zol_batch(); });
            // The archive may still be unpacking (a large one, a busy
            // machine): the window answers meanwhile.
            wait_pumping([&] { return next.wait_for(std::chrono::milliseconds(10)) != std::future_status::timeout; });
            Unpacked u = next.get();
            next = unpack_next(at + 1);
            const int r = register_listed(
                path, u.listed, u.work.get(), [&](const std::string&) { return u.unpacked; }, registration_progress,
                registration_message);
            discard_folder(std::move(u.work));  // the members left go with the folder
            if (r == -1) {
                say(line_format("ファイル %s の登録に失敗しました。", name.c_str()));
                break;
            }
            // Recorded with its data: committed with them, or gone with them.
            if (ids[k]) zqb_note_regarc({path, ids[k]->size, ids[k]->mtime_ns, doc.moves[k] == 1 ? 1 : 0});
            doc.last_file = path;
            say(line_format("ファイル %s の登録が終了しました。", name.c_str()));
            doc.states[k] = arc_registered;
            ++registered;
            uncommitted.push_back(k);
            refresh(1);
            stop_point("archive-registered:" + name);
            if (stop_requested()) break;
            if (zol_batch_due() && !commit()) break;
            // A stop taken while the batch committed ends the run here.
            if (stop_requested()) break;
        }
        // An archive unpacked for nothing goes with its folder.
        if (next.valid()) discard_folder(next.get().work);
    }

    // The archives moved leave the list; the notes lose what is gone.
    void finish() {
        if (to_move) {
            leave_list(doc, moved);
            say("登録ﾌｧｲﾙを移動しています。");
            doc.marker = 0;
            refresh(0);
        }
        if (tried) notes.write();
    }
};

}  // namespace

int run_registration(ArchiveListRef doc, const RegisterPaths& paths, const RegisterSinks& sinks) {
    if (doc.busy) return -1;
    struct Lent {
        const RegisterSinks* before;
        ~Lent() { end_run(before); }
    } lent{begin_run(sinks)};
    doc.busy = 1;
    doc.index = 0;
    doc.marker = 1;

    // Nothing is written while a result total reads the databases.
    if (is_result_total(paths.data_folder.empty() ? nullptr : paths.data_folder.c_str())) {
        box(text_result_total, "", win::mb_iconinformation);
        say(text_result_total);
        doc.busy = 0;
        return -1;
    }

    const std::string main_db = paths.main_db.empty() ? std::string(get_mdb_path()) : paths.main_db;
    const std::string pred_db = paths.prediction_db.empty() ? std::string(get_newmdb_path()) : paths.prediction_db;
    // One registration of a database folder at a time, whatever runtime
    // folder each program coordinates through: two at once made the same
    // new databases over each other and both failed. The second waits for
    // the first to end (the stop command ends the wait), then registers.
    const fs::path db_folder = win::to_fs_path(main_db).parent_path();
    {
        std::error_code ec;
        fs::create_directories(db_folder, ec);
    }
    FolderLock one_run(db_folder);
    std::vector<std::optional<FileId>> before;
    long long waited_from = 0;
    const bool waited = !one_run.take();
    if (waited && !wait_for_other_run(doc, one_run, before, waited_from)) {
        doc.busy = 0;
        return -1;
    }
    // Read once the folder is the run's own.
    RegisteredNotes notes(db_folder);
    std::vector<size_t> skipped;  // entries the run waited for registered
    if (waited) pass_over_taken(doc, before, waited_from, notes, skipped);
    if (!open_databases(main_db, pred_db, db_folder)) {
        doc.busy = 0;
        return -1;
    }

    RunDiscards discards;
    Run run{doc, notes};
    // What another run registered while this one waited is settled as if
    // this one had, and so is what a run that was killed had committed.
    if (!skipped.empty()) run_off_thread([&] { run.settle(skipped); });
    run.settle_recorded();
    run.register_waiting();
    // The archive in hand and those before it (a failed file went back
    // alone).
    run.commit();
    run.finish();
    discards.wait();
    say("登録は終了しました。");
    ZQB_SetUpdateAnswer(nullptr);
    // The connections close (the last one copies its log into the
    // database) and the logs are emptied off the window's thread.
    StorageError main_log, pred_log;
    run_off_thread([&] {
        ZQB_end();
        ZQB_CloseHSDB();
        if (run.tried) {
            main_log = empty_log(main_db);
            pred_log = empty_log(pred_db);
        }
    });
    if (run.tried) {
        // A log the storage kept beside its database holds what was
        // registered; the user is told, the records are not lost.
        tell_log_kept(main_log.failed() ? main_log : pred_log, say, box);
        // The suite's running programs read what is committed now (an
        // archive that failed keeps the members registered before it).
        tell_data_registered();
    }
    doc.busy = 0;
    if (!win::write_profile_string("FILES", "LAST", doc.last_file.c_str()))
        tell_setting_unwritten("FILES", "LAST", doc.last_file, say);
    return run.registered;
}

}  // namespace tffetch
