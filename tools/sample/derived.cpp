// The tables a registered world needs besides its records: the base times
// of each meeting, the daily course corrections and the speed index of
// every run, as the query library makes and keeps them, written once after
// registration so that the sample opens without making them run by run.
#include <cstdio>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tfworld/archives.h"
#include "zq_odbc.h"
#include "zq_register.h"

namespace tfworld {
namespace {

// Rows inserted in groups of this many values to a statement.
constexpr size_t kGroup = 400;

// Runs statements of many rows: "insert into T (cols) values " and the
// values, a group at a time.
class Inserter {
public:
    Inserter(SQLHDBC hdbc, std::string head) : hdbc_(hdbc), head_(std::move(head)) {}
    bool add(const std::string& values) {
        rows_.push_back(values);
        return rows_.size() < kGroup || flush();
    }
    bool flush() {
        if (rows_.empty()) return true;
        std::string sql = head_;
        for (size_t i = 0; i < rows_.size(); ++i) sql += (i ? "," : "") + rows_[i];
        rows_.clear();
        return zqb_exec_once(hdbc_, sql.c_str()) == 0;
    }

private:
    SQLHDBC hdbc_;
    std::string head_;
    std::vector<std::string> rows_;
};

std::string quoted(const std::string& s) { return "'" + s + "'"; }

}  // namespace

// The day's correction of a racecourse and surface: the mean (cut toward
// zero) of the standard time less the winner's time over its races.
int daily_correction(const World& world, int date, int place, char surface) {
    int sum = 0, n = 0;
    for (const Race& r : world.races) {
        if (r.date != date || r.place != place || r.surface != surface) continue;
        sum += r.standard10[0] - world.runners[static_cast<size_t>(r.runners[static_cast<size_t>(r.order[0])])].time10;
        ++n;
    }
    return n ? sum / n : 0;
}

int speed_index(const World& world, const Runner& ru, int correction) {
    const Race& race = world.races[static_cast<size_t>(ru.race)];
    int d = race.standard10[0] - ru.time10 - correction;
    if (race.distance <= 1200) d = static_cast<int>(std::trunc(d * 1.5 + 0.5));
    else if (race.distance > 2000) d = static_cast<int>(std::trunc(d / 1.5 + 0.5));
    int step = race.surface == '0' ? 3 : 5;
    d += (race.pace == '0' ? -step : race.pace == '2' ? step : 0) + (ru.carried - 550) / 10;
    return d;
}

std::string write_derived_tables(const World& world, int before) {
    SQLHDBC hdbc = get_current_hdbc();
    if (!hdbc) return "no database is open";
    tfstore::WriteTxn txn;
    if (!txn.begin(hdbc)) return "cannot begin writing the derived tables";
    bool ok = true;
    // Base times: the finishing times of the first five, averaged per year,
    // racecourse, meeting, surface and distance in the two class ranges, by
    // the select the query library runs.
    static const char* const kClass[2] = {"JYOKEN1>='05000' and JYOKEN1<='08999'", "JYOKEN1>='09000' and JYOKEN1<='14999'"};
    for (int c = 0; c < 2 && ok; ++c) {
        std::string sql = "insert into ZQBASETIME" + std::to_string(c + 1) +
                          " (NE,BASYOCD,KAI,SHIBADA,KYORI,BTIME) select NE,BASYOCD,KAI,SHIBADA,KYORI,"
                          "CLng(Avg(CLng(Mid(KTIME,1,1))*600+CLng(Mid(KTIME,2,2))*10+CLng(Mid(KTIME,4,1)))) from ZQSEI2 "
                          "where (" + std::string(kClass[c]) +
                          ") and CYAKJUN>='01' and CYAKJUN<='05' group by NE,BASYOCD,KAI,SHIBADA,KYORI";
        ok = zqb_exec_once(hdbc, sql.c_str()) == 0;
    }
    // Daily corrections and the speed index of every run.
    std::map<std::tuple<int, int, char>, int> corrections;
    for (const Race& r : world.races) {
        if (r.date >= before) continue;
        auto key = std::make_tuple(r.date, r.place, r.surface);
        if (!corrections.count(key)) corrections[key] = daily_correction(world, r.date, r.place, r.surface);
    }
    Inserter cv(hdbc, "insert into ZQCVTIME (YMD,PLC,CV) values ");
    for (const auto& [key, v] : corrections) {
        auto [date, place, surface] = key;
        char b[64];
        std::snprintf(b, sizeof b, "(%d,%d,%d)", date, place * 10 + (surface - '0'), v + 10000);
        ok = ok && cv.add(b);
    }
    ok = ok && cv.flush();
    Inserter idx(hdbc, "insert into ZQNEWINDEX (RACECD,UMANO,ZQIDX) values ");
    for (const Race& r : world.races) {
        if (r.date >= before) continue;
        int corr = corrections[std::make_tuple(r.date, r.place, r.surface)];
        for (int ri : r.runners) {
            const Runner& ru = world.runners[static_cast<size_t>(ri)];
            if (!ru.ran()) continue;
            char b[64];
            std::snprintf(b, sizeof b, ",'%02d',%d)", ru.number, speed_index(world, ru, corr) + 10000);
            ok = ok && idx.add("(" + quoted(r.race_code()) + b);
        }
    }
    ok = ok && idx.flush();
    if (!txn.end(ok) || !ok) return "writing the derived tables failed";
    return {};
}

}  // namespace tfworld
