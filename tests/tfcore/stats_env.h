#pragma once
// The statistics tests' one process on one copy of the registered sample
// world. The query layer keeps the database paths of the first data folder
// for the whole process, so every suite of tfcore_stats_tests derives from
// statstest::World and shares the copy and its open data context.
//
// Besides the sample world (2008) the copy holds hand-made races of 2030
// registered from record files: runner events on 2 March (Nakayama, races
// 1-6), races named with quote and wildcard characters on 3 March (races
// 1-7) and race cards on 1 January and 31 December (Fukushima).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core_world.h"
#include "recwriter.h"
#include "sql_rows.h"
#include "tfcore/ZOrivuDI.h"
#include "win/path.h"
#include "zq_odbc.h"
#include "zq_register.h"

namespace statstest {

namespace fs = std::filesystem;

struct EventRun {
    int umaban;
    int gate;
    const char* cyakfuk;  // finish remark code, "  " none
    int corner;           // the fourth corner position, 0 none
};

inline recwriter::Record result_race(const std::string& date, const char* place, int race, std::u8string_view name,
                                     int tosu) {
    char no[3];
    std::snprintf(no, sizeof no, "%02d", race);
    recwriter::Record r("results1");
    r.set("BASYOCD", place).set("year", date.substr(0, 4)).set("KAI", "01").set("KAISAI", "02").set("RACE", no);
    r.set("date", date).set("TOKU15", name).set("GRADE", " ").set("JYOKEN1", "00016").set("NSEIGEN", "3");
    r.set("SHIBADA", "1").set("KYORI", 1600).set("TOSU", tosu).set("MKDATE", std::stoll(date));
    r.set("THAI1", "01000500");
    return r;
}

inline recwriter::Record result_runner(const std::string& date, const char* place, int race, const EventRun& run) {
    char no[3], code[8], fin[3];
    std::snprintf(no, sizeof no, "%02d", race);
    std::snprintf(code, sizeof code, "30%02d0%02d", race, run.umaban);
    bool out = run.cyakfuk[0] != ' ';
    std::snprintf(fin, sizeof fin, "%02d", out ? 0 : run.umaban);
    recwriter::Record r("results2");
    r.set("place", place).set("year", date.substr(0, 4)).set("kai", "01").set("nichi", "02").set("race", no);
    r.set("date", date).set("UMACD", code).set("KBAMEI", u8"テストホース").set("MKDATE", std::stoll(date));
    r.set("UMABAN", run.umaban).set("WAKBAN", (run.umaban + 1) / 2).set("GATE", run.gate);
    r.set("CYAKJUN", fin).set("NYUCYAK", fin).set("CYAKFUK", run.cyakfuk);
    if (run.corner) r.set("TUKA4", run.corner);
    return r;
}

inline recwriter::Record card_race(const std::string& date, const char* place, int race) {
    char no[3];
    std::snprintf(no, sizeof no, "%02d", race);
    recwriter::Record r("racecard1");
    r.set("BASYOCD", place).set("year", date.substr(0, 4)).set("KAI", "01").set("KAISAI", "01").set("RACE", no);
    r.set("date", date).set("GRADE", " ").set("JYOKEN1", "00016").set("NSEIGEN", "3").set("SHIBADA", "1");
    r.set("KYORI", 1200).set("TOSU", 10).set("MKDATE", std::stoll(date));
    return r;
}

// The runner-event races of 2 March 2030: race n holds the event of the
// same row of this table (race 6 has 8 runners declared and 6 rows).
inline const std::vector<std::vector<EventRun>>& event_races() {
    static const std::vector<std::vector<EventRun>> races = {
        {{1, 1, "  ", 3}, {2, 2, "34", 0}, {3, 3, "  ", 5}},   // 1: a scratch
        {{1, 1, "  ", 2}, {2, 2, "31", 0}, {3, 3, "  ", 1}},   // 2: a fall
        {{1, 1, "  ", 2}, {2, 5, "  ", 4}, {3, 3, "  ", 1}},   // 3: started from gate 5
        {{1, 1, "  ", 40}, {2, 2, "  ", 4}, {3, 3, "  ", 1}},  // 4: a corner of 40
        {{1, 1, "  ", 39}, {2, 2, "  ", 4}, {3, 3, "  ", 1}},  // 5: nothing
        {{1, 1, "  ", 1}, {2, 2, "  ", 2}, {3, 3, "31", 0}, {4, 4, "  ", 3}, {5, 5, "  ", 4}, {6, 6, "  ", 5}},
    };
    return races;
}

// The names of the races of 3 March 2030, race n being entry n-1.
inline const std::vector<std::u8string>& odd_names() {
    static const std::vector<std::u8string> names = {u8"オブライエン's記念", u8"100%記念", u8"100X記念",
                                                     u8"A_B特別",           u8"AXB特別",  u8"A*B賞",
                                                     u8"AZB賞"};
    return names;
}

class World : public ::testing::Test {
protected:
    static void open(const fs::path& root) {
        if (di_.isinit()) return;
        // The connection loads the Access functions (Mid …) from the program
        // folder.
        fs::path ext = win::program_dir() / "accessext.so";
        if (win::program_dir() != root / "bin" && fs::exists(ext))
            fs::copy_file(ext, root / "bin" / "accessext.so", fs::copy_options::overwrite_existing);
        win::set_program_dir(root / "bin");
        ASSERT_TRUE(di_.init(win::from_fs_path(root / "data")));
    }
    static void reg(const fs::path& root, int kind, const std::vector<recwriter::Record>& records) {
        fs::path file = root / "data" / ("stats" + std::to_string(kind) + ".dat");
        recwriter::write_file(file, recwriter::join(records));
        ASSERT_EQ(ZQB_register(kind, win::from_fs_path(file).c_str(), nullptr, nullptr), 0) << kind;
    }
    static const fs::path& shared() {
        static const fs::path root = [] {
            fs::path r = coretest::world_copy("core-stats");
            open(r);
            std::vector<recwriter::Record> races, runners, cards;
            const auto& ev = event_races();
            for (size_t i = 0; i < ev.size(); ++i) {
                int no = static_cast<int>(i) + 1;
                races.push_back(result_race("20300302", "05", no, u8"イベント", no == 6 ? 8 : 3));
                for (const EventRun& run : ev[i]) runners.push_back(result_runner("20300302", "05", no, run));
            }
            const auto& names = odd_names();
            for (size_t i = 0; i < names.size(); ++i) {
                int no = static_cast<int>(i) + 1;
                races.push_back(result_race("20300303", "05", no, names[i], 1));
                runners.push_back(result_runner("20300303", "05", no, {1, 1, "  ", 1}));
            }
            cards.push_back(card_race("20300101", "06", 1));
            cards.push_back(card_race("20301231", "06", 1));
            cards.push_back(card_race("20301231", "06", 2));
            reg(r, 4, races);
            reg(r, 8, runners);
            reg(r, 5, cards);
            return r;
        }();
        return root;
    }
    void SetUp() override {
        open(shared());
        di_.clearerror();
    }

public:
    static sqltest::Rows sql(const std::string& text) { return sqltest::rows(get_current_hdbc(), text); }
    static int count(const std::string& text) {
        auto r = sql(text);
        if (r.empty() || !r[0][0]) return -1;
        return std::stoi(*r[0][0]);
    }

protected:
    static inline ZOrivuDI di_;
};

}  // namespace statstest
