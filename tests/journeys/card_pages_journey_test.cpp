// The race card's 詳細 page as a person reads it: a late race of the day
// opened from 出馬表検索 (a click, Enter), the extension box naming that
// race under この日のレース, the 詳細 tab clicked, and the horse, jockey and
// sire names on it clicked, each opening its profile as the same names do
// on 基本; the horse's age on both tabs against the database.
#include <QMdiSubWindow>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTabBar>
#include <QToolButton>

#include <ctime>

#include "journey.h"
#include "page_impl.h"
#include "sqlite_rows.h"
#include "tfdesk/card/CDenmaFrame.h"
#include "tfdesk/card/CDenmaView.h"
#include "tfdesk/card/denma_pages.h"
#include "tfdesk/card/denma_tabs.h"
#include "tfdesk/extension_box/extbox.h"
#include "tfdesk/search/CDenmaSearchDlg.h"
#include "ui/controls.h"

namespace {

using namespace journey;
using tfdesk::CDenmaFrame;
using tfdesk::CDenmaSearchDlg;

// A link of a page, by its kind and data.
struct SeenLink {
    int kind = 0;
    std::string data, text;
    ui::Rect rect;
};

class JourneyCardPages : public Journey {
protected:
    std::vector<CDenmaFrame*> cards() { return children_of<CDenmaFrame>(); }
    static QPoint close_box(QMdiSubWindow* w) {
        QStyleOptionTitleBar o;
        o.initFrom(w);
        o.subControls = QStyle::SC_All;
        o.titleBarFlags = w->windowFlags();
        o.titleBarState = w->windowState();
        o.rect = QRect(0, 0, w->width(), w->style()->pixelMetric(QStyle::PM_TitleBarHeight, &o, w));
        return w->style()->subControlRect(QStyle::CC_TitleBar, &o, QStyle::SC_TitleBarCloseButton, w).center();
    }
    static std::vector<SeenLink> links_of(PageObject* page) {
        std::vector<SeenLink> out;
        for (const PageLink* l = GetFirstLink(page); l; l = GetNextLink())
            out.push_back({l->kind, l->data, l->text, l->rect});
        return out;
    }
    // The texts of the columns of a line of the horse table.
    static std::vector<std::string> line_texts(PageObject* page, int line) {
        std::vector<std::string> out;
        if (!page) return out;
        for (const PageLine& l : page->lines)
            for (const auto& item : l.items)
                if (auto* dt = dynamic_cast<const DTTable*>(item.get()); dt && line < dt->lines_used) {
                    const DTLine& dl = *dt->lines[static_cast<std::size_t>(line)];
                    for (int c = 0; c < dl.columns; ++c)
                        for (const PageLine& cl : dl.cols[static_cast<std::size_t>(c)]->page->lines)
                            for (const auto& ci : cl.items)
                                if (auto* t = dynamic_cast<const TextItem*>(ci.get())) out.push_back(t->text);
                }
        return out;
    }
    // A row's columns (joined by "|").
    static std::vector<std::string> fields(const std::string& row) {
        std::vector<std::string> out(1);
        for (char c : row) {
            if (c == '|') out.emplace_back();
            else out.back() += c;
        }
        return out;
    }
    std::vector<std::string> sql(const std::string& text) {
        return testsupport::file_rows(folder->root / "dbf" / "zq3db.mdb", text);
    }

    Walk open_late_race();
    Walk detail_links();

    // What the walks saw.
    std::string race_key;                    // the card's race
    std::string place_shown, race_shown;     // この日のレース's two combos
    std::vector<std::string> place_items;    // its racecourses
    std::vector<SeenLink> links;             // the 詳細 page's links
    struct Opened {
        int kind = 0;
        std::string key, title;
    };
    std::vector<Opened> opened;              // horse, jockey, sire clicked on 詳細
    std::string basic_sex_age, detail_texts;
    bool detail_kept = false;
};

Walk JourneyCardPages::open_late_race() {
    DeskFolder::set_option("CLOSEDLG", 1);
    press(Qt::Key_D, Qt::ControlModifier);
    JOURNEY_WAIT(shown<CDenmaSearchDlg>(), "出馬表検索 after Ctrl+D");
    auto* races = qobject_cast<QAbstractItemView*>(shown<CDenmaSearchDlg>()->item(CDenmaSearchDlg::IDC_LIST1)->widget());
    JOURNEY_ASSERT(races && races->model()->rowCount() >= 2);
    // The day's last race of the first racecourse.
    click_row(races, races->model()->rowCount() - 1);
    press(Qt::Key_Return);
    JOURNEY_WAIT(cards().size() == 1 && !shown<CDenmaSearchDlg>(), "the card");
    co_await settled();
    CDenmaFrame* card = cards().front();
    race_key = card->m_key;
    auto* box = dynamic_cast<tfdesk::CExtBox*>(frame().get_extbox());
    JOURNEY_ASSERT(box);
    tfdesk::CExtPanel* p = box->visible_panel();
    JOURNEY_ASSERT(p && p->panel_id() == 186);
    ui::ComboBox* places = p->combo(1521);
    ui::ComboBox* numbers = p->combo(1522);
    JOURNEY_ASSERT(places && numbers);
    for (int i = 0; i < places->count(); ++i) place_items.push_back(places->text_at(i));
    if (places->cur_sel() >= 0) place_shown = places->text_at(places->cur_sel());
    if (numbers->cur_sel() >= 0) race_shown = numbers->text_at(numbers->cur_sel());
    shot(top(), "card_pages_extbox.png");
}

Walk JourneyCardPages::detail_links() {
    JOURNEY_ASSERT(cards().size() == 1);
    CDenmaFrame* card = cards().front();
    JOURNEY_ASSERT(card->view());
    tfdesk::CDenmaView& view = *card->view();
    CTfmatrix* basic = view.get_tab_grid(0);
    JOURNEY_ASSERT(basic && basic->GetRowCount() > 1);
    basic_sex_age = basic->GetViewCaption(1, 6);
    const int detail = view.tab_index(tfdesk::DenmaTab::detail);
    JOURNEY_ASSERT(detail >= 0);
    auto* bar = qobject_cast<QTabBar*>(view.item(tfdesk::CDenmaView::IDC_TAB)->widget());
    JOURNEY_ASSERT(bar);
    // The tab brought into sight by the bar's arrow, as a person scrolls it.
    for (int tries = 0; tries < 40 && !bar->rect().contains(bar->tabRect(detail).center()); ++tries) {
        QToolButton* right = nullptr;
        for (QToolButton* b : bar->findChildren<QToolButton*>())
            if (b->isVisible() && b->arrowType() == Qt::RightArrow) right = b;
        JOURNEY_ASSERT(right);
        click(right, right->rect().center());
        co_await settled();
    }
    click(bar, bar->tabRect(detail).center());
    JOURNEY_WAIT(view.selected_tab() == detail, "the 詳細 tab");
    co_await settled();
    auto* page = dynamic_cast<tfdesk::CDenmaPageWnd*>(view.tab_window(detail));
    JOURNEY_ASSERT(page && page->page());
    links = links_of(page->page());
    for (const std::string& t : line_texts(page->page(), 0)) detail_texts += t + "|";
    shot(top(), "card_pages_detail.png");
    // The first runner's horse, jockey and sire, one after another.
    for (int kind : {PLK_HORSE, PLK_JOCKEY, PLK_SIRE}) {
        const SeenLink* l = nullptr;
        for (const SeenLink& s : links)
            if (s.kind == kind) {
                l = &s;
                break;
            }
        JOURNEY_ASSERT(l);
        // A page point in the window: less what is scrolled away.
        const ui::Point origin = page->to_page_point({0, 0});
        const QPoint at((l->rect.left + l->rect.right) / 2 - origin.x, (l->rect.top + l->rect.bottom) / 2 - origin.y);
        const std::size_t had = frame().zq_children().size();
        click(page->widget(), at);
        JOURNEY_WAIT(frame().zq_children().size() == had + 1 && frame().active_zq() != card,
                     "the window of the link " + win::cp932_to_utf8(l->text));
        co_await settled();
        tfdesk::CZqFrame* z = frame().active_zq();
        opened.push_back({z->m_kind, z->m_key, z->m_title});
        if (kind == PLK_HORSE) shot(top(), "card_pages_horse.png");
        QMdiSubWindow* sub = z->sub_window();
        if (sub->isMaximized()) {
            z->post(ui::msg::close);
        } else {
            hover_click(sub, close_box(sub));
        }
        JOURNEY_WAIT(frame().active_zq() == card && frame().zq_children().size() == had, "the card again");
        co_await settled();
    }
    detail_kept = view.selected_tab() == detail;
}

TEST_F(JourneyCardPages, TheDetailPagesNamesOpenTheirProfilesAndTheBoxNamesTheCardsRace) {
    start_program("journey-card-pages");
    run(open_late_race());
    ASSERT_EQ(race_key.size(), 12u);
    const int race = std::stoi(race_key.substr(10, 2));
    ASSERT_GT(race, 1) << "a race after the first";
    // この日のレース: the card's racecourse and its own race.
    const auto place = sql("select NAIYO from ZQBASYO where BASYOCD = '" + race_key.substr(0, 2) + "'");
    ASSERT_EQ(place.size(), 1u);
    EXPECT_NE(place_shown.find(place[0].substr(0, 4)), std::string::npos)
        << win::cp932_to_utf8(place_shown) << " / " << win::cp932_to_utf8(place[0]);
    EXPECT_EQ(race_shown, std::to_string(race) + "R");

    run(detail_links());
    // The first runner of the card, by plain SQL.
    const auto runner = sql("select UMACD, BKISYCD, NENREI from ZQDEN2 where RACECD = '" + race_key +
                            "' order by UMABAN limit 1");
    ASSERT_EQ(runner.size(), 1u);
    const auto r = fields(runner[0]);
    ASSERT_EQ(r.size(), 3u);
    const std::string horse = r[0], jockey = r[1];
    const int race_age = std::stoi(r[2]);
    const auto master = sql("select SEINEN, SYUBOCD from ZQHORSE where UMACD = '" + horse + "'");
    ASSERT_EQ(master.size(), 1u);
    const auto m = fields(master[0]);
    ASSERT_EQ(m.size(), 2u);
    const int born = std::stoi(m[0].substr(0, 4));
    const std::string sire = m[1];
    ASSERT_EQ(opened.size(), 3u) << "each name opens a window";
    EXPECT_EQ(opened[0].kind, 1);
    EXPECT_EQ(opened[0].key, horse);
    EXPECT_EQ(opened[1].kind, 3);
    EXPECT_EQ(opened[1].key, jockey);
    EXPECT_EQ(opened[2].kind, 2);
    EXPECT_EQ(opened[2].key, sire);
    EXPECT_TRUE(detail_kept) << "the card stays on 詳細";
    // Two counts of the age: 基本 the runner's at the race, 詳細 the horse
    // record's, counted from this year.
    // (基本 writes the age in full-width digits.)
    std::string wide_age;
    for (char d : std::to_string(race_age)) wide_age += std::string("０１２３４５６７８９").substr((d - '0') * 2, 2);
    ASSERT_GE(basic_sex_age.size(), wide_age.size());
    EXPECT_EQ(basic_sex_age.substr(basic_sex_age.size() - wide_age.size()), wide_age) << win::cp932_to_utf8(basic_sex_age);
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char age[16];
    std::snprintf(age, sizeof age, "%02d歳 ", local.tm_year + 1900 - born);
    EXPECT_NE(detail_texts.find(age), std::string::npos) << win::cp932_to_utf8(detail_texts);
    EXPECT_TRUE(folder->boxes.empty()) << win::cp932_to_utf8(folder->boxes.front().text);
}

}  // namespace
