// Every dialog the main frame opens, reached as a person reaches it (its key,
// or its menu by Alt and the item's letter) and closed by Esc: it shows
// alone, Esc closes it, nothing stays behind, and while it is open the frame
// runs no command but the one that opened it.
#include <QMenu>

#include "journey.h"
#include "tfdesk/shell/ids.h"
#include "ui/command_log.h"

namespace {

using namespace journey;

struct DialogRow {
    const char* name;                  // what the person asks for
    const char* title;                 // the dialog's title
    Qt::Key key;                       // with Ctrl; Qt::Key_unknown: by the menu
    Qt::Key popup;                     // the menu: Alt+popup,
    Qt::Key item[2];                   // then the item's letter (and Enter where two share it)
    int command;                       // the frame's command it runs
};

// Only the frame's own commands that open a dialog over it.
const DialogRow dialogs[] = {
    {"競走馬検索", "検索", Qt::Key_H, {}, {}, tfdesk::ID_SEARCH_HORSE},
    {"種牡馬検索", "検索", Qt::Key_S, {}, {}, tfdesk::ID_SEARCH_SIRE},
    {"騎手検索", "検索", Qt::Key_J, {}, {}, tfdesk::ID_SEARCH_JOCKEY},
    {"厩舎検索", "検索", Qt::Key_T, {}, {}, tfdesk::ID_SEARCH_STABLE},
    {"日付検索", "検索", Qt::Key_N, {}, {}, tfdesk::ID_SEARCH_DATE},
    {"開催検索", "検索", Qt::Key_K, {}, {}, tfdesk::ID_SEARCH_MEETING},
    {"重賞検索", "検索", Qt::Key_G, {}, {}, tfdesk::ID_SEARCH_GRADE},
    {"コメント検索", "コメント検索", Qt::Key_F, {}, {}, tfdesk::ID_COMMENT_SEARCH},
    {"メモ検索", "メモ検索", Qt::Key_M, {}, {}, tfdesk::ID_MEMO_SEARCH},
    {"出馬表検索", "出馬表検索", Qt::Key_D, {}, {}, tfdesk::ID_DENMA_SEARCH},
    {"開催日検索", "成績開催日検索", Qt::Key_W, {}, {}, tfdesk::ID_RESULT_DAYS},
    {"収支入力", "収支入力", Qt::Key_I, {}, {}, tfdesk::ID_MONEY_INPUT},
    {"予想", "予想", Qt::Key_Y, {}, {}, tfdesk::ID_YOSOU},
    {"チェックデータ表示", "チェックデータ", Qt::Key_unknown, Qt::Key_S, {Qt::Key_C}, tfdesk::ID_CHECK_DATA},
    {"出馬表・騎手厩舎検索", "出馬表検索", Qt::Key_unknown, Qt::Key_D, {Qt::Key_N}, tfdesk::ID_DENMA_JSEARCH},
    {"想定出馬表", "想定出馬表登録一覧", Qt::Key_unknown, Qt::Key_D, {Qt::Key_Z}, tfdesk::ID_SPDENMA_LIST},
    {"特別登録馬", "特別登録馬", Qt::Key_unknown, Qt::Key_D, {Qt::Key_U}, 23880},
    {"予想ﾌｨﾙﾀの編集", "予想フィルタ", Qt::Key_unknown, Qt::Key_Y, {Qt::Key_Y, Qt::Key_Return}, tfdesk::ID_FILTER},
    // The menu's last item, without a letter: Up from the first wraps to it.
    {"穴馬チェックデータの設定", "穴馬チェック項目の設定", Qt::Key_unknown, Qt::Key_Y, {Qt::Key_Up, Qt::Key_Return},
     tfdesk::ID_DARKHORSE},
    {"ｵﾌﾟｼｮﾝ設定", "オプション設定", Qt::Key_unknown, Qt::Key_O, {Qt::Key_O}, tfdesk::ID_OPTIONS},
    {"ﾊﾞｰｼﾞｮﾝ情報", "tfdeskのﾊﾞｰｼﾞｮﾝ情報", Qt::Key_unknown, Qt::Key_H, {Qt::Key_A}, tfdesk::ID_APP_ABOUT},
};

class JourneyDialogs : public Journey {
protected:
    void SetUp() override {
        ui::set_command_listener([this](ui::FrameWnd&, int id) { commands.push_back(id); });
    }
    void TearDown() override {
        ui::set_command_listener(nullptr);
        Journey::TearDown();
    }
    struct Seen {
        std::string title;
        int dialogs_open = 0;      // visible dialogs while it was open
        bool closed = false;       // gone after Esc
        std::vector<int> commands; // the frame's commands from the key to the close
    };
    Walk every_dialog();
    std::vector<int> commands;
    std::vector<Seen> seen;
};

Walk JourneyDialogs::every_dialog() {
    for (const DialogRow& r : dialogs) {
        Seen s;
        commands.clear();
        if (r.key != Qt::Key_unknown) {
            press(r.key, Qt::ControlModifier);
        } else {
            press(r.popup, Qt::AltModifier);
            JOURNEY_WAIT(popup_open(), std::string("the menu of ") + r.name);
            for (Qt::Key k : r.item)
                if (k) press(k);
        }
        JOURNEY_WAIT(QApplication::activeModalWidget() || !open_dialogs().empty(), std::string("the dialog ") + r.name);
        co_await taken();
        s.title = modal_title();
        if (s.title.empty() && !open_dialogs().empty()) s.title = open_dialogs().front()->text();
        s.dialogs_open = static_cast<int>(open_dialogs().size());
        shot(QApplication::activeModalWidget() ? QApplication::activeModalWidget() : top(),
             std::string("dialog_") + std::to_string(seen.size()) + ".png");
        press(Qt::Key_Escape);
        s.closed = co_await until([] { return !QApplication::activeModalWidget() && open_dialogs().empty(); },
                                  std::string("Esc to close ") + r.name, 5000);
        co_await settled();
        s.commands = commands;
        seen.push_back(s);
        if (!s.closed) {
            for (ui::Dialog* d : open_dialogs()) d->end_dialog(ui::id::cancel);
            JOURNEY_WAIT(open_dialogs().empty(), "the dialogs closed");
        }
    }
}

TEST_F(JourneyDialogs, EveryDialogOpensAloneAndEscClosesItWithoutAFrameCommand) {
    start_program("journey-dialogs");
    run(every_dialog(), 120000);
    ASSERT_EQ(seen.size(), std::size(dialogs));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const DialogRow& r = dialogs[i];
        SCOPED_TRACE(win::cp932_to_utf8(r.name));
        EXPECT_EQ(seen[i].title, r.title);
        EXPECT_EQ(seen[i].dialogs_open, 1) << "a second dialog";
        EXPECT_TRUE(seen[i].closed) << "Esc left it open";
        EXPECT_EQ(seen[i].commands, std::vector<int>{r.command}) << "commands the frame ran";
    }
    EXPECT_TRUE(frame().zq_children().empty()) << "a window opened behind a dialog";
    EXPECT_TRUE(folder->boxes.empty()) << win::cp932_to_utf8(folder->boxes.front().text);
}

}  // namespace
