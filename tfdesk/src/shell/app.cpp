// Start-up and shut-down of the main program, and the objects its windows
// share.
#include "tfdesk/shell/app.h"

#include <cctype>
#include <cstring>
#include <filesystem>

#include "options.h"
#include "tfbase/CRegistryKey.h"
#include "tfbase/frame_messages.h"
#include "tfdesk/search/CDenmaSearchDlg.h"
#include "tfdesk/shell/CZqFrame.h"
#include "tfdesk/shell/commands.h"
#include "tfdesk/shell/ids.h"
#include "tfdesk/shell/outside.h"
#include "tfdesk/shell/textline.h"
#include "tfdesk/shell/update.h"
#include "tfdesk/card/vote.h"
#include "tflogic/coord.h"
#include "tflogic/media.h"
#include "tflogic/patodds.h"
#include "tflogic/prevcomment.h"
#include "tflogic/server_wait.h"
#include "tflogic/year.h"
#include "tfvote/kept_lines.h"
#include "tfwager.h"
#include "ui/dc.h"
#include "ui/msgbox.h"
#include "ui/program.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/registry.h"

namespace tfdesk {

using namespace ui;

namespace {

DeskProgram* running = nullptr;

std::string data_folder_setting() {
    std::string folder = "..\\data\\";
    CRegistryKey key;
    if (key.create(RegRoot::current_user, "Software\\turfora\\ZQB\\OPTION") == 0) {
        std::string path;
        if (key.read_string("PATH", path) == 0 && !path.empty()) folder = path;
        key.close();
    }
    return folder;
}

}  // namespace

DeskProgram* desk() { return running; }

std::string program_folder() { return win::from_fs_path(win::program_dir()) + "/"; }

DeskProgram::DeskProgram() = default;

DeskProgram::~DeskProgram() { stop(); }

std::shared_ptr<ui::Menu> DeskProgram::menu(int id) const {
    auto it = menus_.find(id);
    return it == menus_.end() ? nullptr : it->second;
}

bool DeskProgram::start(ui::Application& app) {
    // One copy per user: a second one brings the first forward, hands it
    // the bet lists it was started for (the desktop opens a bet list so)
    // and ends.
    if (find_prev_wnd(0)) {
        hand_on_bet_lists(app.command_line());
        return false;
    }
    first_copy_ = true;
    m_bTodayRunning = find_wnd(5) != 0;
    win::set_registry_key("turfora\\Q19a");
    win::set_profile_name("Tfdesk");
    app.set_name("tfdesk");
    if (!ui::user_data_folder_ready(app)) return false;
    start_show_command = app.show_command();
    m_nMainShowCmd = start_show_command;
    data_folder = data_folder_setting();
    running = this;
    if (!m_db.init(data_folder)) {
        if (m_db.nodata) {
            // The first start: nothing registered yet, and the download
            // program is the one that registers.
            std::string text = m_db.initerrmessage() + "\n\nﾃﾞｰﾀ登録を起動しますか？";
            if (desk_message(nullptr, text, "", win::mb_yesno | win::mb_iconinformation) == win::id_yes)
                start_suite_program(nullptr, "tffetch");
        } else {
            desk_message(nullptr, m_db.initerrmessage(), "", win::mb_ok | win::mb_iconerror);
        }
        running = nullptr;
        return false;
    }
    context_ = true;
    DeskOptions options = read_desk_options();
    for (int kind = 0; kind < 4; ++kind) set_search_min_year(kind, options.ss_year[kind]);
    TFWAGER_SetWaittimeGetOdds(options.go_wait_time);
    // The cache folder first: the betting client refuses to clear an unset one.
    TFWAGER_SetDataSavePath(nullptr);
    TFWAGER_ClearCache(options.cache_day);
    create_shared_objects();

    register_resources();
    frame_ = std::make_unique<CMainFrame>();
    app.set_main_window(frame_.get());
    if (!frame_->open()) {
        app.set_main_window(nullptr);
        frame_.reset();
        stop();
        return false;
    }
    if (quit_when_closed) frame_->closed = [] { ui::post_quit_message(0); };
    set_vote_dialog_maker(make_vote_dialog);
    m_hAccel = res::accelerators(IDR_CHILD_ACCEL);
    load_menus();
    photo_ended_ = std::make_shared<std::atomic<bool>>(false);
    photo_ = std::thread([ended = photo_ended_, load = photo_loader] {
        if (load) load();
        *ended = true;
    });
    frame_->show(m_nMainShowCmd);
    frame_->update();
    // Asked while the window takes input, told once it is at rest; it only
    // tells: nothing of the suite is downloaded or run from here.
    update_job_ = update_check_at_start(options.update);
    // A later start's bet lists and this start's own are opened one after
    // another, each once the one before has had its answers.
    on_files_handed(0, [this](const std::string& list) {
        if (frame_ && frame_->is_created()) frame_->import_handed_bet_list(list);
    });
    set_prop(frame_->handle(), 0);
    on_data_registered([this] { data_registered(); });
    if (win::get_profile_string("LOCATION", "INSTALL", "").empty())
        win::write_profile_string("LOCATION", "INSTALL", program_folder().c_str());
    set_patpath("");
    // Votes whose outcome is still unknown are shown at once (another
    // account's are that account's to check).
    if (tfvote::user_has_kept_lines()) frame_->open_vote_for_kept_lines();
    open_files(app.command_line());
    return true;
}

namespace {

bool is_bet_list(const std::string& name) {
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".kmi") == 0;
}

// The running copy works in another folder: a name relative to ours is made
// whole here (empty when our folder is gone).
std::string whole_name(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return name;
    std::error_code ec;
    auto here = std::filesystem::current_path(ec);
    return ec ? std::string() : win::from_fs_path(here) + "/" + name;
}

void say_not_opened(const std::string& list) {
    desk_message(nullptr, list + " を開けませんでした。起動中のtfdeskの画面が表示されてから、もう一度開いてください。", "",
                 win::mb_ok | win::mb_iconwarning);
}

}  // namespace

void DeskProgram::open_files(const std::vector<std::string>& args) {
    if (!frame_ || !frame_->is_created()) return;
    std::vector<std::string> lists;
    for (const std::string& a : args)
        if (is_bet_list(a)) lists.push_back(a);
    queue_files(0, lists);
}

void DeskProgram::hand_on_bet_lists(const std::vector<std::string>& args) {
    std::vector<std::string> lists, unplaced;
    for (const std::string& a : args) {
        if (!is_bet_list(a)) continue;
        std::string whole = whole_name(a);
        if (whole.empty()) unplaced.push_back(a);
        else lists.push_back(whole);
    }
    const std::size_t taken = lists.empty() ? 0 : static_cast<std::size_t>(hand_files(0, lists));
    // Those nobody took (the running copy is still starting, or does not
    // answer): said, never dropped without a word.
    for (std::size_t i = taken; i < lists.size(); ++i) say_not_opened(lists[i]);
    for (const std::string& l : unplaced) say_not_opened(l);
}

void DeskProgram::create_shared_objects() {
    m_fontGothic9 = Font::point("ＭＳ ゴシック", 90);
    m_fontGothic11 = Font::point("ＭＳ ゴシック", 110);
    m_fontPGothic9 = Font::point("ＭＳ Ｐゴシック", 90);
    m_fontPGothic12 = Font::point("ＭＳ Ｐゴシック", 120);
    // The bold ones: the plain font's description with the weight 700.
    FontSpec bold = m_fontPGothic9->spec();
    bold.weight = fw::bold;
    m_fontPGothic9Bold = std::make_unique<Font>(bold);
    auto plain23 = Font::point("ＭＳ Ｐゴシック", 230);
    FontSpec bold23 = plain23->spec();
    bold23.weight = fw::bold;
    m_fontPGothic23Bold = std::make_unique<Font>(bold23);
    m_fontGothic9Second = Font::point("ＭＳ ゴシック", 90);
    m_fontGothic8 = Font::point("ＭＳ ゴシック", 80);
    register_resources();
    m_bmpTrend.clear();
    for (int i = 0; i < 5; ++i) m_bmpTrend.push_back(res::image(IDB_TREND_FIRST + i));
    m_bmpMark.clear();
    for (int i = 0; i < 9; ++i) m_bmpMark.push_back(res::image(IDB_MARK_FIRST + i));
    m_bmpPhoto = res::image(IDB_PHOTO);
}

void DeskProgram::load_menus() {
    for (int id : child_menus()) menus_[id] = res::load_menu(id);
    add_period_menus();
}

void DeskProgram::add_period_menus() {
    int first = -1, last = -1;
    m_db.getyear(first, last);
    for (int id : {IDM_SIRE, IDM_JOCKEY, IDM_STABLE, IDM_DENMA_TOTAL})
        if (auto m = menu(id)) add_period_menu(*m, first, last);
}

void DeskProgram::data_registered() {
    DeskOptions options = read_desk_options();
    for (int kind = 0; kind < 4; ++kind) set_search_min_year(kind, options.ss_year[kind]);
    add_period_menus();
    RaceDayLists::data_registered();
    if (!frame_ || !frame_->is_created()) return;
    for (CZqFrame* c : frame_->zq_children()) c->on_data_registered();
    if (ExtBoxLink* box = frame_->get_extbox()) box->reattach();
}

bool DeskProgram::update_check_running() const { return update_job_ && update_job_->running(); }

void DeskProgram::stop() {
    // An update check still asking ends at once, before the window goes.
    update_job_.reset();
    on_data_registered(nullptr);
    if (first_copy_) on_files_handed(0, nullptr);
    if (frame_ && frame_->is_created()) frame_->destroy();
    // The application outlives the program: it must not keep the frame
    // as its main window once the frame is gone.
    if (ui::Application* app = ui::Application::instance(); app && frame_ && app->main_window() == frame_.get())
        app->set_main_window(nullptr);
    frame_.reset();
    menus_.clear();
    stopping_ = true;
    // The loader ends before its index is freed.
    if (photo_.joinable()) photo_.join();
    if (context_) {
        release_prevcomment();
        release_photoindex();
        m_db.term();
        context_ = false;
    }
    if (first_copy_) {
        first_copy_ = false;
        release_prev_wnd(0);
    }
    if (running == this) running = nullptr;
}

}  // namespace tfdesk
