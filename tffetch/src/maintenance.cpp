// The maintenance commands of the document: compaction through dbpack,
// chained over the three database files, and the repair of the results-2
// table. Backup, restore and arrange live in backup.cpp, restore.cpp and
// arrange.cpp; all of them are mapped on the document here.
#include "tffetch/maintenance.h"

#include "line_format.h"
#include "run_folder.h"
#include "storage_failure.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "tffetch/doc.h"
#include "tfbase/system.h"
#include "tffetch/register.h"
#include "tflogic/coord.h"
#include "tflogic/db.h"
#include "tflogic/theory.h"
#include "ui/app.h"
#include "ui/gdi.h"
#include "ui/remote.h"
#include "ui/watch.h"
#include "ui/window.h"
#include "win/clock.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/process.h"
#include "zq_odbc.h"
#include "zq_storage.h"
#include "zq_userdb.h"
#include "upgrade.h"

namespace tffetch {

const char* const compact_window_title = "最適化処理中です";

namespace {

constexpr int default_watch_ms = 30000;
int watch_ms_override = 0;

// dbpack ended: posted behind anything it posted before it ended, so its
// completion message is always handled first (wParam: the pass's number).
constexpr ui::Message msg_dbpack_exited = ui::msg::user + 0x60;
// The repair's reports wait in its queue (wParam, lParam unused).
constexpr ui::Message msg_repair_reports = ui::msg::user + 0x61;
constexpr std::uintptr_t watch_timer_id = 1;


bool file_exists(const char* path) { return path && *path && is_fileexist(path); }

// A time of the compaction in minutes and seconds, in f.
std::string minutes_seconds(const char* f, unsigned ms) {
    return line_format(f, static_cast<int>(ms / 60000), static_cast<int>(ms / 1000 % 60));
}

// The repair's reports, from the worker that runs it to the window's
// thread: each is queued, the window is woken once for what waits, and it
// hands them on to registration_progress there, in their order. The worker
// answers the library what the window answered last (0 once a stop came;
// the library goes on regardless).
class ReportQueue {
public:
    struct Report {
        int position, total;
        std::string text;
    };
    explicit ReportQueue(ui::Handle window) : window_(window) {}
    void add(int position, int total, const char* text) {
        std::lock_guard lock(m_);
        reports_.push_back({position, total, text ? text : ""});
        if (!woken_) woken_ = ui::post_message(window_, msg_repair_reports);
    }
    std::vector<Report> take() {
        std::lock_guard lock(m_);
        woken_ = false;
        return std::exchange(reports_, {});
    }
    std::atomic<int> answer{1};

private:
    std::mutex m_;
    std::vector<Report> reports_;
    bool woken_ = false;
    ui::Handle window_;
};
ReportQueue* repair_reports = nullptr;

int queued_progress(int position, int total, const char* text) {
    repair_reports->add(position, total, text);
    return repair_reports->answer;
}

// The compaction chain and the repair of one document. Its hidden window
// carries the watch timer and the notice that dbpack ended.
class Maintenance : public ui::Window {
public:
    Maintenance(CTffetchDoc& doc, ui::Window& view) : doc_(doc), view_(view) {
        create(nullptr, ui::ws::popup, {0, 0, 0, 0}, {});
    }
    ~Maintenance() override {
        forget_process(true);
        destroy();
    }

    void OnCompact();
    void OnCompactPredictionDb() {
        // Run by itself, pass 3 still follows.
        if (!doc_.m_compacting) doc_.m_compactPasses = 2;
        start_pass(2);
    }
    void OnCompactionDone(int failed);
    void OnRepairResults2();

protected:
    void on_timer(std::uintptr_t id) override {
        if (id == watch_timer_id) watch();
    }
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override {
        if (m == msg_repair_reports) {
            show_reports();
            return 0;
        }
        if (m == msg_dbpack_exited) {
            // Exited without its message: the pass failed at once.
            if (doc_.m_compacting && static_cast<unsigned>(w) == generation_) {
                say("dbpackが完了を通知せずに終了しました。");
                OnCompactionDone(1);
            }
            return 0;
        }
        return Window::window_proc(m, w, l);
    }

private:
    void say(const std::string& text) {
        if (doc_.sinks.message) doc_.sinks.message(text);
    }
    void start_pass(int pass);
    void start_dbpack(const std::string& path);
    void show_reports() {
        if (!repair_reports) return;
        for (const ReportQueue::Report& r : repair_reports->take())
            repair_reports->answer = registration_progress(r.position, r.total, r.text.c_str());
    }
    void watch();
    void forget_process(bool kill_it);

    CTffetchDoc& doc_;
    ui::Window& view_;
    std::optional<win::Process> process_;
    std::unique_ptr<ui::FdWatch> exit_watch_;
    int pidfd_ = -1;
    unsigned generation_ = 0;
    std::string pass_path_;  // the database of the pass that runs
};

void Maintenance::OnCompact() {
    if (doc_.m_busy || doc_.m_compacting) return;
    ui::WaitCursor wait;
    if (compaction_blocked()) {
        show_message_box(doc_.owner,
                         "データベースの最適化はデータ登録以外のターフォラアプリケーション起動中は実行できません。\n"
                         "終了後再度実行してください。",
                         "確認", win::mb_ok | win::mb_iconinformation);
        return;
    }
    if (show_message_box(doc_.owner,
                         "データベースの最適化を開始します。\nこの処理には時間がかかり、その間ほとんどの作業を行うことが"
                         "出来なくなります。\n続行しますか？",
                         "確認", win::mb_yesno | win::mb_iconquestion) != win::id_yes)
        return;
    doc_.m_compactPasses = 3;
    start_pass(1);
}

void Maintenance::start_pass(int pass) {
    if (pass == 2 && doc_.m_busy && !doc_.m_compacting) return;
    std::string path = pass == 1 ? doc_.GetDbPath() : pass == 2 ? get_newmdb_path() : get_usermdb_path();
    pass_path_ = path;
    bool skipped = pass > 1 && !file_exists(path.c_str());
    // A skipped pass reports the time since the previous pass started.
    if (!skipped || !doc_.m_compacting) doc_.m_compactStart = win::tick_count();
    say(line_format("最適化を行います。[%d]", pass));
    doc_.m_compactWnd = view_.handle();
    set_timer(watch_timer_id, static_cast<unsigned>(compaction_watch_ms()));
    doc_.m_busy = 1;
    doc_.m_compacting = 1;
    doc_.m_compactMissing = 0;
    doc_.m_compactTimer = watch_timer_id;
    ++generation_;
    if (skipped) {
        OnCompactionDone(0);
        return;
    }
    if (pass == 3) {
        // Deleted theories go before the file is compacted, whatever
        // dbpack then does; the connections close again before it starts.
        // Opening the main database brings it up to date first, which can
        // take a while: the window answers meanwhile.
        ui::run_on_worker([&] {
            tool_step("purge");
            if (ZQB_start(get_mdb_path())) {
                if (ZQB_OpenUserDB(path.c_str())) {
                    erase_deleted_data();
                    ZQB_CloseUserDB();
                }
            }
            ZQB_end();
        });
    }
    start_dbpack(path);
}

void Maintenance::start_dbpack(const std::string& path) {
    forget_process(false);
    // dbpack answers through the cross-process windows.
    ui::remote::serve();
    ui::remote::accept(view_, WM_COMPACT_DONE, ui::remote::Param::number, ui::remote::Param::zero);
    std::string window = ui::remote::format_number(ui::remote::window_number(view_));
    std::string folder = win::from_fs_path(win::program_dir());
    // The program folder's own dbpack, never one found on PATH: a program
    // of that name elsewhere would be handed the databases.
    const std::string program = win::from_fs_path(win::program_dir() / "dbpack");
    if (win::find_program(program).empty()) {
        say("dbpackが見つかりません。[" + program + "]");
        OnCompactionDone(1);
        return;
    }
    process_ = win::start_program(program, {"-s", "-w", window, "-m", std::to_string(WM_COMPACT_DONE), path}, folder);
    if (!process_) {
        say("dbpackを起動できませんでした。");
        OnCompactionDone(1);
        return;
    }
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, process_->pid(), 0));
    if (pidfd_ >= 0) {
        unsigned gen = generation_;
        ui::Handle self = handle();
        exit_watch_ = std::make_unique<ui::FdWatch>(pidfd_, [this, gen, self] {
            exit_watch_.reset();
            ui::post_message(self, msg_dbpack_exited, gen, 0);
        });
    }
}

void Maintenance::forget_process(bool kill_it) {
    exit_watch_.reset();
    if (pidfd_ >= 0) ::close(pidfd_);
    pidfd_ = -1;
    if (!process_) return;
    if (kill_it && !process_->wait_for(0)) ::kill(process_->pid(), SIGTERM);
    process_->detach();
    process_.reset();
}

void Maintenance::watch() {
    if (!doc_.m_compacting) return;
    if (ui::remote::find_by_title(compact_window_title).empty()) {
        if (doc_.m_compactMissing) {
            ui::post_message(doc_.m_compactWnd, WM_COMPACT_DONE, 1, 0);
            return;
        }
        doc_.m_compactMissing = 1;
    }
    say(minutes_seconds("まだ最適化を続行中です。【経過時間%d分%2d秒】", win::tick_count() - doc_.m_compactStart));
}

void Maintenance::OnCompactionDone(int failed) {
    // A late answer of a pass that already ended changes nothing.
    if (!doc_.m_compacting) return;
    kill_timer(watch_timer_id);
    doc_.m_compactTimer = 0;
    doc_.m_compactEnd = win::tick_count();
    // A dbpack that still runs after its pass failed would replace the file
    // behind the next command's back.
    forget_process(failed != 0);
    say(minutes_seconds(failed ? "最適化に失敗しました。【処理時間%d分%2d秒】" : "最適化が終了しました。【処理時間%d分%2d秒】",
                        doc_.m_compactEnd - doc_.m_compactStart));
    --doc_.m_compactPasses;
    if (!failed && doc_.m_compactPasses > 0) {
        start_pass(doc_.m_compactPasses == 2 ? 2 : 3);
        return;
    }
    doc_.m_compacting = 0;
    doc_.m_busy = 0;
    doc_.m_compactPasses = 0;
    // dbpack tells a failure of the storage by its number: said in the
    // user's words, naming the file (what SQLite said is in dbpack's log).
    // The chain has ended first, so a late message finds nothing to end.
    const StorageTrouble why = storage_trouble_of_code(failed);
    if (why != StorageTrouble::none)
        tell_tool_failure(storage_result({}, {why, win::from_fs_path(win::to_fs_path(pass_path_)), {}}), nullptr,
                          [this](const std::string& text) { say(text); }, doc_.owner);
}

void Maintenance::OnRepairResults2() {
    if (doc_.m_busy) return;
    doc_.m_busy = 1;
    if (refuse_under_result_total(doc_.data_folder, doc_.owner)) {
        doc_.m_busy = 0;
        return;
    }
    say("ZQSEI2テーブルのメンテナンスを実行します。");
    unsigned start = win::tick_count();
    const char* path = get_mdb_path();
    // The opening (which brings the database up to date) and the repair run
    // on a worker; their reports come through the queue. The lines show as
    // the window takes them, so the progress callback lets nothing else run.
    RegisterSinks sinks = doc_.sinks;
    sinks.pump = [] {};
    const RegisterSinks* before = lend_sinks(&sinks);
    ReportQueue reports(handle());
    repair_reports = &reports;
    bool opened = false;
    int r = 0, code = 0;
    StorageError why;
    ui::run_on_worker([&] {
        tool_step("repair");
        const unsigned long long mark = zqb_storage_mark();
        opened = ZQB_start(path) != 0;
        if (opened) r = ZQ_MentnanceSEI2(queued_progress);
        code = ZQB_GetLastError();
        // While the connection names its file.
        if (opened && r < 0) why = zqb_storage_error_since(mark);
        ZQB_end();
    });
    show_reports();
    repair_reports = nullptr;
    if (!opened) {
        lend_sinks(before);
        say(line_format("db<%s>のオープンに失敗しました。(code = %d)", path, code));
        doc_.m_busy = 0;
        return;
    }
    if (r < 0) {
        // A failure of the storage, in the user's words: what SQLite said
        // below the line, and the box (the connection's own failure to open
        // has said so already).
        const std::string line = line_format("処理に失敗しました。(code = %d)", code);
        tell_tool_failure(why.failed() ? storage_result(line, why) : ToolResult::line(line), nullptr,
                          [](const std::string& text) { registration_progress(0, 0, text.c_str()); }, doc_.owner);
    } else {
        unsigned ms = win::tick_count() - start;
        registration_progress(0, 0,
                              line_format("処理が終了しました。【処理時間%d時%02d分%02d秒%03d】", static_cast<int>(ms / 3600000),
                                     static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60),
                                     static_cast<int>(ms % 1000))
                                  .c_str());
    }
    lend_sinks(before);
    doc_.m_busy = 0;
}

}  // namespace

void set_compaction_watch_ms(int ms) { watch_ms_override = ms > 0 ? ms : 0; }
int compaction_watch_ms() { return watch_ms_override > 0 ? watch_ms_override : default_watch_ms; }

int compaction_blocked() {
    for (int index : {0, 2, 3, 4})
        if (find_wnd(index)) return 1;
    return 0;
}

// Backup, restore and arrange (backup.cpp, restore.cpp, arrange.cpp).
void OnBackup(CTffetchDoc& doc);
void OnRestore(CTffetchDoc& doc);
void OnArrange(CTffetchDoc& doc);

void install_maintenance_commands(CTffetchDoc& doc, ui::Window& view) {
    auto m = std::make_shared<Maintenance>(doc, view);
    CTffetchDoc* d = &doc;
    doc.compaction_done = [m](int failed) { m->OnCompactionDone(failed); };
    doc.map_command(ID_COMPACT, [m] { m->OnCompact(); });
    doc.map_update(ID_COMPACT, [d](ui::CmdUI& ui) { ui.enable(!d->m_busy && !d->m_compacting && !is_old_mdb()); });
    doc.map_command(ID_COMPACT_PREDICTION, [m] { m->OnCompactPredictionDb(); });
    doc.map_update(ID_COMPACT_PREDICTION,
                   [d](ui::CmdUI& ui) { ui.enable(!d->m_busy && file_exists(get_newmdb_path())); });
    doc.map_command(ID_REPAIR_RESULTS2, [m] { m->OnRepairResults2(); });
    doc.map_update(ID_REPAIR_RESULTS2, [](ui::CmdUI& ui) { ui.enable(true); });
    auto idle = [d](ui::CmdUI& ui) { ui.enable(!d->m_busy && !d->m_compacting); };
    doc.map_command(ID_BACKUP, [d] { OnBackup(*d); });
    doc.map_update(ID_BACKUP, idle);
    doc.map_command(ID_RESTORE, [d] { OnRestore(*d); });
    doc.map_update(ID_RESTORE, idle);
    doc.map_command(ID_ARRANGE, [d] { OnArrange(*d); });
    doc.map_update(ID_ARRANGE, idle);
}

}  // namespace tffetch
