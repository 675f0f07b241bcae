// Progress texts reach the query layer's progress sink, found by name in
// the program folder; without the library or its sink nothing is shown and
// nothing fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "betting_service.h"
#include "win/path.h"

using wagertest::Service;
namespace fs = std::filesystem;

namespace {

// A 6-runner race of 2008 (no bracket odds) with horse 2 scratched, and a
// 3-runner race whose weights are out.
constexpr const char* kOddsKey = "200802021001021206";
constexpr const char* kWeightKey = "200802021001021103";

class WagerProgress : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(s_.cmd("RACE a0812c 6 2 0 1030"), "OK");
        ASSERT_EQ(s_.cmd("RACE a0812b 3 - 0 1030"), "OK");
        log_ = s_.dir() / "sink.log";
        setenv("TFWAGER_TEST_SINK_LOG", log_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TFWAGER_TEST_SINK_LOG");
        win::set_program_dir({});
    }
    // The log's lines of one kind ("load" or "call"), without the kind.
    std::vector<std::string> lines(const std::string& kind) {
        std::vector<std::string> r;
        std::istringstream in(wagertest::slurp(log_));
        for (std::string l; std::getline(in, l);)
            if (l.rfind(kind, 0) == 0) r.push_back(l.size() > kind.size() ? l.substr(kind.size() + 1) : "");
        return r;
    }
    void fetch_both() {
        EXPECT_EQ(TFWAGER_GetOdds("AB12CD34", kOddsKey, 1), 1) << wagertest::last_error_text();
        EXPECT_EQ(TFWAGER_GetWeightInfo("AB12CD34", kWeightKey), 1) << wagertest::last_error_text();
        EXPECT_EQ(wagertest::slurp(s_.cache() / "aa0812c.pat").size(), 828u);
        EXPECT_EQ(wagertest::slurp(s_.cache() / "wa0812b.pat").size(), 270u);
    }

    Service s_;
    fs::path log_;
};

TEST_F(WagerProgress, TextsArriveWithNoCounter) {
    win::set_program_dir(fs::path(TFWAGER_SINK_DIR) / "calls");
    fetch_both();
    // Win and place per row with the page's odds text, then the weight
    // page's rows. The sink answers as if Esc were pressed: nothing stops.
    std::vector<std::string> want;
    for (int h = 1; h <= 6; ++h) {
        char win[32], place[32];
        std::snprintf(win, sizeof win, "%d.%d", (13 * h + 7) / 10, (13 * h + 7) % 10);
        std::snprintf(place, sizeof place, "%d.%d", (5 * h + 10) / 10, (5 * h + 10) % 10);
        std::string n = (h < 10 ? " " : "") + std::to_string(h);
        want.push_back("単勝" + n + " " + (h == 2 ? "取消" : win) + "\t0\t0");
        want.push_back("複勝" + n + " " + (h == 2 ? "取消" : place) + "\t0\t0");
    }
    auto calls = lines("call");
    ASSERT_GE(calls.size(), want.size() + 3);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + static_cast<long>(want.size())), want);
    // The weight page counts what its row scan hands out, the table's tail
    // after the last row included.
    for (std::size_t k = want.size(); k < calls.size(); ++k)
        EXPECT_EQ(calls[k], "出馬表(" + std::to_string(k - want.size() + 1) + ")\t0\t0");
}

TEST_F(WagerProgress, NoLibraryOrNoSinkShowsNothingAndFailsNothing) {
    win::set_program_dir(s_.dir() / "empty");
    fs::create_directories(s_.dir() / "empty");
    fetch_both();
    EXPECT_TRUE(lines("load").empty());

    win::set_program_dir(fs::path(TFWAGER_SINK_DIR) / "no_symbol");
    fetch_both();
    EXPECT_FALSE(lines("load").empty()) << "the library is looked at";
    EXPECT_TRUE(lines("call").empty());
}

}  // namespace
