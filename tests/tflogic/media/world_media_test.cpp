// The sample world's media files (media/ beside its databases) served by
// the loopback media service and read through the library's clients: the
// previous-day comments of its last weekend and the tipster lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "media_peer.h"
#include "peer_process.h"
#include "sample_data.h"
#include "sql_rows.h"
#include "tflogic/media.h"
#include "tflogic/prevcomment.h"
#include "tfwager.h"
#include "win/path.h"
#include "zq_odbc.h"
#include "zq_query.h"

namespace fs = std::filesystem;

namespace {

// A number of the sample's manifest line "media <first> <last> races <n>
// comments <n> tipster <n>".
int manifest_media(const std::string& word) {
    std::ifstream in(fs::path(TFLOGIC_WORLD) / "manifest.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("media ", 0) != 0) continue;
        std::istringstream ss(line);
        std::string w;
        while (ss >> w)
            if (w == word && ss >> w) return std::stoi(w);
    }
    return -1;
}

std::string file_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class LogicWorldMedia : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testsupport::scratch_dir("world-media");
        fs::path data = logictest::sample_data_copy("world-media-data");
        ASSERT_EQ(ZQB_start_c(win::from_fs_path(data.parent_path().parent_path() / "dbf" / "zq3db.mdb").c_str()), 1);
    }
    void TearDown() override {
        release_prevcomment();
        TFWAGER_SetDataSavePath("");
        ZQB_end();
    }
    static sqltest::Rows rows(const std::string& sql) { return sqltest::rows(get_current_hdbc(), sql); }
    fs::path dir_;
};

// Every starter of the last weekend has a comment: its race and number are
// the card's, its horse code is found by its name, and it has a headline
// and a body.
TEST_F(LogicWorldMedia, PreviousDayCommentsOfEveryStarter) {
    logictest::MediaPeer peer(dir_ / "peer");
    ASSERT_EQ(peer.cmd("FOLDER " + (fs::path(TFLOGIC_WORLD) / "media").string()), "OK");
    int want = manifest_media("comments");
    ASSERT_GT(want, 0);
    ASSERT_EQ(get_prevcomment(), want);
    ASSERT_EQ(get_prevcomment_count(), want);
    std::map<std::string, std::string> card;  // RACECD + horse number -> UMACD
    for (const auto& r : rows("select RACECD, UMABAN, UMACD from ZQDEN2")) card[*r[0] + "|" + *r[1]] = *r[2];
    std::map<std::string, int> per_race;
    for (int i = 0; i < want; ++i) {
        const _tagPREVCOMMENTREC* c = get_prevcommentdata(i);
        ASSERT_NE(c, nullptr);
        SCOPED_TRACE(std::string(c->RACECD) + " " + c->UMABAN);
        auto it = card.find(std::string(c->RACECD) + "|" + c->UMABAN);
        ASSERT_NE(it, card.end());
        EXPECT_EQ(std::string(c->UMACD), it->second);
        EXPECT_NE(std::string(c->HEAD), "");
        EXPECT_EQ(std::string(c->BODY).rfind("最終追い切りは", 0), 0u) << c->BODY;
        EXPECT_EQ(std::string(c->RACE), std::string(c->RACECD).substr(10, 2));
        ++per_race[c->RACECD];
    }
    EXPECT_EQ(static_cast<int>(per_race.size()), manifest_media("races"));
    auto reqs = peer.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].check, "ok");
}

// The tipster file downloads into the betting client's folder and gives
// each race of the weekend its line: five marks 1 to 5 on its horse
// numbers, none beyond the field.
TEST_F(LogicWorldMedia, TipsterLinesOfEveryRace) {
    logictest::MediaPeer peer(dir_ / "peer");
    ASSERT_EQ(peer.cmd("FOLDER " + (fs::path(TFLOGIC_WORLD) / "media").string()), "OK");
    fs::create_directories(dir_ / "pat");
    TFWAGER_SetDataSavePath(win::from_fs_path(dir_ / "pat").c_str());
    std::map<std::string, int> field;
    for (const auto& r : rows("select RACECD, count(*) from ZQDEN2 group by RACECD")) field[*r[0]] = std::stoi(*r[1]);
    int lines = 0;
    for (const auto& [race, n] : field) {
        char line[64];
        std::memset(line, '0', 48);
        line[48] = 0;
        int got = get_ysenddat2code(1, race.c_str(), line);
        ASSERT_GE(got, 0) << race;
        if (!got) continue;
        ++lines;
        SCOPED_TRACE(race);
        EXPECT_EQ(std::string(line, 12), race);
        std::vector<int> marks;
        for (int h = 0; h < 18; ++h) {
            int m = std::stoi(std::string(line + 12 + 2 * h, 2));
            if (h >= n) {
                EXPECT_EQ(m, 0) << h + 1;
            }
            if (m) marks.push_back(m);
        }
        std::sort(marks.begin(), marks.end());
        EXPECT_EQ(marks, (std::vector<int>{1, 2, 3, 4, 5}));
    }
    EXPECT_EQ(lines, manifest_media("tipster"));
    // Fetched once, then read from the folder; the same bytes as the sample's.
    EXPECT_EQ(file_text(dir_ / "pat" / "tipster.txt"), file_text(fs::path(TFLOGIC_WORLD) / "media" / "tipster.txt"));
    EXPECT_EQ(peer.requests().size(), 1u);
}

}  // namespace
