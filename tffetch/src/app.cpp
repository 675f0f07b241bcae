// Start-up and shut-down of the download program.
#include "tffetch/app.h"

#include <sys/stat.h>

#include <filesystem>

#include "tfbase/system.h"
#include "tffetch/dialogs.h"
#include "tffetch/maintenance.h"
#include "storage_failure.h"
#include "tffetch/register.h"
#include "tflogic/coord.h"
#include "tflogic/db.h"
#include "tflogic/reghistory.h"
#include "ui/program.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/registry.h"

namespace tffetch {

// An empty answer lets start go on. Codes -30, -20 and -10 have their own texts; any other
// negative code is judged by the folder, so -1 with the folder present reads as a registration in
// progress.
std::string init_db_refusal(int result, const std::string& data_folder) {
    if (result >= 0) return {};
    switch (result) {
        case -30: return text_result_total;
        case -20: return text_search_running;
        case -10: return text_registering;
        default: break;
    }
    // The session answers -1 both for a missing data folder and for a
    // registration holding the database; only the folder tells them apart.
    if (result == -1 && is_direxist(data_folder.c_str())) return text_registering;
    // A path ending in a separator has an empty file name, so "x/data/" is cut to "x/data" before
    // it is shown.
    std::filesystem::path looked = win::to_fs_path(data_folder).lexically_normal();
    if (!looked.has_filename()) looked = looked.parent_path();
    return std::string(text_init_failed) + "\n" + win::from_fs_path(looked);
}

// Answers the lines to tell the user, and none when nothing had to be made or a folder could not
// be made.
std::vector<std::string> make_user_folders(const std::string& data_folder) {
    namespace fs = std::filesystem;
    std::vector<std::string> said;
    if (!win::installed_suite()) return said;
    const fs::path root = win::data_root();
    fs::path data = win::to_fs_path(data_folder).lexically_normal();
    // Without this cut the parent of "root/data/" would be "root/data", and the comparison with
    // root below would fail for the user's own folder.
    if (!data.has_filename()) data = data.parent_path();
    std::error_code ec;
    // Only the user's own data folder is made; a folder named in the options
    // that does not exist stays an error.
    if (root.empty() || fs::is_directory(data, ec) || data.parent_path() != root) return said;
    for (const char* name : {"data", "dbf", "lzh"}) {
        const fs::path dir = root / name;
        // A folder already there is passed over, because mkdir would fail on it and end the
        // function.
        if (fs::is_directory(dir, ec)) continue;
        if (mkdir(dir.c_str(), 0700) != 0) return said;
    }
    said.push_back("データフォルダ " + win::from_fs_path(root / "data") + " を作成しました。");
    said.push_back("データサービスのアーカイブ(*.lzh)をフォルダ " + win::from_fs_path(root / "lzh") +
                   " に置き、ﾌｧｲﾙ メニューの「ダウンロード済みﾌｧｲﾙの取込み」で一覧に加えると登録できます。データベースはフォルダ " +
                   win::from_fs_path(root / "dbf") + " に作成されます。");
    return said;
}

FetchProgram::FetchProgram() = default;

// Also cleans up after a start that returned false partway.
FetchProgram::~FetchProgram() { stop(); }

bool FetchProgram::start(ui::Application& app) {
    if (find_prev_wnd(1)) return false;
    // Set only once no earlier copy was found, so a refused second copy does not release the first
    // one's mark in stop.
    first_copy_ = true;
    win::set_registry_key("turfora\\Q19a");
    win::set_profile_name("tffetch");
    app.set_name("tffetch");
    if (!ui::user_data_folder_ready(app)) return false;
    data_folder = start_data_folder();
    // An installed suite's first start: the user's folders are made here.
    std::vector<std::string> made = make_user_folders(data_folder);
    // Has to follow make_user_folders, since a missing data folder is refused with -1.
    int r = init_db(data_folder.c_str(), 0);
    if (std::string refusal = init_db_refusal(r, data_folder); !refusal.empty()) {
        show_message_box(nullptr, refusal, "", win::mb_ok | win::mb_iconinformation);
        return false;
    }
    session_ = true;
    // What runs that died left behind, before any database is opened: an
    // interrupted restore is finished, scratch folders go.
    std::vector<std::string> said = made;
    const std::string db = get_mdb_path();
    bool look = false;
    // An empty database path skips the recovery and counts as success. parent_path drops the
    // separator, so it is put back.
    bool go_on =
        db.empty() || recover_database_folder(win::from_fs_path(win::to_fs_path(db).parent_path()) + "/", said, &look);
    remove_dead_staging_folders();
    if (!said.empty()) {
        std::string text;
        for (const std::string& l : said) text += (text.empty() ? "" : "\n") + l;
        show_message_box(nullptr, text, "",
                         win::mb_ok | (go_on && !look ? win::mb_iconinformation : win::mb_iconwarning));
    }
    if (!go_on) {
        // Cleared here so that stop does not end the session a second time.
        session_ = false;
        term_db();
        return false;
    }
    init_history_data(data_folder.c_str());
    set_history_write();
    notice = win::get_profile_int("OPTION", "URUSEEE", 27);

    // The frame keeps working on this document, so it is made after it and released before it.
    doc_ = std::make_unique<CTffetchDoc>();
    doc_->data_folder = data_folder;
    frame_ = std::make_unique<CMainFrame>(*doc_);
    app.set_main_window(frame_.get());
    wire();
    if (!frame_->open(notice, app.show_command())) {
        // The application must let go of the frame before it is destroyed; the document and the
        // session are left to stop.
        app.set_main_window(nullptr);
        frame_.reset();
        return false;
    }
    set_prop(frame_->handle(), 1);
    install_maintenance_commands(*doc_, frame_->view());
    // The same lines as in the box, repeated now that the view exists to show them.
    for (const std::string& l : said) doc_->sinks.message(l);
    // Zero means no date is stored yet, so today is written once and later starts keep it. 7 May
    // 2024 goes to ut2jd as 20240507.
    if (win::get_profile_int("OPTION", "LASTCOMPACT", 0) == 0)
        win::write_profile_int("OPTION", "LASTCOMPACT", ut2jd(get_year() * 10000 + get_month() * 100 + get_day()));
    return true;
}

// The sinks hold plain references to the frame, so they must not be called once stop has released
// it.
void FetchProgram::wire() {
    CTffetchDoc& d = *doc_;
    CMainFrame& f = *frame_;
    d.owner = &f;
    // Lines that come before the window is created or after it is destroyed are dropped.
    d.sinks.message = [&f](const std::string& text) {
        if (f.is_created()) f.view().add_message(text);
    };
    d.sinks.progress = [&f](int percent) {
        if (f.is_created()) f.view().show_progress(percent);
    };
    d.sinks.message_box = [&f](const std::string& text, const std::string& caption, unsigned icon) {
        show_message_box(&f, text, caption, win::mb_ok | icon);
    };
    d.sinks.ask_overwrite = [&f] { return ask_overwrite_question(&f); };
    d.sinks.refresh = [&d](int kind) { d.refresh(kind); };
    if (quit_when_closed) f.closed = [] { ui::post_quit_message(0); };
}

// Each step clears its own flag or pointer, so a second call does nothing. The windows go first,
// then the session they work on, and the single-copy mark last.
void FetchProgram::stop() {
    if (frame_ && frame_->is_created()) frame_->destroy();
    frame_.reset();
    doc_.reset();
    if (session_) {
        session_ = false;
        term_db();
    }
    if (first_copy_) {
        first_copy_ = false;
        release_prev_wnd(1);
    }
}

}  // namespace tffetch
