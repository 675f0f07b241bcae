// Keys typed ahead into a slowed main program under a real X server and
// openbox: a dialog opened and closed by keys that come before it does.
#include <gtest/gtest.h>

#include "x11_journey.h"

namespace {

using namespace x11journey;

// Ctrl+I, Esc, Ctrl+I, Esc typed 12 ms apart over a race card, thirty
// times: 収支入力 opens with the keyboard on its first control (年), Esc
// closes it, the Ctrl+I right after the Esc (which comes while the closing
// dialog still blocks the frame) opens it again, again on 年, and the last
// Esc closes it: the card has the keyboard, with no other window between.
// The focus trace tells each try's road; a try is judged once the program
// is at rest after it.
TEST_F(JourneyX11TypedAhead, CtrlIEscCtrlIEscTypedAheadOverACardOpenAndCloseTheIncomeInputTwice) {
    if (IsSkipped() || HasFatalFailure()) return;
    {
        win::RegKey k;
        k.create("Software\\turfora\\Q19a\\Tfdesk\\OPTION");
        k.set_dword("CLOSEDLG", 0);
    }
    const std::string main_id = start_slowed("desk");
    ASSERT_FALSE(main_id.empty());
    ASSERT_EQ(focus_becomes(main_title), main_title);
    // A race card first: 出馬表検索, its first race list, Enter, Esc.
    const std::string card = win::cp932_to_utf8("<出馬表>");
    ASSERT_NO_FATAL_FAILURE(card_by_search(main_id, main_title));
    const Focus on_card = focus_on("the card", card, "tfdesk::CDenmaBasicGrid", -1);
    ASSERT_TRUE(at_rest());

    const std::string income = win::cp932_to_utf8("収支入力");
    constexpr int year_box = 1514;
    // The windows the keyboard went to since the mark, a run of lines of
    // one top-level window each (no window at all is left out), and the
    // first control of each.
    auto road = [&](std::size_t mark) {
        std::vector<Focus> runs;
        std::istringstream in(slurp(trace));
        std::size_t n = 0;
        for (std::string line; std::getline(in, line); ++n) {
            if (n < mark) continue;
            const Focus f = parse(line);
            if (f.top.empty() || f.top == "-") continue;
            if (runs.empty() || runs.back().top != f.top) runs.push_back(f);
        }
        return runs;
    };
    auto road_text = [&](const std::vector<Focus>& runs) {
        std::string t;
        for (const Focus& f : runs) t += "\n  " + text(f);
        return t;
    };
    constexpr int tries = 30;
    int good = 0, left_open = 0, first_not_year = 0;
    for (int i = 1; i <= tries; ++i) {
        SCOPED_TRACE("try " + std::to_string(i));
        const std::size_t mark = trace_lines();
        ASSERT_TRUE(keys({"ctrl+i", "Escape", "ctrl+i", "Escape"}));
        // Two dialogs and the card after them, and none left: then at rest.
        const auto end = std::chrono::steady_clock::now() + 60s;
        std::vector<Focus> runs;
        do {
            runs = road(mark);
            if (runs.size() >= 4 && runs.back().top == on_card.top && gone(income, 0ms)) break;
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < end);
        ASSERT_TRUE(at_rest());
        runs = road(mark);
        const bool open = !gone(income, 0ms);
        bool year_first = true;
        int dialogs = 0;
        for (const Focus& f : runs)
            if (f.top == income) {
                ++dialogs;
                year_first = year_first && f.id == year_box;
            }
        const bool right = !open && runs.size() == 4 && dialogs == 2 && year_first && runs.back().top == on_card.top &&
                           runs.back().cls == on_card.cls;
        EXPECT_TRUE(right) << (open ? "the income input left open; " : "") << "the keyboard went to:" << road_text(runs);
        if (open) ++left_open;
        if (!year_first) ++first_not_year;
        if (right) ++good;
        // A dialog left open is closed for the next try.
        if (open) {
            for (int k = 0; k < 3 && !gone(income, 0ms); ++k) {
                ASSERT_TRUE(key("Escape"));
                gone(income, 20s);
            }
            ASSERT_TRUE(gone(income, 0ms));
            ASSERT_TRUE(at_rest());
        }
    }
    RecordProperty("right", std::to_string(good) + " of " + std::to_string(tries));
    RecordProperty("left_open", left_open);
    RecordProperty("first_not_year", first_not_year);
    std::printf("right %d of %d, left open %d, first focus not on the year %d\n", good, tries, left_open, first_not_year);
    EXPECT_EQ(good, tries);
    quit();
}

// Ctrl+N, Enter, Esc, Ctrl+F4 typed at once into a tfdesk that has just
// started: the session's first 検索 opens, searches, closes over its
// results, and Ctrl+F4 closes the result window. Ten sessions: in odd ones
// the keys come as soon as the main window has the keyboard (the program
// may still be starting), in even ones once it is at rest.
TEST_F(JourneyX11TypedAhead, TheFirstSearchOfASessionTypedAheadOpensSearchesClosesAndItsResultsClose) {
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string find = win::cp932_to_utf8("検索"), results = win::cp932_to_utf8("成績検索結果");
    constexpr int tries = 10;
    int worked = 0;
    for (int i = 1; i <= tries; ++i) {
        SCOPED_TRACE("session " + std::to_string(i));
        const std::string main_id = start_slowed("desk" + std::to_string(i));
        ASSERT_FALSE(main_id.empty());
        ASSERT_EQ(focus_becomes(main_title), main_title);
        if (i % 2 == 0) {
            ASSERT_TRUE(at_rest());
        }
        ASSERT_TRUE(keys({"ctrl+n", "Return", "Escape", "ctrl+F4"}));
        // The result window came (the trace names it), 検索 went, and the
        // frame stands alone again once Ctrl+F4 has closed it.
        const auto end = std::chrono::steady_clock::now() + 60s;
        bool searched = false, alone = false;
        do {
            searched = slurp(trace).find(results) != std::string::npos;
            alone = searched && gone(find, 0ms) && xdotool({"getwindowname", main_id}).value_or("") == main_title;
            if (alone) break;
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < end);
        EXPECT_TRUE(searched) << "no search: the keys typed ahead of 検索 never reached it; visible:\n"
                              << visible_names();
        EXPECT_TRUE(alone) << "after Ctrl+N, Enter, Esc, Ctrl+F4 the frame is "
                           << xdotool({"getwindowname", main_id}).value_or("?") << "; visible:\n"
                           << visible_names();
        if (!alone) break;
        ++worked;
        ASSERT_TRUE(at_rest());
        quit();
        if (HasFailure()) break;
    }
    RecordProperty("worked", std::to_string(worked) + " of " + std::to_string(tries));
    EXPECT_EQ(worked, tries);
}

// The menu's road to the same search: Alt+S, R, N (検索, 成績, 日付) and
// the search's keys typed 10 ms apart into a slowed tfdesk, ten times: nine
// Tabs from the tab row through the dates, the race name and the groups'
// boxes to 馬場's, nine Shift+Tabs back to the row, Enter, Esc. Every key
// reaches the menu or 検索, once and in its order: the focus goes that road
// in 検索 and back, Enter searches and Esc closes 検索 over the results;
// Ctrl+F4 closes them for the next try.
TEST_F(JourneyX11TypedAhead, MenuKeysAndTheSearchsKeysTypedAheadReachTheMenuAndTheSearchEachOnceInOrder) {
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string main_id = start_slowed("menu");
    ASSERT_FALSE(main_id.empty());
    ASSERT_EQ(focus_becomes(main_title), main_title);
    ASSERT_TRUE(at_rest());
    const std::string find = win::cp932_to_utf8("検索"), results = win::cp932_to_utf8("成績検索結果");
    // 検索's 日付 page in the order of Tab, from its tab row (read off the
    // page's template: the dates, 月は指定範囲内のみ, レース名, then the
    // groups' own boxes, 競馬場 to 馬場).
    const std::vector<int> forth = {4992, 1830, 1831, 1414, 2349, 1314, 1325, 1335, 1352, 1340};
    std::vector<int> road = forth;
    road.insert(road.end(), forth.rbegin() + 1, forth.rend());
    std::vector<std::string> typed = {"alt+s", "r", "n"};
    for (std::size_t i = 1; i < forth.size(); ++i) typed.push_back("Tab");
    for (std::size_t i = 1; i < forth.size(); ++i) typed.push_back("shift+Tab");
    typed.push_back("Return");
    typed.push_back("Escape");
    std::vector<std::string> args = {"key", "--delay", "10"};
    args.insert(args.end(), typed.begin(), typed.end());
    auto ids_text = [](const std::vector<int>& ids) {
        std::string t;
        for (int id : ids) t += " " + std::to_string(id);
        return t;
    };
    constexpr int tries = 10;
    int good = 0;
    for (int i = 1; i <= tries; ++i) {
        SCOPED_TRACE("try " + std::to_string(i));
        const std::size_t mark = trace_lines();
        ASSERT_TRUE(xdotool(args));
        // The results came (the frame names them) and 検索 went.
        const auto end = std::chrono::steady_clock::now() + 90s;
        bool searched = false, closed = false;
        do {
            searched = xdotool({"getwindowname", main_id}).value_or("") == main_title + " - " + results;
            closed = searched && gone(find, 0ms);
            if (closed) break;
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < end);
        // The controls of 検索 the keyboard went to, one a change.
        std::vector<int> went;
        {
            std::istringstream in(slurp(trace));
            std::size_t n = 0;
            for (std::string line; std::getline(in, line); ++n) {
                const Focus f = n < mark ? Focus{} : parse(line);
                if (f.top == find && (went.empty() || went.back() != f.id)) went.push_back(f.id);
            }
        }
        const bool right = searched && closed && went == road;
        EXPECT_TRUE(right) << (searched ? "" : "no search; ") << (closed ? "" : "検索 stayed open; ")
                           << "the keyboard went in 検索 to" << ids_text(went) << "\n  where it should go to"
                           << ids_text(road) << "\nvisible:\n" << visible_names();
        if (right) ++good;
        if (!closed) {
            // A refusal's box, then 検索, closed by Esc.
            for (int k = 0; k < 3 && !gone(find, 0ms); ++k) {
                ASSERT_TRUE(key("Escape"));
                ASSERT_TRUE(at_rest());
            }
            ASSERT_TRUE(gone(find, 0ms)) << visible_names();
        }
        ASSERT_TRUE(at_rest());
        if (searched) {
            const std::string before = xdotool({"getwindowname", main_id}).value_or("");
            ASSERT_TRUE(key("ctrl+F4"));
            const auto back = std::chrono::steady_clock::now() + 60s;
            while (xdotool({"getwindowname", main_id}).value_or("") != main_title &&
                   std::chrono::steady_clock::now() < back)
                std::this_thread::sleep_for(100ms);
            ASSERT_EQ(xdotool({"getwindowname", main_id}).value_or(""), main_title) << "Ctrl+F4 left " << before;
            ASSERT_TRUE(at_rest());
        }
    }
    RecordProperty("right", std::to_string(good) + " of " + std::to_string(tries));
    std::printf("right %d of %d\n", good, tries);
    EXPECT_EQ(good, tries);
    quit();
}

}  // namespace
