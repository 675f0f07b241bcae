// Printing newspaper sheets: PrintHorseNews and PrintHorseNewsTate of 20
// graded races (18 runners where the world has them), every page kind,
// colour on, to PDF, against loading and releasing the same races alone
// (load_race_data, release_race_data), in one process. Each race has
// betting-service odds of every kind, written as the betting client's odds
// files before the clock starts.
//
//   sheet_print_bench [--seasons N] [--rounds N] [--cache FOLDER] [--pdf FILE [--tate] [--times N]]
//
// The world is the cached registered world of ten seasons (bench/
// world_cache.h; made the first time, which takes several minutes). Prints
// per layout the time per race of the job and of the load alone (each the
// best of the rounds), their ratio (target at most 3), and each page kind's
// time per race (a job with that kind alone, less the load). With --pdf it
// only prints the first race, every page, to FILE (with --tate in the
// vertical layout; --times N prints it N times over), to look into or to
// count a job's instructions under a profiler. --smoke --world FOLDER: a
// graded race of a copy of a sample world, one round; every load and job
// must succeed, the race have its odds, and a job of every page kind print
// the pages of the kinds' jobs alone, in each layout.
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tfbase/records.h"
#include "tflogic/code_table.h"
#include "tflogic/db.h"
#include "tflogic/patodds.h"
#include "tfsheet/racedata.h"
#include "tfsheet/tfsheet.h"
#include "tfwager.h"
#include "ui/app.h"
#include "win/path.h"
#include "support.h"
#include "smoke.h"
#include "world_cache.h"
#include "zq_odbc.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// The process's CPU time: on a loaded machine it moves far less than the
// clock, which also counts the time others had the processor.
double cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// A pass's time on the clock and in CPU.
struct Took {
    double wall, cpu;
};

std::string text(sqlite3_stmt* st, int col) {
    const unsigned char* t = sqlite3_column_text(st, col);
    return t ? reinterpret_cast<const char*>(t) : "";
}

struct Race {
    std::string code, kai, kaisai;
    int runners = 0;
};

// The latest graded races with the most runners.
std::vector<Race> graded_races(sqlite3* db, size_t count) {
    std::vector<Race> out;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "select RACECD, KAI, KAISAI, TOSU from ZQDEN1 where GRADE in ('0','1','2','3','4','5') "
                       "order by TOSU desc, RACECD desc",
                       -1, &st, nullptr);
    while (out.size() < count && sqlite3_step(st) == SQLITE_ROW)
        out.push_back({text(st, 0), text(st, 1), text(st, 2), sqlite3_column_int(st, 3)});
    sqlite3_finalize(st);
    return out;
}

// The betting client's odds files of one race, every kind: a header of the
// race's date, meeting and day, and the entries of its runners, odds made
// up from the combination.
void write_odds_files(const fs::path& folder, const Race& r) {
    static const char course[] = "897a563412";
    const char* hex = "0123456789abcdef";
    const int place = std::stoi(r.code.substr(0, 2));
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%c%s%c%c%c.pat", course[place], r.code.substr(4, 2).c_str(),
                  hex[std::stoi(r.kai) & 15], hex[std::stoi(r.kaisai) & 15], hex[std::stoi(r.code.substr(10, 2)) & 15]);
    const int n = std::min(r.runners, 18);
    auto header = [&](int size) {
        std::string img(static_cast<size_t>(size), ' ');
        img.replace(0, 8, r.code.substr(2, 8));
        img.replace(36, 2, r.kai);
        img.replace(38, 2, r.kaisai);
        img[42] = '0';
        img.replace(44, 4, "1000");
        char tosu[3];
        std::snprintf(tosu, sizeof tosu, "%02d", n);
        img.replace(140, 2, tosu);
        return img;
    };
    auto odds = [](long long tenths, int width) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%*lld.%lld", width - 2, tenths / 10, tenths % 10);
        return std::string(buf);
    };
    auto num = [](int v) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%02d", v);
        return std::string(buf);
    };
    auto save = [&](char kind, const std::string& img) {
        std::ofstream(folder / (std::string(1, kind) + suffix), std::ios::binary) << img;
    };
    {  // win, place and bracket quinella
        std::string img = header(828);
        for (int h = 1; h <= n; ++h)
            img.replace(142 + 18 * (h - 1), 18,
                        "0" + num(h) + odds(13 * h + 7, 5) + odds(5 * h + 10, 5) + odds(7 * h + 20, 5));
        int i = 0;
        for (int a = 1; a <= 8; ++a)
            for (int b = a; b <= 8; ++b, ++i)
                img.replace(466 + 10 * i, 10,
                            "0 " + std::to_string(a) + " " + std::to_string(b) + odds(30 * (10 * a + b), 5));
        save('a', img);
    }
    {  // quinella and wide
        std::string img = header(3971);
        int i = 0;
        for (int a = 1; a <= n; ++a)
            for (int b = a + 1; b <= n; ++b, ++i)
                img.replace(144 + 25 * i, 25,
                            "0 " + num(a) + " " + num(b) + odds(100 * a + 3 * b, 6) + odds(20 * a + b, 6) +
                                odds(30 * a + 2 * b, 6));
        save('b', img);
    }
    {  // exacta
        std::string img = header(3827);
        int i = 0;
        for (int a = 1; a <= n; ++a)
            for (int b = 1; b <= n; ++b)
                if (a != b) img.replace(142 + 12 * i++, 12, "0" + num(a) + " " + num(b) + odds(50 * a + 7 * b, 6));
        save('d', img);
    }
    {  // trio
        std::string img = header(12395);
        int i = 0;
        for (int a = 1; a <= n; ++a)
            for (int b = a + 1; b <= n; ++b)
                for (int c = b + 1; c <= n; ++c)
                    img.replace(142 + 15 * i++, 15,
                                "0" + num(a) + " " + num(b) + " " + num(c) + odds(300 * a + 20 * b + c, 6));
        save('e', img);
    }
    {  // trifecta
        std::string img = header(104807);
        int i = 0;
        for (int a = 1; a <= n; ++a)
            for (int b = 1; b <= n; ++b)
                for (int c = 1; c <= n; ++c)
                    if (a != b && b != c && a != c)
                        img.replace(142 + 19 * i++, 19,
                                    "0" + num(a) + " " + num(b) + " " + num(c) + odds(1000 * a + 40 * b + c, 10));
        save('f', img);
    }
}

// The best of the rounds: the machine's noise only ever adds time.
struct Timing {
    double load_ms = 1e300, job_ms = 1e300, kind_ms[4] = {1e300, 1e300, 1e300, 1e300};
    double load_cpu = 1e300, job_cpu = 1e300;
};

Took load_once(const std::vector<Race>& races) {
    auto t = Clock::now();
    const double c = cpu_ms();
    for (const Race& r : races) {
        if (tfsheet::load_race_data(r.code.c_str()) != 0) {
            std::fprintf(stderr, "%s does not load\n", r.code.c_str());
            if (tfbench::smoke()) tfbench::smoke_fail("%s does not load", r.code.c_str());
        }
        tfsheet::release_race_data();
    }
    return {ms_since(t), cpu_ms() - c};
}

Took print_once(const std::vector<Race>& races, bool tate) {
    auto t = Clock::now();
    const double c = cpu_ms();
    for (const Race& r : races)
        if ((tate ? PrintHorseNewsTate(nullptr, r.code.c_str()) : PrintHorseNews(nullptr, r.code.c_str())) != 0) {
            std::fprintf(stderr, "%s does not print\n", r.code.c_str());
            if (tfbench::smoke()) tfbench::smoke_fail("%s does not print", r.code.c_str());
        }
    return {ms_since(t), cpu_ms() - c};
}

// The pages of a PDF file: its page objects.
int pdf_pages(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int pages = 0;
    for (std::size_t at = bytes.find("/Type /Page"); at != std::string::npos; at = bytes.find("/Type /Page", at + 1))
        if (at + 11 >= bytes.size() || bytes[at + 11] != 's') ++pages;
    return pages;
}

// Smoke mode: one race printed with every page kind, then with each kind
// alone, in both layouts; the pages of the whole job are those of its kinds.
void check_pages(const Race& race, const std::string& pdf) {
    for (bool tate : {false, true}) {
        int all[4] = {1, 1, 1, 1};
        set_printpage(all);
        std::filesystem::remove(pdf);
        print_once({race}, tate);
        const int whole = pdf_pages(pdf);
        int kinds = 0;
        for (int k = 0; k < 4; ++k) {
            int one[4] = {0, 0, 0, 0};
            one[k] = 1;
            set_printpage(one);
            std::filesystem::remove(pdf);
            print_once({race}, tate);
            const int pages = pdf_pages(pdf);
            tfbench::smoke_check(pages > 0, "%s, page kind %d alone: %d pages", race.code.c_str(), k, pages);
            kinds += pages;
        }
        std::printf("%s (%s): %d pages with every kind, %d of the kinds alone\n", race.code.c_str(),
                    tate ? "vertical" : "horizontal", whole, kinds);
        tfbench::smoke_check(whole == kinds, "%s (%s): %d pages with every kind, %d of the kinds alone",
                             race.code.c_str(), tate ? "vertical" : "horizontal", whole, kinds);
    }
}

}  // namespace

int main(int argc, char** argv) {
    tfbench::take_smoke(argc, argv);
    int seasons = 10, rounds = 3;
    fs::path cache = fs::temp_directory_path() / "turfora-race-card-bench";
    std::string keep;
    bool keep_tate = false;
    int times = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seasons") == 0 && i + 1 < argc) seasons = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--cache") == 0 && i + 1 < argc) cache = argv[++i];
        else if (std::strcmp(argv[i], "--pdf") == 0 && i + 1 < argc) keep = argv[++i];
        else if (std::strcmp(argv[i], "--tate") == 0) keep_tate = true;
        else if (std::strcmp(argv[i], "--times") == 0 && i + 1 < argc) times = std::max(1, std::atoi(argv[++i]));
    }
    if (tfbench::smoke()) rounds = 1;
    const fs::path world = tfbench::smoke() ? tfbench::smoke_world() : tfbench::registered_world(cache, seasons);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qt_argc = 1;
    ui::Application app(qt_argc, argv);

    sqlite3* db = nullptr;
    sqlite3_open_v2((world / "dbf" / "zq3db.mdb").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    const std::vector<Race> races = graded_races(db, tfbench::smoke() ? 1 : 20);
    sqlite3_close(db);
    if (races.empty()) {
        std::fprintf(stderr, "no graded races in %s\n", world.c_str());
        return 1;
    }
    const std::string db_path = win::from_fs_path(world / "dbf" / "zq3db.mdb");
    if (ZQB_start_c(db_path.c_str()) != 1 || init_db_ex(win::from_fs_path(world / "data").c_str(), 0) != 0 ||
        init_code_table() != 0) {
        std::fprintf(stderr, "cannot open %s\n", db_path.c_str());
        return 1;
    }
    tfbench::Folder scratch;
    const fs::path odds = scratch.path / "odds";
    fs::create_directories(odds);
    for (const Race& r : races) write_odds_files(odds, r);
    TFWAGER_SetDataSavePath(win::from_fs_path(odds).c_str());
    set_patpath("");
    int with_odds = 0, runners = 0;
    for (const Race& r : races) {
        void* a = get_patodds2code(r.code.c_str());
        with_odds += get_rec_size(a) == 1;
        release_data(a);
        runners += r.runners;
    }
    const std::string pdf = keep.empty() ? (scratch.path / "sheet.pdf").string() : keep;
    setenv("TURFORA_PRINT_PDF", pdf.c_str(), 1);
    set_color_mode(1);
    set_race_interval(60);
    set_bmargin(0);
    if (!keep.empty()) {
        int all[4] = {1, 1, 1, 1};
        set_printpage(all);
        const std::vector<Race> first(races.begin(), races.begin() + 1);
        for (int i = 0; i < times; ++i) print_once(first, keep_tate);
        term_code_table();
        ZQB_end();
        return 0;
    }
    std::printf("%s: %zu graded races, %.1f runners on average, %d with betting-service odds, %d rounds\n",
                world.filename().c_str(), races.size(), static_cast<double>(runners) / races.size(), with_odds, rounds);

    const double per = static_cast<double>(races.size());
    Timing t[2];
    static const char* const kind_names[4] = {"main card", "odds page", "training page", "trio-odds pages"};
    // Each side once before the clock: the first pass over the races reads
    // the database and the fonts cold, and would weigh on whichever side
    // came first.
    if (!tfbench::smoke()) {
        int all[4] = {1, 1, 1, 1};
        set_printpage(all);
        load_once(races);
        print_once(races, false);
        print_once(races, true);
    }
    // Round by round, the load alone and the jobs, so a change of the
    // machine's load weighs on both alike; the layouts take turns at going
    // first.
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const int layout = (round + turn) % 2;
            const Took load = load_once(races);
            t[layout].load_ms = std::min(t[layout].load_ms, load.wall);
            t[layout].load_cpu = std::min(t[layout].load_cpu, load.cpu);
            int all[4] = {1, 1, 1, 1};
            set_printpage(all);
            const Took job = print_once(races, layout == 1);
            t[layout].job_ms = std::min(t[layout].job_ms, job.wall);
            t[layout].job_cpu = std::min(t[layout].job_cpu, job.cpu);
            // Each kind alone (a smoke run prints them in its check).
            for (int k = 0; k < 4 && !tfbench::smoke(); ++k) {
                int one[4] = {0, 0, 0, 0};
                one[k] = 1;
                set_printpage(one);
                t[layout].kind_ms[k] = std::min(t[layout].kind_ms[k], print_once(races, layout == 1).wall);
            }
        }
    }
    for (int layout = 0; layout < 2; ++layout) {
        const Timing& x = t[layout];
        const double load = x.load_ms / per, job = x.job_ms / per;
        std::printf("%s: %.1f ms per race, load and release alone %.1f ms, ratio %.2f (target <= 3)\n",
                    layout ? "PrintHorseNewsTate" : "PrintHorseNews", job, load, job / load);
        std::printf("  in CPU time: %.1f ms per race, load and release alone %.1f ms, ratio %.2f\n", x.job_cpu / per,
                    x.load_cpu / per, x.job_cpu / x.load_cpu);
        for (int k = 0; k < 4 && !tfbench::smoke(); ++k)
            std::printf("  %-16s %7.1f ms per race (its job %.1f ms less the load)\n", kind_names[k],
                        x.kind_ms[k] / per - load, x.kind_ms[k] / per);
    }
    if (tfbench::smoke()) {
        tfbench::smoke_check(with_odds == static_cast<int>(races.size()), "%d of %zu races have their odds",
                             with_odds, races.size());
        check_pages(races.front(), pdf);
    }
    term_code_table();
    ZQB_end();
    return tfbench::smoke_end(0);
}
