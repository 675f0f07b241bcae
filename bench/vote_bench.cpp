// The voting windows against the calls they make, on an 18-runner race of
// the ten-season world (made, or reused from the cache folder, outside the
// clock):
//
//   vote_bench [--cache FOLDER] [--rounds N]
//
// Two ratios, each the window's time over the plain time (CPU time of the
// thread, the best of the rounds), the target 3 at most:
// The race's odds are the betting service's, as its client keeps them (the
// files are made once from the world and kept in the cache folder too).
//   1. the vote dialog's add_betcodes of all 4896 trifectas of the race
//      (every line checked, priced and listed, the list shown) against the
//      KOdds the dialog builds for the race and its 4896 sanrentan lookups;
//      the lookups without the build are printed beside them;
//   2. the odds page by popularity for ３連単 (title, horse table and the
//      list of 4896) against the same KOdds reads and tfcanvas calls made
//      in a plain loop.
// And one difference, in wall time (the waits are the point):
//   3. a vote of one line on that race, which the loopback betting service
//      (tests/tfwager/peer/betting_service.py) answers at once, trusting
//      the authorities a user's system does (its bundle, with the service's
//      authority added): from Yes at the confirmation to the result dialog
//      shown, against the same vote sent bare (TFWAGER_Bet) to the same
//      service trusting the service's authority alone, the service's own
//      time and the least of the client's; the best of the rounds, the
//      difference's target half a second at most. The bare vote trusting
//      the user's authorities is printed beside.
// The program exits 1 when a side does less than the other (fewer lines or
// cells). --smoke --world FOLDER: a copy of a sample world, the fullest race
// of its last day with the odds of its own cache of that day (tfsample's
// patdata/), one round; every trifecta of the field must be listed and
// priced, and the page must list them all.
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

// The object model before the window layer (Qt's "slots").
#include "tfcore/KDenma.h"
#include "tfcore/KOdds.h"
#include "tfcore/KRaceHorse.h"
#include "tfbets/bet_races.h"
#include "tfbets/betcode.h"
#include "tfcanvas.h"
#include "tfdesk/shell/app.h"
#include "tfvote/COddsPageWnd.h"
#include "tfvote/CTfwagerVoteDlg.h"
#include "tfwager.h"
#include "tfworld/wagercache.h"
#include "tfworld/world.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/registry.h"
#include "win/text.h"
#include "betting_service.h"
#include "desk_bench.h"
#include "tfprefs/COptionProperty.h"
#include "tfvote/vote_dialogs.h"
#include "win/clock.h"
#include "world_cache.h"
#include "thread_clock.h"
#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace fs = std::filesystem;
using Clock = tfbench::ThreadClock;

namespace {

long long g_sink = 0;  // what the calls answered, so nothing is left out

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The betting service's odds files (its client's cache) of the world's
// newest race of 18 runners, and that race's code in race.txt: the
// database holds no trifecta odds before a race, the service does.
fs::path service_odds(const fs::path& cache, int seasons) {
    return tfbench::cached_folder(cache, "vote-odds-" + std::to_string(seasons), [&](const fs::path& dir) {
        tfworld::Options o;
        o.seasons = seasons;
        const tfworld::World world = tfworld::generate(o);
        const tfworld::Race* newest = nullptr;
        for (const tfworld::Race& r : world.races)
            if (r.runners.size() == 18 && (!newest || r.date > newest->date ||
                                           (r.date == newest->date && r.number > newest->number)))
                newest = &r;
        if (!newest) return;
        for (char kind : {'a', 'b', 'd', 'e', 'f'}) {
            std::FILE* f = std::fopen((dir / tfworld::wager_file_name(*newest, kind)).c_str(), "wb");
            const std::string bytes = tfworld::wager_odds_file(world, *newest, kind);
            if (f) std::fwrite(bytes.data(), 1, bytes.size(), f);
            if (f) std::fclose(f);
        }
        char code[16];
        std::snprintf(code, sizeof code, "%02d%08d%02d", newest->place, newest->date, newest->number);
        if (std::FILE* f = std::fopen((dir / "race.txt").c_str(), "w")) {
            std::fputs(code, f);
            std::fclose(f);
        }
    });
}

std::string race_of(const fs::path& odds) {
    char code[16] = "";
    if (std::FILE* f = std::fopen((odds / "race.txt").c_str(), "r")) {
        if (!std::fgets(code, sizeof code, f)) code[0] = '\0';
        std::fclose(f);
    }
    return code;
}

// The runners of the race (18 but in a smoke run).
int g_field = 18;

// Every trifecta of the field, in number order.
std::vector<std::array<int, 3>> trifectas() {
    std::vector<std::array<int, 3>> out;
    for (int a = 1; a <= g_field; ++a)
        for (int b = 1; b <= g_field; ++b)
            for (int c = 1; c <= g_field; ++c)
                if (a != b && b != c && a != c) out.push_back({a, b, c});
    return out;
}

// The race as the betting service would sell it: every kind, every horse.
WagerBetRace bet_race(const KDenma& card) {
    WagerBetRace r{};
    for (int place = 1; place <= 10; ++place)
        if (tfbets::racecourse_of_bet_place(place) == card.racecode.substr(0, 2)) r.place = static_cast<std::uint8_t>(place);
    r.kai = static_cast<std::uint8_t>(card.kai);
    r.nichi = static_cast<std::uint8_t>(card.nichi);
    r.race = static_cast<std::uint8_t>(std::atoi(card.racecode.substr(10, 2).c_str()));
    r.runners = static_cast<std::uint8_t>(g_field);
    r.kinds = 0xFF;
    r.date = std::atoi(card.racecode.substr(2, 8).c_str());
    for (int h = 0; h < g_field; ++h) r.horses[h] = 1;
    std::memcpy(r.racecode, card.racecode.c_str(), 12);
    return r;
}

// 1. add_betcodes against the KOdds build and its lookups.
int add_betcodes(tfdesk::DeskProgram& program, const KDenma& card, int rounds) {
    const auto combos = trifectas();
    tfbets::BetSlots block(static_cast<int>(combos.size()));
    for (const auto& t : combos) block.push(tfbets::make_betcode(card.racecode, 7, t[0], t[1], t[2]));
    const WagerBetRace race = bet_race(card);
    Clock::duration with = Clock::duration::max(), build_and_lookups = Clock::duration::max(),
                    lookups = Clock::duration::max();
    std::size_t lines = 0, priced = 0;
    for (int r = 0; r < rounds + 1; ++r) {
        // The dialog on the race, shown, outside the clock.
        tfvote::CTfwagerVoteDlg d(&program.m_db, program.m_fontGothic9.get());
        if (!d.create_for_race_day(nullptr) || d.prepare(&race, 1, 0) != 1) {
            std::fprintf(stderr, "the vote dialog was not made\n");
            return 1;
        }
        d.show(ui::sw::show_normal);
        ui::Application::instance()->process_events();
        auto t0 = Clock::now();
        d.add_betcodes(block.data(), block.size());
        ui::Application::instance()->process_events();
        auto t1 = Clock::now();
        lines = d.lines().size();
        d.destroy();
        auto t2 = Clock::now();
        KOdds odds(&program.m_db, card.racecode, g_field, false, true);
        auto t3 = Clock::now();
        std::size_t n = 0;
        for (const auto& t : combos) {
            int v = INT_MAX;
            odds.sanrentan(t[0], t[1], t[2], v);
            g_sink += v;
            ++n;
        }
        auto t4 = Clock::now();
        priced = n;
        if (r == 0) continue;  // both warm
        with = std::min(with, t1 - t0);
        build_and_lookups = std::min(build_and_lookups, t4 - t2);
        lookups = std::min(lookups, t4 - t3);
    }
    const double a = ms(with), b = ms(build_and_lookups), c = ms(lookups);
    std::printf("add_betcodes of every trifecta of %d runners: %zu lines, best of %d rounds\n", g_field, lines,
                rounds);
    std::printf("  vote dialog (checked, priced, listed)   %9.2f ms\n", a);
    std::printf("  the race's KOdds and its lookups        %9.2f ms\n", b);
    std::printf("  (the lookups without the KOdds build    %9.2f ms)\n", c);
    std::printf("  ratio (dialog / KOdds and lookups): %.2f (target 3 at most)\n", a / b);
    if (lines != combos.size() || priced != combos.size()) {
        std::fprintf(stderr, "the dialog listed %zu lines of %zu codes\n", lines, combos.size());
        return 1;
    }
    if (tfbench::smoke())
        tfbench::smoke_check(lines == static_cast<std::size_t>(g_field * (g_field - 1) * (g_field - 2)),
                             "the dialog listed %zu lines for a field of %d", lines, g_field);
    return 0;
}

// The page's plain work: the same reads of the card's KOdds and the same
// tfcanvas calls, without the page window. Answers the list's cells.
int plain_page(KDenma& card, ui::Handle font_p, ui::Handle font_g) {
    using ui::rgb;
    const ui::Color black = rgb(0, 0, 0), white = rgb(255, 255, 255), dark = rgb(20, 47, 126);
    KOdds& o = *card.odds();
    const int n = card.gethorsecount();
    PageObject* page = NewPageObject("", rgb(128, 186, 252), white, dark);
    NewLine(page);
    SetString(page, " ", black, font_g, 0, "");
    NewLine(page);
    SetString(page, " ", black, font_g, 0, "");
    static const int title_width[1] = {20};
    PageTable* t = MakeTable(page, font_p, 1, 1, title_width);
    SetTableItem(page, t, font_p, black, white, 0, 0, 0, 2, (" " + o.desc()).c_str(), 0, "");
    SetString(page, std::string(21, ' ').c_str(), black, font_g, 0, "");
    NewLine(page);
    // The horse table by win popularity.
    static const int widths[5] = {2, 2, 20, 4, 7};
    t = MakeTable(page, font_p, n + 1, 5, widths);
    static const char* const heads[5] = {"枠", "馬", "馬名", "単勝", "複勝"};
    for (int c = 0; c < 5; ++c) SetTableItem(page, t, font_p, white, dark, c, 0, 1, 2, heads[c], 0, "");
    std::array<int, 19> rows{};
    for (int j = o.ninki_tancnt() - 1; j >= 0; --j) {
        int h = 0, v = 0;
        o.ninki_tansho(j, h, v);
        if (h >= 1 && h <= 18) rows[static_cast<std::size_t>(h)] = j + 1;
    }
    for (int i = 0; i < n; ++i) {
        KRaceHorse* h = card.horse(i);
        const int row = rows[static_cast<std::size_t>(h->umaban)];
        if (row < 1) continue;
        char text[16];
        const tfvote::FrameColors fc = tfvote::frame_colors(h->waku);
        std::snprintf(text, sizeof text, "%d", h->waku);
        SetTableItem(page, t, font_p, fc.text, fc.back, 0, row, 1, 2, text, 0, "");
        std::snprintf(text, sizeof text, "%d", h->umaban);
        SetTableItem(page, t, font_p, fc.text, fc.back, 1, row, 1, 2, text, 0, "");
        SetTableItem(page, t, font_p, black, white, 2, row, 0, 2, h->name.c_str(), 1, h->code.c_str());
        int hn = 0, win = INT_MAX, lo = INT_MAX, hi = INT_MAX;
        std::string win_text, place_text;
        o.ninki_tansho(row - 1, hn, win);
        o.ninki_tansho(row - 1, hn, win_text);
        o.fukusho(h->umaban, lo, hi);
        o.fukusho(h->umaban, place_text);
        g_sink += win + lo + hi;
        SetTableItem(page, t, font_g, tfvote::odds_style(win).color, white, 3, row, 2, 2, win_text.c_str(), 0, "");
        SetTableItem(page, t, font_g, tfvote::odds_style2(lo, hi).color, white, 4, row, 2, 2, place_text.c_str(), 0,
                     "");
    }
    SetString(page, " ", black, font_p, 0, "");
    // The list of every trifecta by popularity.
    const int count = o.ninki_trtcnt();
    t = MakeOddsTable2(page, font_g, count, 0);
    int cells = 0;
    for (int i = 0; i < count; ++i) {
        int a = 0, b = 0, c = 0, v = INT_MAX;
        std::string text;
        o.ninki_sanrentan(i, a, b, c, v);
        o.ninki_sanrentan(i, a, b, c, text);
        cells += SetOddsItem2Ex(page, t, font_g, 0, i, a, b, c, '>', text.c_str(), tfvote::odds_style(v).color, white,
                                0, "") != 0;
    }
    SetString(page, " ", black, font_p, 0, "");
    NewLine(page);
    g_sink += GetPageHeight(page);
    DeletePageObject(page);
    return cells;
}

// 2. The odds page against its reads and calls.
int odds_page(tfdesk::DeskProgram& program, KDenma& card, int rounds) {
    tfvote::COddsPageWnd page;
    if (!page.Create(program.frame(), ui::ws::child, 0, 3371)) {
        std::fprintf(stderr, "the odds page was not made\n");
        return 1;
    }
    page.m_card = &card;
    page.m_kind = 5;
    page.m_order = 1;
    page.m_fontP = program.m_fontPGothic9.get();
    page.m_fontG = program.m_fontGothic9.get();
    const ui::Handle font_p = page.m_fontP->handle(), font_g = page.m_fontG->handle();
    Clock::duration with = Clock::duration::max(), without = Clock::duration::max();
    int built = 0, cells = 0;
    for (int r = 0; r < rounds + 1; ++r) {
        auto t0 = Clock::now();
        built = page.build();
        g_sink += page.get_page_height();
        auto t1 = Clock::now();
        cells = plain_page(card, font_p, font_g);
        auto t2 = Clock::now();
        if (r == 0) continue;
        with = std::min(with, t1 - t0);
        without = std::min(without, t2 - t1);
    }
    const int listed = card.odds()->ninki_trtcnt();
    const double a = ms(with), b = ms(without);
    // The terminal reads UTF-8.
    std::printf("odds page, %s by popularity of %d runners: %d entries, best of %d rounds\n",
                win::cp932_to_utf8("３連単").c_str(), g_field, cells, rounds);
    std::printf("  COddsPageWnd::build                     %9.2f ms\n", a);
    std::printf("  its KOdds reads and tfcanvas calls      %9.2f ms\n", b);
    std::printf("  ratio (page / calls): %.2f (target 3 at most)\n", a / b);
    page.destroy();
    if (built != 1 || cells != listed || cells == 0) {
        std::fprintf(stderr, "the page built %d with %d entries, the calls made %d\n", built, listed, cells);
        return 1;
    }
    if (tfbench::smoke())
        tfbench::smoke_check(built == 1 && cells == g_field * (g_field - 1) * (g_field - 2),
                             "the page built %d, listing %d trifectas for a field of %d", built, cells, g_field);
    return 0;
}

// 3. The vote from Yes to the result, against the same vote sent bare.
using Wall = std::chrono::steady_clock;
// libcurl's own bundle of the system's authorities here.
const char* const system_bundle = "/etc/ssl/certs/ca-certificates.crt";
double wall_ms(Wall::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

int vote_time(tfdesk::DeskProgram& program, const KDenma& card, int rounds) {
    const std::string date = card.racecode.substr(2, 8);
    win::FixedClock clock(std::atoi(date.substr(0, 4).c_str()), std::atoi(date.substr(4, 2).c_str()),
                          std::atoi(date.substr(6, 2).c_str()), 10, 0, 0);
    const WagerBetRace race = bet_race(card);
    wagertest::Service service(wagertest::Service::Settings::as_they_are);
    // The trusted authorities as a user's system has them: the system's
    // bundle (some 150), with the service's authority added as a user adds
    // one. Reading them was most of a loopback vote's time.
    const fs::path own_ca = service.dir() / "peer" / "ca.pem";
    const fs::path user_ca = service.dir() / "user-authorities.pem";
    {
        std::string bundle = wagertest::slurp(system_bundle) + wagertest::slurp(own_ca);
        std::FILE* f = std::fopen(user_ca.c_str(), "wb");
        if (!f || std::fwrite(bundle.data(), 1, bundle.size(), f) != bundle.size()) {
            std::fprintf(stderr, "the user's authorities were not written\n");
            if (f) std::fclose(f);
            return 1;
        }
        std::fclose(f);
    }
    net::set_ca_file(user_ca.string());
    // The account, its secrets from the keyring where there is one, else
    // given when asked, as a user types them.
    static const char *const id = "QXWZ3141", *const subscriber = "40718253", *const pin = "q7Zx",
                             *const pars = "Jw4k";
    service.cmd(std::string("ACCOUNT ") + subscriber + " " + pin + " " + pars);
    service.cmd("MEETING " + std::to_string(race.place) + " " + std::to_string(race.kai) + " " +
                std::to_string(race.nichi));
    char menu[64];
    std::snprintf(menu, sizeof menu, "MENURACE 0 %d 1530 %d 0 ff -", race.race, g_field);
    service.cmd(menu);
    {
        COptionProperty o;
        o.m_inetIdList[0] = id;
        o.m_patUserList[0] = subscriber;
        o.m_patPassList[0] = pin;
        o.m_parsList[0] = pars;
        o.m_usePatInfoNo = 0;
        if (!o.RegOptionValue()) {
            std::fprintf(stderr, "the account was not saved\n");
            return 1;
        }
    }
    auto asker = COptionProperty::SetSecretAsker([](ui::Window*, unsigned which, std::string& v) {
        v = which == COptionProperty::secret_pin1 ? pin : pars;
        return true;
    });
    tfvote::write_hide_terms(1);
    Wall::time_point yes{}, shown{};
    int results = 0;
    auto box = win::set_message_box_hook([&](void*, std::string_view t, std::string_view, unsigned f) {
        if (t.find("以下の条件で投票") != std::string_view::npos) {
            yes = Wall::now();
            return win::id_yes;
        }
        std::fprintf(stderr, "box: %s\n", win::cp932_to_utf8(t).c_str());
        return win::default_answer(f);
    });
    // The result dialog as it shows, closed with OK.
    QTimer look;
    look.setInterval(1);
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* r = dynamic_cast<tfvote::CTfwagerVoteResultDlg*>(ui::Window::from_widget(w)); r && w->isVisible()) {
                shown = Wall::now();
                ++results;
                r->button(ui::id::ok)->click();
            }
    });
    look.start();
    const std::string code = tfbets::make_betcode(card.racecode, 0, 1);
    Wall::duration dialog = Wall::duration::max(), bare = Wall::duration::max(), bare_own = Wall::duration::max();
    std::size_t booked = 0;
    int failed = 0;
    {
        tfvote::CTfwagerVoteDlg d(&program.m_db, program.m_fontGothic9.get());
        if (d.load_fetched_races() != 1 || !d.create_window()) {
            std::fprintf(stderr, "the vote dialog did not load the race from the service\n");
            failed = 1;
        }
        for (int r = 0; !failed && r < rounds + 1; ++r) {
            tfbets::BetSlots slot(1);
            slot.push(code);
            d.add_betcodes(slot.data(), 1);
            const int before = results;
            d.vote();
            if (results != before + 1 || !d.lines().empty()) {
                std::fprintf(stderr, "round %d: %d result dialogs, %zu lines left\n", r, results - before,
                             d.lines().size());
                failed = 1;
                break;
            }
            ++booked;
            // The same vote sent bare, the service's own time with the
            // client's.
            VoteEntry e{};
            e.date = race.date;
            e.kai = race.kai;
            e.nichi = race.nichi;
            e.race = race.race;
            e.place = static_cast<std::uint8_t>(std::atoi(card.racecode.substr(0, 2).c_str()));
            e.kind = 0;
            e.first = 1;
            e.units = 1;
            char receipt[64] = "";
            const Wall::time_point t0 = Wall::now();
            const int ok = TFWAGER_Bet(receipt, id, subscriber, pin, pars, 1, &e);
            const Wall::time_point t1 = Wall::now();
            // And trusting the service's authority alone.
            net::set_ca_file(own_ca.string());
            e.result = 0;
            const Wall::time_point t2 = Wall::now();
            const int own_ok = TFWAGER_Bet(receipt, id, subscriber, pin, pars, 1, &e);
            const Wall::time_point t3 = Wall::now();
            net::set_ca_file(user_ca.string());
            if (!ok || !own_ok) {
                std::fprintf(stderr, "the bare vote failed\n");
                failed = 1;
                break;
            }
            if (r == 0) continue;  // all warm
            dialog = std::min(dialog, shown - yes);
            bare = std::min(bare, t1 - t0);
            bare_own = std::min(bare_own, t3 - t2);
        }
        d.destroy();
    }
    look.stop();
    win::set_message_box_hook(box);
    COptionProperty::SetSecretAsker(asker);
    if (failed) return 1;
    const double a = wall_ms(dialog), b = wall_ms(bare);
    std::printf("a vote of one line the service answers at once, best of %d rounds (wall time)\n", rounds);
    std::printf("  vote dialog, Yes to the result shown    %9.2f ms\n", a);
    const double c = wall_ms(bare_own);
    std::printf("  the same vote sent bare (TFWAGER_Bet)   %9.2f ms (trusting the service's authority alone)\n", c);
    std::printf("  (bare, trusting the user's authorities  %9.2f ms)\n", b);
    std::printf("  difference: %.2f ms (target 500 at most)\n", a - c);
    const auto votes = service.requests_to("/pw_070_i.cgi");
    if (votes.size() != 3 * static_cast<std::size_t>(rounds + 1)) {
        std::fprintf(stderr, "the service had %zu votes of %d\n", votes.size(), 3 * (rounds + 1));
        return 1;
    }
    if (tfbench::smoke())
        tfbench::smoke_check(booked == static_cast<std::size_t>(rounds + 1) && votes.size() == 3 * booked,
                             "%zu votes booked, the service had %zu", booked, votes.size());
    return 0;
}

// Smoke mode: the fullest race of the sample world's last day.
std::string fullest_of_last_day(const fs::path& world) {
    const auto codes = tfbench::column_of(world / "dbf" / "zq3db.mdb",
                                          "select RACECD from ZQDEN1 where substr(RACECD,3,8)=(select "
                                          "max(substr(RACECD,3,8)) from ZQDEN1) order by TOSU desc, RACECD limit 1",
                                          "");
    return codes.empty() ? std::string() : codes[0];
}

}  // namespace

int main(int argc, char** argv) {
    tfbench::take_smoke(argc, argv);
    fs::path cache = fs::temp_directory_path() / "turfora-race-card-bench";
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cache") == 0 && i + 1 < argc) cache = argv[++i];
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    }
    if (tfbench::smoke()) rounds = 1;
    const fs::path world = tfbench::desk_world(cache);
    const fs::path odds_folder = tfbench::smoke() ? world / "patdata" : service_odds(cache, 10);
    const std::string code = tfbench::smoke() ? fullest_of_last_day(world) : race_of(odds_folder);
    if (code.size() != 12) {
        std::fprintf(stderr, "the world has no race of 18 runners\n");
        return 1;
    }

    // A program folder, configuration and runtime folder of the bench's own.
    const fs::path root = tfbench::bench_root("vote-bench");
    if (root.empty()) return 1;
    tfbench::use_desk_folders(root, world);
    ui::Application app(argc, argv);
    tfdesk::DeskProgram program;
    if (!tfbench::start_desk(app, program)) return 1;
    // The race with the service's odds of every trifecta.
    TFWAGER_SetDataSavePath(win::from_fs_path(odds_folder).c_str());
    int failed = 1;
    {
        KDenma card(&program.m_db, code, true);
        KOdds* odds = card.odds();
        if (tfbench::smoke()) g_field = card.gethorsecount();
        if (card.gethorsecount() != g_field || g_field < 3 || !odds ||
            odds->ninki_trtcnt() != g_field * (g_field - 1) * (g_field - 2)) {
            std::fprintf(stderr, "the race %s has %d runners and %d trifectas by popularity\n", code.c_str(),
                         card.gethorsecount(), odds ? odds->ninki_trtcnt() : 0);
        } else {
            std::printf("race %s\n", code.c_str());
            failed = add_betcodes(program, card, rounds);
            failed |= odds_page(program, card, rounds);
            failed |= vote_time(program, card, rounds);
        }
    }
    std::printf("(sink %lld)\n", g_sink);
    program.stop();
    std::error_code ec;
    fs::remove_all(root, ec);
    testsupport::remove_scratch_dirs();  // the betting service's folder
    return tfbench::smoke_end(failed);
}
