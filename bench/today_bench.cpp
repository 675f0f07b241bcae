// The race-day program's first load and page against the same calls in a
// plain loop, on the ten-season world (made, or reused from the cache
// folder, outside the clock), its busiest race day under a fixed clock, the
// betting service's cached menu and refunds of that day, and 300 tickets:
//
//   today_bench [--cache FOLDER] [--rounds N]
//
// The program's side: CTodayDoc::load from the cache (a fresh document each
// round: its cards, people and placings, the flash list's failed request
// aside), load_tickets and the view's page build. The plain side: the cached
// menu, get_denmacode per meeting, get_denma2code and a KDenma with every
// horse per race, the tickets of the day settled, the two rankings' master
// searches and getcheck of every runner. CPU time of the thread, the best of
// the rounds; the ratio is the program's over the plain loop's (target 2 at
// most), and the page build's share of the program's time is printed.
// --smoke --world FOLDER: a copy of a sample world and its own cache of its
// last race day, 30 tickets, one round; both sides must read the same races,
// cards and tickets, and the cards must be the day's a plain count gives.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

// The object model before the window layer (Qt's "slots").
#include "tfcore/KDenma.h"
#include "tfcore/KRaceHorse.h"
#include "tfbase/records.h"
#include "tfbets/bet_races.h"
#include "tfbets/settle.h"
#include "tflogic/denma.h"
#include "tflogic/people.h"
#include "tflogic/ticket.h"
#include "tfwager.h"
#include "tfworld/wagercache.h"
#include "tfworld/world.h"
#include "today/CTodayDoc.h"
#include "today/CTodayView.h"
#include "today/app.h"
#include "ui/app.h"
#include "win/clock.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/registry.h"
#include "win/text.h"
#include "race_day_files.h"
#include "world_cache.h"
#include "thread_clock.h"

namespace fs = std::filesystem;

using Clock = tfbench::ThreadClock;

namespace {

long long g_sink = 0;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Plain {
    int races = 0, cards = 0, runners = 0, tickets = 0, settled = 0, masters = 0;
};

// The plain loop of the same calls.
Plain plain_load(ZOrivuDI& db, int year, int date) {
    Plain p;
    reinit_buy_ticket();
    std::vector<WagerBetRace> races(today::CTodayDoc::max_races);
    int n = TFWAGER_GetBetRaces(0, year, "", "", "", "", races.data(), today::CTodayDoc::max_races);
    if (n < 1) return p;
    p.races = n;
    tfbets::complete_bet_races(std::span<WagerBetRace>(races.data(), static_cast<std::size_t>(n)), year);
    std::vector<std::unique_ptr<KDenma>> cards;
    for (int i = 0; i < n; ++i) {
        const WagerBetRace& r = races[static_cast<std::size_t>(i)];
        if (r.date <= 0 || r.state >= 2) continue;
        void* got = get_denma2code(std::string(r.racecode, 12).c_str());
        if (!got) continue;
        if (get_rec_size(got) == 1) {
            auto card = std::make_unique<KDenma>(&db, static_cast<_tagRACEDREC*>(get_recat(got, 0)), 0, true);
            for (int h = 0; h < card->gethorsecount(); ++h) g_sink += card->horse(h)->umaban;
            cards.push_back(std::move(card));
        }
        release_data(got);
    }
    p.cards = static_cast<int>(cards.size());
    char text[16];
    std::snprintf(text, sizeof text, "%d", date);
    if (void* got = get_buy_ticket2date(text)) {
        auto* recs = static_cast<_tagBUYTICKETREC*>(got);
        for (int i = 0; i < get_rec_size(got); ++i) {
            tfbets::Settlement s = tfbets::settle_ticket(races, recs[i]);
            g_sink += s.value;
            p.settled += s.settled();
            ++p.tickets;
        }
        release_data(got);
    }
    for (void* m : {get_jockey2cmd("NK=&T=1"), get_stable2cmd("NK=&T=1")}) {
        if (!m) continue;
        p.masters += get_rec_size(m);
        release_data(m);
    }
    for (auto& c : cards)
        for (int h = 0; h < c->gethorsecount(); ++h, ++p.runners)
            for (int k = 1; k <= 4; ++k) g_sink += c->getcheck(h + 1, k);
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    tfbench::take_smoke(argc, argv);
    fs::path cache = fs::temp_directory_path() / "turfora-race-card-bench";
    int rounds = 5, tickets_made = 300;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cache") == 0 && i + 1 < argc) cache = argv[++i];
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    }
    if (tfbench::smoke()) rounds = 1, tickets_made = 30;
    if (!tfbench::smoke()) fs::create_directories(cache);
    const fs::path world = tfbench::smoke() ? tfbench::smoke_world() : tfbench::registered_world(cache, 10);
    const fs::path day = tfbench::smoke() ? tfbench::smoke_service_day(world) : tfbench::service_day(cache, 10);
    const int date = tfbench::service_day_date(day);
    if (date <= 0) {
        std::fprintf(stderr, "the world has no race day\n");
        return 1;
    }

    // A program folder, a data folder (its user folder takes the tickets)
    // beside the world's databases, the service's cache, configuration and
    // runtime folders of the bench's own.
    std::string pattern =
        (tfbench::smoke() ? tfbench::smoke_folder("program") : fs::path("/tmp")).string() + "/today-bench.XXXXXX";
    if (!mkdtemp(pattern.data())) return 1;
    const fs::path root = pattern;
    for (const char* d : {"bin", "data", "patdata", "config", "run"}) fs::create_directories(root / d);
    fs::create_directory_symlink(world / "dbf", root / "dbf");
    for (const auto& e : fs::directory_iterator(day))
        if (e.path().filename() != "day.txt" && e.path().filename() != "done")
            fs::copy_file(e.path(), root / "patdata" / e.path().filename());
    setenv("TURFORA_PROGRAM_DIR", (root / "bin").c_str(), 1);
    setenv("TURFORA_RUNTIME_DIR", (root / "run").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    win::set_config_dir(root / "config");
    win::set_program_dir(root / "bin");
    {
        win::RegKey k;
        k.create("Software\\turfora\\ZQB\\OPTION");
        k.set_string("PATH", win::from_fs_path(root / "data") + "\\");
    }
    win::set_message_box_hook([](void*, std::string_view text, std::string_view, unsigned flags) {
        std::fprintf(stderr, "box: %s\n", win::cp932_to_utf8(text).c_str());
        return win::default_answer(flags);
    });
    win::FixedClock clock(date / 10000, date / 100 % 100, date % 100, 10, 0, 0);
    ui::Application app(argc, argv);
    // The flash list asks nobody.
    win::set_registry_key("turfora\\Q19a");
    win::set_profile_name(today::profile_name);
    win::write_profile_string("OPTION", "FLASHSERVER", "https://127.0.0.1:9");
    today::TodayProgram program;
    if (!program.start(app)) {
        std::fprintf(stderr, "the program did not start\n");
        return 1;
    }
    app.process_events();  // its own first load
    today::CTodayView& view = *program.frame()->view();

    // 300 tickets over the day's races, every kind.
    std::vector<WagerBetRace> races(today::CTodayDoc::max_races);
    const int n = TFWAGER_GetBetRaces(0, date / 10000, "", "", "", "", races.data(), today::CTodayDoc::max_races);
    tfbets::complete_bet_races(std::span<WagerBetRace>(races.data(), static_cast<std::size_t>(std::max(n, 0))),
                               date / 10000);
    std::vector<const WagerBetRace*> listed;
    for (int i = 0; i < n; ++i)
        if (races[static_cast<std::size_t>(i)].date == date) listed.push_back(&races[static_cast<std::size_t>(i)]);
    if (listed.empty()) {
        std::fprintf(stderr, "the cached menu lists no race of %d\n", date);
        return 1;
    }
    for (int t = 0; t < tickets_made; ++t) {
        const WagerBetRace& r = *listed[static_cast<std::size_t>(t) % listed.size()];
        const int kind = t % 8;
        const int a = kind == 2 ? 1 : 1 + t % 3, b = kind == 2 ? 2 : 4 + t % 3, c = kind >= 6 ? 7 + t % 3 : 0;
        char line[40];
        std::snprintf(line, sizeof line, "%d%.12s%d%02d%02d%02d%04d", date, r.racecode, kind, a,
                      kind >= 2 ? b : 0, c, 1 + t % 5);
        _tagBUYTICKETREC rec{};
        std::memcpy(rec.NEGAHI, line, 31);
        add_buy_ticket(&rec);
    }
    wf_buy_ticket();

    Clock::duration with = Clock::duration::max(), page = Clock::duration::max(), without = Clock::duration::max();
    int bet = 0, cards = 0, tickets = 0;
    Plain plain;
    for (int r = 0; r < rounds + 1; ++r) {
        today::CTodayDoc doc(&program.db());
        view.set_document(&doc);
        auto t0 = Clock::now();
        bet = doc.load(0, 0);
        tickets = doc.load_tickets(1);
        auto t1 = Clock::now();
        view.build_pages();
        auto t2 = Clock::now();
        cards = 0;
        for (int i = 0; i < doc.card_count(); ++i) cards += doc.card(i) != nullptr;
        view.set_document(program.document());
        auto t3 = Clock::now();
        plain = plain_load(program.db(), date / 10000, date);
        auto t4 = Clock::now();
        if (r == 0) continue;  // both warm
        with = std::min(with, t2 - t0);
        page = std::min(page, t2 - t1);
        without = std::min(without, t4 - t3);
    }
    const double a = ms(with), b = ms(without), c = ms(page);
    std::printf("race day %d: %d bet races, %d cards, %d tickets, best of %d rounds\n", date, bet, cards, tickets,
                rounds);
    std::printf("  first load and page (CTodayDoc, CTodayView)  %9.2f ms\n", a);
    std::printf("    of which the page build                    %9.2f ms (%.0f%%)\n", c, a > 0 ? 100 * c / a : 0.0);
    std::printf("  the same calls in a plain loop               %9.2f ms\n", b);
    std::printf("  ratio (program / plain): %.2f (target 2 at most)\n", a / b);
    std::printf("(sink %lld)\n", g_sink);
    int failed = bet != plain.races || cards != plain.cards || tickets != plain.tickets || tickets != tickets_made;
    if (tfbench::smoke()) {
        tfbench::smoke_check(!failed, "the sides differ: races %d/%d cards %d/%d tickets %d/%d of %d", bet,
                             plain.races, cards, plain.cards, tickets, plain.tickets, tickets_made);
        const long long day_cards =
            tfbench::count_of(world, "select count(*) from ZQDEN1 where substr(RACECD,3,8)=?1", std::to_string(date));
        tfbench::smoke_check(cards > 0 && cards == day_cards, "the program holds %d cards of %d, a count gives %lld",
                             cards, date, day_cards);
    }
    if (failed)
        std::fprintf(stderr, "the sides differ: races %d/%d cards %d/%d tickets %d/%d\n", bet, plain.races, cards,
                     plain.cards, tickets, plain.tickets);
    program.stop();
    std::error_code ec;
    fs::remove_all(root, ec);
    return tfbench::smoke_end(failed);
}
