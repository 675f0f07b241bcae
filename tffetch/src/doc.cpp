// The document: the archive list, its batches and its order, the database
// paths, the open, help and about commands.
#include "tffetch/doc.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <numeric>

#include "tffetch/dialogs.h"
#include "tfbase/system.h"
#include "tflogic/coord.h"
#include "tflogic/db.h"
#include "ui/app.h"
#include "ui/shell.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/registry.h"
#include "win/text.h"

namespace tffetch {

const char* const text_result_total =
    "戦歴集計が実行されています。実行中はデータ登録を行うことはできません。\n終了後、再度実行してください。";
const char* const text_search_running =
    "起動できません。ﾃﾞｰﾀ検索が動作中の可能性があります。\nﾃﾞｰﾀ検索が動作している場合は終了後、再度起動してください。\n"
    "または、ﾃﾞｰﾀ検索のﾒﾆｭｰから実行してください。";
const char* const text_registering = "ﾃﾞｰﾀ登録が既に起動されています。複数個起動することはできません。";
const char* const text_init_failed = "DBの初期化に失敗しました。起動できません。";

namespace {

// Walks whole characters, since the second byte of a double-byte character can fall in the range A
// to Z. In CP932 the pair 0x83 0x41 is one katakana letter; lowering its 0x41 would turn it into
// another character.
std::string lower_ascii(const std::string& s) {
    std::string r = s;
    const char* end = r.data() + r.size();
    for (char* p = r.data(); p < end;) {
        int n = win::char_len(p, end);
        if (n == 1 && *p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
        p += n;
    }
    return r;
}

}  // namespace

// Packs the local modification date into one number that sorts by date: 5 March 2024 gives 2024 *
// 10000 + 3 * 100 + 5 = 20240305. A file that cannot be read gives -1 and so sorts ahead of the
// dated ones.
int archive_day(const std::string& path) {
    struct stat st {};
    if (::stat(win::to_fs_path(path).c_str(), &st) != 0) return -1;
    std::time_t t = st.st_mtime;
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return -1;
    return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

// Orders by day first and by name within a day. The names must already be lowered by the caller,
// as the comparison is bytewise.
bool archive_before(int day_a, const std::string& lower_a, int day_b, const std::string& lower_b) {
    if (day_a != day_b) return day_a < day_b;
    return lower_a < lower_b;
}

CTffetchDoc::CTffetchDoc() {
    m_lastFile = win::get_profile_string("FILES", "LAST", "");
    auto idle = [this](ui::CmdUI& ui) { ui.enable(!m_busy); };
    map_command(ID_FILE_OPEN, [this] { OnOpenArchives(); });
    map_update(ID_FILE_OPEN, idle);
    map_command(ID_APP_ABOUT, [this] {
        CAboutDlg dlg;
        dlg.do_modal(owner);
    });
    map_update(ID_APP_ABOUT, idle);
    map_command(ID_HELP, [] { ui::open_url(help_url()); });
    map_update(ID_HELP, [](ui::CmdUI& ui) { ui.enable(true); });
    map_command(ID_REGISTER, [this] {
        // Tested again although the update handler disables the command, so that a run in progress
        // is not entered a second time however the command arrives.
        if (m_busy) return;
        RegisterPaths paths{data_folder, GetDbPath(), get_newmdb_path()};
        run_registration(archive_list(), paths, sinks);
    });
    // Looks at the published count, not m_arcAdded, so a batch still being added does not enable
    // the command.
    map_update(ID_REGISTER, [this](ui::CmdUI& ui) { ui.enable(m_arcCount > 0 && !m_busy && !m_compacting); });
    map_command(ID_STOP, [] { request_stop(); });
    // While compaction passes are counted the document may still be busy, but stopping is not
    // offered then.
    map_update(ID_STOP, [this](ui::CmdUI& ui) { ui.enable(m_busy && m_compactPasses == 0); });
    map_command(ID_CLEAR, [this] {
        clear_archives(archive_list());
        refresh(update_whole_list);
    });
    map_update(ID_CLEAR, [this](ui::CmdUI& ui) { ui.enable(m_arcCount > 0 && !m_busy); });
}

CTffetchDoc::~CTffetchDoc() = default;

// Works in two phases. Each non-empty path fills the next slot of the batch; an empty path closes
// the batch, publishes its count, then trims, sorts and redraws the list. Until that closing call
// m_arcCount keeps its old value.
void CTffetchDoc::AddArchive(const std::string& path, unsigned move) {
    if (!path.empty()) {
        auto at = static_cast<std::size_t>(m_arcAdded);
        // The arrays grow only when the slot lies past their end. After RestartList(0) on a list
        // of five, two new paths overwrite slots 0 and 1, and slots 2 to 4 keep the old entries
        // until the closing call cuts the arrays to two.
        if (m_arcPaths.size() <= at) {
            m_arcPaths.resize(at + 1);
            m_arcStates.resize(at + 1);
            m_arcMove.resize(at + 1);
        }
        m_arcPaths[at] = path;
        m_arcStates[at] = arc_waiting;
        m_arcMove[at] = move;
        ++m_arcAdded;
        return;
    }
    m_arcCount = m_arcAdded;
    m_regMarker = 0;
    // Entries past the new count belong to an older batch.
    m_arcPaths.resize(static_cast<std::size_t>(m_arcCount));
    m_arcStates.resize(static_cast<std::size_t>(m_arcCount));
    m_arcMove.resize(static_cast<std::size_t>(m_arcCount));
    sort_list();
    refresh(update_whole_list);
}

// With 0 the next path goes to slot 0 and replaces the list; with another flag it is appended.
// Nothing is erased here, that waits for the closing AddArchive.
void CTffetchDoc::RestartList(int flag) {
    if (flag == 0) m_arcAdded = 0;
}

// Reads each date and lowers each name once before sorting. Asking the file system inside the
// comparison would repeat the work, and a file changing midway could make the order inconsistent,
// which std::stable_sort does not allow.
void CTffetchDoc::sort_list() {
    std::size_t n = static_cast<std::size_t>(m_arcCount);
    std::vector<int> days(n);
    std::vector<std::string> lower(n);
    for (std::size_t i = 0; i < n; ++i) {
        days[i] = archive_day(m_arcPaths[i]);
        lower[i] = lower_ascii(m_arcPaths[i]);
    }
    // Indexes are sorted instead of the paths, so that one permutation can be applied to all three
    // parallel arrays. With order {2, 0, 1} the new slot 0 takes path, state and move flag of old
    // entry 2. Entries equal in day and name keep the order they were added in.
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return archive_before(days[a], lower[a], days[b], lower[b]);
    });
    std::vector<std::string> paths(n);
    std::vector<unsigned> states(n), moves(n);
    for (std::size_t i = 0; i < n; ++i) {
        paths[i] = std::move(m_arcPaths[order[i]]);
        states[i] = m_arcStates[order[i]];
        moves[i] = m_arcMove[order[i]];
    }
    m_arcPaths = std::move(paths);
    m_arcStates = std::move(states);
    m_arcMove = std::move(moves);
}

// The path is looked up on first use and then kept; an empty result is not remembered, so the next
// call asks again.
const std::string& CTffetchDoc::GetDbPath() {
    if (m_dbPath.empty()) m_dbPath = get_mdb_path();
    return m_dbPath;
}

void CTffetchDoc::GetDbFolder(std::string& out) {
    const std::string& p = GetDbPath();
    // The 0x5C second byte of a double-byte character is no separator. With
    // the separator the path has: a file-system folder ("/…/dbf") joined with
    // a backslash would name no file and read wrong in messages.
    std::size_t cut = win::last_separator(p);
    // The separator stays on the result, so a file name can be appended directly: "/a/dbf/x.mdb"
    // has its last one at index 6 and gives "/a/dbf/". A path without any gives a lone backslash.
    out = cut == std::string::npos ? std::string("\\") : p.substr(0, cut + 1);
}

void CTffetchDoc::OnOpenArchives() {
    if (m_busy) return;
    CMultiFileDialog dlg(true, "lzh", m_lastFile,
                         ui::ofn::hide_read_only | ui::ofn::allow_multi_select | ui::ofn::explorer,
                         "圧縮ファイル(*.lzh)|*.lzh|すべてのファイル(*.*)|*.*||", owner);
    dlg.set_title("開く");
    if (dlg.do_modal() != ui::id::ok) return;
    // Restarted only after the dialog was confirmed, so cancelling leaves the present list alone.
    RestartList(0);
    for (const std::string& p : dlg.paths()) AddArchive(p, 0);
    report_refused(dlg.refused());
    // Closes the batch. It runs even when no path was accepted, and the list then becomes empty.
    AddArchive({}, 0);
    if (owner) owner->invalidate();
}

// Names arrive in UTF-8 and are converted before being joined to the message text. Without a
// message sink nothing is reported.
void CTffetchDoc::report_refused(const std::vector<std::string>& utf8_names) {
    for (const std::string& r : utf8_names)
        if (sinks.message) sinks.message(win::keep_as_cp932(r) + " は名前に扱えない文字があるため登録しません。");
}

// The initializers are matched by position, so their order must follow the fields of
// ArchiveListRef; swapping neighbours of the same type would still compile.
ArchiveListRef CTffetchDoc::archive_list() {
    return ArchiveListRef{m_arcPaths, m_arcStates, m_arcMove, m_arcAdded, m_arcCount,
                          m_regIndex, m_busy,     m_regMarker, m_lastFile};
}

void CTffetchDoc::refresh(int kind) {
    // Stored before the views are called, so a view that reads it while updating finds the current
    // kind.
    m_updateKind = kind;
    update_all_views(nullptr, kind);
}

std::string CTffetchDoc::help_url() {
    std::string host = win::get_profile_string("OPTION", "HELPSERVER", "https://www.turfora.invalid");
    while (!host.empty() && host.back() == '/') host.pop_back();
    // Trailing slashes were stripped above, so exactly one stands between host and path: an entry
    // of "host//" gives "host/cd-rom/...".
    return host + "/cd-rom/zb6/help/index.html";
}

// An empty caption becomes the application's name, or "tffetch" while no application object
// exists. A null owner is passed on as a null handle.
int show_message_box(ui::Window* owner, std::string_view text, std::string_view caption, unsigned flags) {
    std::string title(caption);
    if (title.empty()) title = ui::Application::instance() ? ui::Application::instance()->name() : "tffetch";
    void* h = owner ? reinterpret_cast<void*>(static_cast<std::uintptr_t>(owner->handle())) : nullptr;
    return win::message_box(h, text, title, flags);
}

// True means the user has been told and the caller must not go on; false means nothing was shown.
// The empty caption puts the application's name in the title.
bool refuse_under_result_total(const std::string& data_folder, ui::Window* owner) {
    if (!is_result_total(data_folder.c_str())) return false;
    show_message_box(owner, text_result_total, "", win::mb_ok | win::mb_iconinformation);
    return true;
}

}  // namespace tffetch
