// The main frame's open messages: the one router through which every window
// of the program opens another.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tfbase/frame_messages.h"
#include "tfbase/records.h"
#include "tfcore/KSearchHorse.h"
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/shell/CZqFrame.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/shell/dialogs.h"
#include "tfdesk/shell/outside.h"
#include "tfdesk/shell/requests.h"
#include "tfdesk/search/search.h"
#include "tflogic/CBusyWnd.h"
#include "tflogic/spdenma.h"
#include "ui/gdi.h"
#include "win/msgbox.h"

namespace tfdesk {

using namespace ui;

namespace {

// Messages with no action.
constexpr Message msg_none_1 = 1042, msg_none_0 = 1052;

// The kind of a WM_OPEN_BYKIND digit.
int kind_of_digit(WParam digit) {
    switch (digit) {
        case '0': return 1;
        case '1': return 2;
        case '2': return 3;
        case '3': return 4;
        case '4': return 6;
        case '5': return 5;
        default: return 0;
    }
}

// A dam's horse code as a page link carries it: seven digits, not all
// zeros (no dam). A name is never one: horse names are not digits.
bool is_dam_code(const std::string& s) {
    return s.size() == 7 && s.find_first_not_of("0123456789") == std::string::npos && s != "0000000";
}

// The record width a RecordArray's header holds ({mark, width, capacity,
// used} before the first record).
int record_width(const void* array) { return static_cast<const std::int32_t*>(array)[-3]; }

}  // namespace

LResult CMainFrame::window_proc(Message m, WParam w, LParam l) {
    if ((m >= WM_OPEN_HORSE && m <= msg_none_0) || m == WM_OPEN_BYKIND) {
        try {
            return on_open_message(m, w, l);
        } catch (...) {
            // A window that could not be made opens nothing.
            return 0;
        }
    }
    return MdiFrame::window_proc(m, w, l);
}

LResult CMainFrame::on_open_message(Message m, WParam w, LParam l) {
    switch (m) {
        case WM_OPEN_HORSE: return open_by_code(1, w, l);
        case WM_OPEN_SIRE: return open_by_code(2, w, l);
        case WM_OPEN_JOCKEY: return open_by_code(3, w, l);
        case WM_OPEN_STABLE: return open_by_code(4, w, l);
        case WM_OPEN_DENMA: return open_by_code(5, w, l);
        case WM_OPEN_RESULT: return open_by_code(6, w, l);
        case WM_OPEN_DENMATOTAL: return open_by_code(23, w, l);
        case WM_OPEN_FINDRESULT:
        case WM_OPEN_COMMENTFIND: {
            if (!w) return 0;
            OpenRequest req;
            // A search result is the window of the kind of list asked for.
            req.kind = m == WM_OPEN_FINDRESULT ? 13 + reinterpret_cast<const CSearchDlg*>(w)->m_nResultKind : 21;
            req.block = reinterpret_cast<void*>(w);
            req.block_type = m == WM_OPEN_FINDRESULT ? BlockType::search_dialog : BlockType::comment_search;
            return open_new(req, &WindowKindRow::by_block);
        }
        case WM_OPEN_YOSOU: return open_yosou(w, l);
        case WM_OPEN_SPDENMA: return open_spdenma(w);
        case WM_FIND_HORSENAME: return find_horse_name(w);
        case msg_none_1: return 1;
        case WM_OPEN_DENMA_REC: {
            if (!w) return 0;
            const char* rec = reinterpret_cast<const char*>(w);
            OpenRequest req;
            req.kind = 22;
            req.code.assign(rec, strnlen(rec, 12));
            req.record = rec;
            if (req.code.empty() || find_child(22, req.code, false)) return 0;
            return make_child(req, &WindowKindRow::by_record, true) ? 1 : 0;
        }
        case WM_ADD_VOTE: return add_vote(w, l);
        case WM_REOPEN_DENMA: return reopen_denma(w);
        case WM_OPEN_PCOM: {
            if (!w) return 0;
            const char* rec = reinterpret_cast<const char*>(w);
            OpenRequest req;
            req.kind = 24;
            // The record's leading code text (zero-terminated in its slot).
            req.code.assign(rec, strnlen(rec, 12));
            req.record = rec;
            return open_or_activate(req, &WindowKindRow::by_record);
        }
        case WM_OPEN_TRIYOSOU: {
            if (!w) return 0;
            OpenRequest req;
            req.kind = 25;
            req.block = reinterpret_cast<void*>(w);
            req.block_type = BlockType::tri_wizard;
            CBusyWnd busy(this);
            return open_new(req, &WindowKindRow::by_block);
        }
        case WM_OPEN_VOTE: return open_vote(reinterpret_cast<const WagerBetRace*>(w), false);
        case WM_OPEN_ODDSSIM: return open_oddssim(w, l);
        case msg_none_0: return 0;
        case WM_OPEN_BYKIND: {
            int kind = kind_of_digit(w);
            if (!kind || !l) return 0;
            return open_by_code(kind, static_cast<WParam>(l), 0);
        }
        default: return 0;
    }
}

ui::Rect CMainFrame::default_child_rect() const {
    // Each new window a step right and down of the last, as the system places them.
    Rect area = const_cast<CMainFrame*>(this)->mdi_client().client_rect();
    int w = std::max(area.width() * 3 / 4, 320), h = std::max(area.height() * 3 / 4, 240);
    int n = static_cast<int>(child_frames().size()) % 8;
    return {n * 24, n * 24, n * 24 + w, n * 24 + h};
}

CZqFrame* CMainFrame::make_child(const OpenRequest& request, OpenFn WindowKindRow::*source, bool no_memo,
                                 const ChildPlace* place) {
    const WindowKindRow* row = find_kind(kinds_, request.kind);
    if (!row) return nullptr;
    OpenFn open = row->*source;
    if (!open) return nullptr;
    OpenRequest req = request;
    req.main = this;
    FramePtr made = open(req);
    // A keyed window whose open left the key empty is never shown.
    if (!made || (row->keyed && made->m_key.empty())) return nullptr;
    if (no_memo) made->m_bNoMemo = 1;
    const bool made_window = place ? made->create_child(*this, place->style, place->rect)
                                   : made->create_child(*this, child_style(), default_child_rect());
    if (!made_window) return nullptr;
    // The window owns the frame from here.
    return made.release();
}

int CMainFrame::open_new(const OpenRequest& request, OpenFn WindowKindRow::*source) {
    return make_child(request, source) ? 1 : 0;
}

int CMainFrame::open_or_activate(const OpenRequest& request, OpenFn WindowKindRow::*source) {
    if (request.code.empty()) return 0;
    if (find_child(request.kind, request.code, false)) return 0;
    return open_new(request, source);
}

LResult CMainFrame::open_by_code(int kind, WParam w, LParam l) {
    if (!w) return 0;
    OpenRequest req;
    req.kind = kind;
    req.code = reinterpret_cast<const char*>(w);
    req.entry = reinterpret_cast<const void*>(l);
    return open_or_activate(req, l ? &WindowKindRow::by_list : &WindowKindRow::by_code);
}

LResult CMainFrame::open_yosou(WParam w, LParam l) {
    if (!w) return 0;
    auto request = parse_yosou_request(reinterpret_cast<const char*>(w), l);
    if (!request) return 0;
    OpenRequest req;
    req.kind = 7;
    req.code = request->racecode;
    req.yosou = &*request;
    return open_new(req, &WindowKindRow::by_code);
}

LResult CMainFrame::open_spdenma(WParam w) {
    void* array = reinterpret_cast<void*>(w);
    if (!array) return 0;
    // The card is copied and the array released whatever follows.
    std::vector<char> card;
    if (get_rec_size(array) >= 1 && record_width(array) == static_cast<int>(sizeof(_tagSPDENMA)))
        card.assign(static_cast<const char*>(array), static_cast<const char*>(array) + sizeof(_tagSPDENMA));
    release_data(array);
    if (card.empty()) return 0;
    OpenRequest req;
    req.kind = 5;
    req.record = card.data();
    return make_child(req, &WindowKindRow::by_record, true) ? 1 : 0;
}

LResult CMainFrame::find_horse_name(WParam w) {
    if (!w) return 0;
    DeskProgram* program = desk();
    if (!program) return 0;
    std::string name = reinterpret_cast<const char*>(w);
    auto search = std::make_unique<KSearchHorse>(&program->m_db);
    int hits = 0;
    if (is_dam_code(name)) {
        // A page's 母馬 link carries the dam's code (a link holds 19 bytes,
        // less than a long name): her offspring, and her whole name from them.
        hits = search->exec2mothercode(name);
        KHorseList* first = hits > 0 ? search->result(0) : nullptr;
        if (first) name = first->getmother();
    } else {
        // The dam's name is the only condition (the second of the trailing
        // names: sire, dam, stable, owner, breeding area, breeder).
        if (search->setparam("", 1, -1, -1, 255, -1, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "", name,
                             "", "", "", "") < 0)
            return -1;
        hits = search->search();
    }
    if (hits <= 0) return 0;
    if (hits == 1) {
        KHorseList* horse = search->result(0);
        if (!horse) return 0;
        std::string code = horse->getcode();
        return send(WM_OPEN_HORSE, reinterpret_cast<WParam>(code.c_str()), reinterpret_cast<LParam>(horse));
    }
    DamOffspring block;
    block.search = search.get();
    block.hits = hits;
    block.lines.assign(19, std::string());
    block.lines[14] = " " + name;
    OpenRequest req;
    req.kind = 13;
    req.block = &block;
    req.block_type = BlockType::dam_offspring;
    int made = open_new(req, &WindowKindRow::by_block);
    // A window that adopted the search cleared the block's pointer.
    if (!block.search) search.release();
    return made;
}

LResult CMainFrame::add_vote(WParam w, LParam l) {
    open_vote(nullptr, true);
    if (!vote_) return 0;
    // A count of 0 is one code (a page's click sends one slot so).
    if (w && l >= 0) vote_->add_betcodes(reinterpret_cast<const char*>(w), l > 0 ? static_cast<int>(l) : 1);
    return 1;
}

CZqFrame* CMainFrame::replace_child(const OpenRequest& request, CZqFrame* old) {
    if (!old) return make_child(request, &WindowKindRow::by_code);
    // The old window's own state: whatever is active meanwhile (a busy
    // window, a dialog) decides nothing.
    ChildPlace place{child_style_normal, old->normal_rect()};
    if (old->maximized()) place.style = child_style_maximized;
    else if (old->minimized_child()) place.style |= ws::minimize;
    Handle h = old->handle();
    CZqFrame* made = make_child(request, &WindowKindRow::by_code, false, &place);
    // Posted: the old window may be the one whose command asked for this,
    // and must outlive its handler.
    if (made)
        if (Window* previous = Window::from_handle(h)) previous->post(msg::close);
    return made;
}

LResult CMainFrame::reopen_denma(WParam w) {
    if (!w) return 0;
    OpenRequest req;
    req.kind = 5;
    req.code = reinterpret_cast<const char*>(w);
    // The new window becomes the active one; the old one is not activated
    // first (a minimised window would come back restored).
    return replace_child(req, child_of(5, req.code)) ? 1 : 0;
}

LResult CMainFrame::open_oddssim(WParam w, LParam l) {
    if (!w) return 0;
    const char* text = reinterpret_cast<const char*>(w);
    OpenRequest req;
    req.kind = 27;
    req.code.assign(text, strnlen(text, 12));
    if (req.code.empty()) return 0;
    CZqFrame* old = child_of(27, req.code);
    if (old && !l) {
        mdi_activate(old);
        return 0;
    }
    return replace_child(req, old) ? 1 : 0;
}

void CMainFrame::open_vote_for_kept_lines() {
    VoteOpening kept;
    kept.menu = VoteMenu::cached;
    kept.about = [] {
        return std::string("結果不明の投票があります。投票が受け付けられたかどうかを投票サービスの照会画面で"
                           "確認してください。");
    };
    open_vote(nullptr, false, &kept);
}

LResult CMainFrame::open_vote(const WagerBetRace* preselect, bool from_command, const VoteOpening* opening,
                              std::optional<bool>* answer) {
    WaitCursor wait;
    std::optional<WagerBetRace> matched;
    if (from_command) {
        std::string racecode;
        int kai = 0, nichi = 0;
        if (CZqFrame* c = active_zq(); c && c->m_kind == 5 && c->bet_race_key(racecode, kai, nichi))
            matched = cached_bet_race(racecode, kai, nichi);
    }
    const WagerBetRace* pre = from_command ? (matched ? &*matched : nullptr) : preselect;
    if (vote_) {
        if (pre) vote_->select_race(*pre);
        vote_->show_normal();
        return 1;
    }
    // The program sets the maker at start; a frame without one (a test's)
    // opens nothing.
    MakeVoteDialog make = vote_dialog_maker();
    if (!make) return 0;
    VoteOpening how;
    if (opening) how = *opening;
    else how.menu = from_command ? VoteMenu::ask : VoteMenu::cached;
    VoteDialogMade made = make(*this, pre, how);
    if (answer) *answer = made.fetch;
    // The boxes that end the opening here name what it stood for too.
    auto say = [&how, this](const std::string& text, unsigned flags) {
        const std::string about = how.about ? how.about() : std::string();
        desk_message(this, about.empty() ? text : text + "\n" + about, "", flags);
    };
    if (made.races < 0) return 0;
    if (made.races == 0 && !made.dialog) {
        say("投票可能なレースはありません。", win::mb_ok | win::mb_iconinformation);
        return 0;
    }
    if (!made.dialog) {
        say("TFWAGER投票ダイアログボックスの作成に失敗しました。", win::mb_ok | win::mb_iconwarning);
        return 0;
    }
    vote_ = made.dialog;
    return 1;
}

}  // namespace tfdesk
