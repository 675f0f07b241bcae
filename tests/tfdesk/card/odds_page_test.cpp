// The odds page on the race card's オッズ tab and alone, offscreen: the
// colour rule on the service's odds, bet links only for a race the cached
// menu has on sale, the kinds' cells and their codes, the horse table by
// popularity, the text lines, and a click's slot at a recording window.
#include "vote_world.h"

#include <cstring>
#include <functional>

#include "page_impl.h"
#include "tfcore/KSeiseki.h"
#include "tfpagehost/pagehost.h"
#include "tfwager.h"

namespace {

using namespace votetest;
using tfvote::COddsPageWnd;

constexpr ui::Color black = ui::rgb(0, 0, 0), red = ui::rgb(255, 0, 0), blue = ui::rgb(0, 0, 255),
                    green = ui::rgb(0, 128, 0);

struct Cell {
    std::string text;
    ui::Color color = 0;
    int link = 0;
    std::string data;
};

// The tables of a page in order.
std::vector<const PageTable*> tables(const PageObject* page) {
    std::vector<const PageTable*> out;
    if (!page) return out;
    for (const PageLine& line : page->lines)
        for (const auto& item : line.items)
            if (auto* t = dynamic_cast<const PageTable*>(item.get())) out.push_back(t);
    return out;
}
Cell cell(const PageTable* t, int column, int row) {
    const tfcanvas::TableCell& c = const_cast<PageTable*>(t)->cell(column, row);
    Cell out{c.text, c.text_color, 0, ""};
    if (c.link) {
        out.link = c.link->kind;
        out.data = c.link->data;
    }
    return out;
}
std::vector<std::string> page_words(const PageObject* page) {
    std::vector<std::string> out;
    for (const PageLine& line : page->lines)
        for (const auto& item : line.items)
            if (auto* t = dynamic_cast<const TextItem*>(item.get())) out.push_back(t->text);
    return out;
}
bool has_note(const PageObject* page) {
    for (const auto& w : page_words(page))
        if (w.find("※オッズ部分をクリックすると") != std::string::npos) return true;
    return false;
}

class OddsPage : public VoteWorld {
protected:
    // The day on sale (race 11: horse 16 scratched), its menu cached, race
    // 11's odds from the service: 馬連 1-2 8.5, 1-3 15.2, 1-4 123.4, 1-5 0,
    // 複勝 of horse 2 with low 0.
    void start_page(const std::string& name, const std::function<void(std::vector<MenuRace>&)>& change = {}) {
        start_vote(name);
        std::vector<MenuRace> races = menu_races();
        if (change) change(races);
        sell(races);
        std::vector<WagerBetRace> buf(240);
        ASSERT_GT(TFWAGER_GetBetRaces(1, 2008, inet_id, subscriber, pin, pars, buf.data(), 240), 0)
            << wagertest::last_error_text();
        fs::path values = folder->root / "values.txt";
        std::ofstream(values) << "quinella 1 2 85\nquinella 1 3 152\nquinella 1 4 1234\nquinella 1 5 0\n"
                                 "place 2 0 50\n";
        service->cmd("RACE 80812b 16 16 0 1000");
        service->cmd("VALUES 80812b " + values.string());
        char key[32] = {};
        ASSERT_EQ(TFWAGER_NordaCode2TFWAGERCode(key, racecode(11).c_str(), "01", "02", "16"), 1);
        ASSERT_NE(TFWAGER_GetOdds(inet_id, key, 0x3B), 0) << wagertest::last_error_text();
    }
};

TEST_F(OddsPage, TheColourRuleOnTheServicesOdds) {
    start_page("odds-page-colours");
    COddsPageWnd* p = card_page(11, 0, 0);
    ASSERT_TRUE(p);
    auto t = tables(p->page());
    ASSERT_EQ(t.size(), 3u) << "title, horses, 馬連";
    // 馬連 a-b of horse a up to 8: column 2a - 1, row b - a.
    struct Case {
        int b;
        const char* text;
        ui::Color color;
        bool link;
    };
    const Case cases[] = {
        // KOdds writes odds of 100 and more whole.
        {2, "8.5", red, true}, {3, "15.2", blue, true}, {4, "123", green, true}, {5, "", black, false},
        {16, "", black, false},  // the scratched horse: no odds
    };
    for (const Case& c : cases) {
        Cell got = cell(t[2], 1, c.b - 1);
        EXPECT_EQ(got.color, c.color) << c.b;
        EXPECT_EQ(got.link != 0, c.link) << c.b;
        if (c.link) {
            EXPECT_EQ(got.text, c.text);
            EXPECT_EQ(got.link, PLK_VOTE_CODE);
            EXPECT_EQ(got.data, tfvote::cell_betcode(racecode(11), 3, 1, c.b));
        }
    }
    // The horse table: 複勝 of horse 2 with low 0 is black without link; the
    // name links to the horse.
    Cell place2 = cell(t[1], 4, 2);
    EXPECT_EQ(place2.color, black);
    EXPECT_EQ(place2.link, 0);
    Cell win1 = cell(t[1], 3, 1);
    EXPECT_EQ(win1.link, PLK_VOTE_CODE);
    EXPECT_EQ(win1.data, racecode(11) + "0010000");
    Cell name1 = cell(t[1], 2, 1);
    EXPECT_EQ(name1.link, PLK_HORSE);
    EXPECT_FALSE(name1.data.empty());
    EXPECT_EQ(cell(t[1], 0, 0).text, "枠");
    EXPECT_TRUE(has_note(p->page()));
    EXPECT_EQ(p->m_betLinkKind, PLK_VOTE_CODE);
    EXPECT_TRUE(vote_shot(*frame().child_of(5, racecode(11)), "odds_page_card.png"));
}

TEST_F(OddsPage, LinksOnlyForARaceTheCachedMenuHasOnSale) {
    start_page("odds-page-sale", [](std::vector<MenuRace>& races) {
        races.pop_back();      // race 12 is not in the menu
        races[9].state = "1";  // race 10 is closed
    });
    struct Case {
        int race;
        bool links;
    };
    for (const Case& c : {Case{11, true}, Case{12, false}, Case{10, false}}) {
        COddsPageWnd* p = card_page(c.race, 0, 0);
        ASSERT_TRUE(p) << c.race;
        EXPECT_EQ(p->m_betLinkKind, c.links ? PLK_VOTE_CODE : 0) << c.race;
        EXPECT_EQ(has_note(p->page()), c.links) << c.race;
        auto t = tables(p->page());
        ASSERT_GE(t.size(), 3u);
        EXPECT_EQ(cell(t[1], 2, 1).link, PLK_HORSE) << "names link in every case";
        EXPECT_EQ(cell(t[1], 3, 1).link != 0, c.links) << c.race;
    }
    // A result sheet never gets odds links or the note.
    KSeiseki result(&program->m_db, "002008010511");
    COddsPageWnd page;
    ASSERT_TRUE(page.Create(&frame(), ui::ws::child, 0, 3371));
    page.m_result = &result;
    ASSERT_EQ(page.build(), 1);
    EXPECT_EQ(page.m_betLinkKind, 0);
    EXPECT_FALSE(has_note(page.page()));
    for (const PageTable* t : tables(page.page()))
        for (const auto& c : t->cells) {
            EXPECT_TRUE(!c.link || c.link->kind == PLK_HORSE) << c.text;
        }
}

TEST_F(OddsPage, TheKindsCellsCarryTheirCodes) {
    start_page("odds-page-kinds");
    // 枠連 by number: the same frame twice, 3-3.
    COddsPageWnd* p = card_page(11, 1, 0);
    ASSERT_TRUE(p);
    bool three_three = false;
    for (const PageTable* t : tables(p->page()))
        for (const auto& c : t->cells)
            if (c.link && std::string(c.link->data) == racecode(11) + "2030300") three_three = true;
    EXPECT_TRUE(three_three) << "2 03 03 00";
    // ３連複 by number with axis horse 4: its row and column stay empty; the
    // cell of 1 and 2 is the trio 1-2-4.
    p = card_page(11, 4, 0, 3);
    ASSERT_TRUE(p);
    auto t = tables(p->page());
    ASSERT_EQ(t.size(), 4u) << "title, axis, horses, matrix";
    EXPECT_EQ(cell(t[1], 0, 0).text, "軸");
    EXPECT_EQ(cell(t[1], 1, 0).text, "4");
    EXPECT_EQ(cell(t[3], 1, 1).data, racecode(11) + "6010204");
    for (int b = 5; b <= 16; ++b) {
        Cell c = cell(t[3], 7, b - 4);  // horse 4 first: column 7
        EXPECT_EQ(c.text, "") << b;
        EXPECT_EQ(c.link, 0) << b;
    }
    Cell c14 = cell(t[3], 1, 3);  // 1-4
    EXPECT_EQ(c14.text, "");
    EXPECT_EQ(c14.link, 0);
    // ３連単 by number, axis 5 at 2着: column 3 and row 7 is 3>5>7; the
    // axis's column, its row and the diagonal show a blank.
    p = card_page(11, 5, 0, 4, 1);
    ASSERT_TRUE(p);
    t = tables(p->page());
    ASSERT_EQ(t.size(), 5u) << "title, axis, finish, horses, matrix";
    EXPECT_EQ(cell(t[2], 0, 0).text, "着");
    EXPECT_EQ(cell(t[2], 1, 0).text, "2");
    EXPECT_EQ(cell(t[4], 2 * 3 - 1, 7).data, racecode(11) + "7030507");
    for (auto [col, row] : {std::pair{5, 2}, std::pair{3, 5}, std::pair{6, 6}}) {
        Cell c = cell(t[4], 2 * col - 1, row);
        EXPECT_EQ(c.text, " ") << col << "," << row;
        EXPECT_EQ(c.link, 0);
    }
    // By popularity: the spacer stays, the axis marks go.
    p = card_page(11, 5, 1);
    ASSERT_TRUE(p);
    EXPECT_EQ(tables(p->page()).size(), 3u);
    bool spacer = false;
    for (const auto& w : page_words(p->page())) spacer = spacer || w == std::string(21, ' ');
    EXPECT_TRUE(spacer);
}

TEST_F(OddsPage, ARunnerWithoutAWinRankHasNoRowByPopularity) {
    start_page("odds-page-rank");
    COddsPageWnd* p = card_page(11, 0, 1);
    ASSERT_TRUE(p);
    auto t = tables(p->page());
    ASSERT_GE(t.size(), 2u);
    int rows = 0;
    for (int r = 1; r <= 16; ++r) rows += !cell(t[1], 1, r).text.empty();
    EXPECT_EQ(rows, 15) << "the scratched horse 16 has no rank";
    // Each row's 複勝 is its own horse's, as its code names it.
    for (int r = 1; r <= 15; ++r) {
        const int h = std::atoi(cell(t[1], 1, r).text.c_str());
        Cell place = cell(t[1], 4, r);
        if (place.link) {
            EXPECT_EQ(place.data, tfvote::cell_betcode(racecode(11), 1, h)) << r;
        }
        EXPECT_EQ(cell(t[1], 3, r).data, tfvote::cell_betcode(racecode(11), 0, h)) << r;
    }
    std::vector<std::string> lines;
    p->get_text(lines);
    int horse_lines = 0;
    for (const auto& l : lines) horse_lines += l.size() > 36 && l.find('|') != std::string::npos;
    EXPECT_EQ(horse_lines, 15);
}

TEST_F(OddsPage, TheTextLines) {
    start_page("odds-page-text");
    // ３連複 by number of 13 runners: 286 triples, 24 a column, twelve
    // columns (the last 22), canvas lines 0-24, the last of them blank.
    COddsPageWnd* p = card_page(8, 4, 0);
    ASSERT_TRUE(p);
    std::vector<std::string> lines;
    const int count = p->get_text(lines);
    EXPECT_EQ(count, static_cast<int>(lines.size()));
    ASSERT_EQ(lines.size(), 2u + 24u);
    EXPECT_EQ(lines[0], "  [３連複オッズ(馬番順)]");
    EXPECT_EQ(lines[1].rfind("    ", 0), 0u) << "the description";
    EXPECT_EQ(lines[2].substr(4, 2), "枠");
    // Entry i of 286 at column X + 15 (i / 24), line i % 24, right-aligned
    // in 14 (an odds text of five characters starts it one earlier). X is
    // 40: the database's odds of this card have no 複勝.
    auto column_of = [&](int line, const char* triple) {
        const std::string& l = lines[static_cast<std::size_t>(2 + line)];
        const std::size_t at = l.find(triple);
        return at == std::string::npos ? -1 : static_cast<int>(at + 1 - 40) / 15;
    };
    EXPECT_EQ(lines[2].find(" 1- 2- 3"), 40u);
    EXPECT_EQ(column_of(23, " 1- 4- 7"), 0);
    EXPECT_EQ(column_of(0, " 1- 4- 8"), 1);
    EXPECT_EQ(column_of(0, " 7-11-13"), 11) << "the twelfth column begins with entry 264";
    EXPECT_EQ(column_of(21, "11-12-13"), 11) << "its 22nd and last entry";
    EXPECT_EQ(column_of(22, " 7-10-13"), 10);
    EXPECT_EQ(lines[2 + 22].size(), 40u + 15 * 10 + 13) << "nothing in the twelfth column";
    // A result sheet: no 複勝, no description, the odds from column 40.
    KSeiseki result(&program->m_db, "002008010511");
    COddsPageWnd page;
    ASSERT_TRUE(page.Create(&frame(), ui::ws::child, 0, 3371));
    page.m_result = &result;
    page.m_kind = 0;
    std::vector<std::string> r;
    page.get_text(r);
    ASSERT_GE(r.size(), 3u);
    EXPECT_EQ(r[0], "  [馬連オッズ(馬番順)]");
    EXPECT_EQ(r[1].find("複勝"), std::string::npos);
    EXPECT_EQ(r[1].substr(40, 5), "    1") << r[1];
    // No odds: nothing.
    KSeiseki none(&program->m_db, "002008010599");
    page.m_result = &none;
    std::vector<std::string> n;
    EXPECT_EQ(page.get_text(n), 0);
}

// The program's main window as far as a click is concerned: it records what
// WM_ADD_VOTE hands over.
class RecordingMain : public ui::Window {
public:
    ~RecordingMain() override { destroy(); }
    std::string slot;
    long count = -1;

protected:
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override {
        if (m == WM_ADD_VOTE) {
            slot.assign(reinterpret_cast<const char*>(w), 30);
            count = static_cast<long>(l);
            return 0;
        }
        return Window::window_proc(m, w, l);
    }
};

TEST_F(OddsPage, AClickHandsTheCodeOverInAZeroedSlot) {
    start_page("odds-page-click");
    COddsPageWnd* card = card_page(11, 0, 0);
    ASSERT_TRUE(card);
    RecordingMain main;
    ASSERT_TRUE(main.create(nullptr, ui::ws::popup, {0, 0, 800, 600}, "main", 0));
    COddsPageWnd page;
    ASSERT_TRUE(page.Create(&main, ui::ws::child | ui::ws::visible, 0, 3371));
    page.move({0, 0, 800, 600});
    page.m_card = card->m_card;
    page.set_target(&main);
    ASSERT_EQ(page.build(), 1);
    page.update_scroll_bars();
    const PageLink* hit = nullptr;
    for (const PageLink* l = GetFirstLink(page.page()); l; l = GetNextLink())
        if (l->kind == PLK_VOTE_CODE && std::string(l->data) == racecode(11) + "3010200") hit = l;
    ASSERT_TRUE(hit);
    const ui::Point at{(hit->rect.left + hit->rect.right) / 2, (hit->rect.top + hit->rect.bottom) / 2};
    page.send(ui::msg::lbutton_down, 0, static_cast<ui::LParam>(at.x | (at.y << 16)));
    ASSERT_EQ(main.slot.size(), 30u);
    EXPECT_EQ(main.slot.substr(0, 19), racecode(11) + "3010200");
    EXPECT_EQ(main.slot.substr(19), std::string(11, '\0')) << "the rest of the slot is zero";
    EXPECT_EQ(main.count, 0) << "one code";
}

}  // namespace
