// Graded-race codes (ZQSEI1GCODE): every running of a graded race shares
// one code, so a race's history can be listed by it. A new race name gets
// the next free code of its grade with a master row; a renamed race is found
// under its current name.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tfbase.h"
#include "zq_race.h"

namespace tfstore {
namespace {

struct FormerName {
    const char* former;
    const char* grade;
    const char* touzai;
    const char* current;
};

// Searched from the top; the first match wins.
constexpr FormerName kFormerNames[] = {
    {"阪神３歳牝馬ステークス", "0", "0", "阪神ジュベナイルＦ"},
    {"朝日杯３歳ステークス", "0", "1", "朝日杯ＦＳ"},
    {"４歳牝馬特別", "1", "0", "フィリーズレビュー"},
    {"阪神牝馬特別", "1", "0", "阪神牝馬ステークス"},
    {"ＮＺトロフィー４歳Ｓ", "1", "1", "ニュージーランドＴ"},
    {"４歳牝馬特別", "1", "1", "フローラステークス"},
    {"デイリー杯３歳Ｓ", "1", "0", "デイリー杯２歳ステークス"},
    {"京成杯３歳ステークス", "1", "1", "京王杯２歳ステークス"},
    {"京王杯３歳ステークス", "1", "1", "京王杯２歳ステークス"},
    {"金杯", "2", "0", "京都金杯"},
    {"金杯", "2", "1", "中山金杯"},
    {"京都牝馬特別", "2", "0", "京都牝馬ステークス"},
    {"共同通信杯４歳ステークス", "2", "1", "共同通信杯"},
    {"中日スポーツ賞４歳Ｓ", "2", "0", "ファルコンステークス"},
    {"ダービー卿ＣＴ", "2", "1", "ダービー卿Ｃ・Ｔ"},
    {"ラジオたんぱ賞", "2", "1", "ラジオＮＩＫＫＥＩ賞"},
    {"函館３歳ステークス", "2", "1", "函館２歳ステークス"},
    {"小倉３歳ステークス", "2", "0", "小倉２歳ステークス"},
    {"新潟３歳ステークス", "2", "1", "新潟２歳ステークス"},
    {"京王杯オータムハンデキャップ", "2", "1", "京成杯オータムＨ"},
    {"京成杯オータムハンデキャップ", "2", "1", "京成杯オータムＨ"},
    {"札幌３歳ステークス", "2", "1", "札幌２歳ステークス"},
    {"東京スポーツ杯３歳ステークス", "2", "1", "東京スポーツ杯２歳ステークス"},
    {"ラジオたんぱ杯３歳Ｓ", "2", "0", "ラジオＮＩＫＫＥＩ杯２歳Ｓ"},
    {"ラジオたんぱ杯２歳ステークス", "2", "0", "ラジオＮＩＫＫＥＩ杯２歳Ｓ"},
};

// Six characters, right-aligned, padded on the left with '0'.
void six(char* out, const char* code) {
    str2buf_ex(out, code, '0', 1, 6);
    out[6] = '\0';
}

}  // namespace

const char* graded_lookup_name(const char* name, const char* grade, const char* touzai) {
    for (const FormerName& f : kFormerNames)
        if (std::strcmp(name, f.former) == 0 && std::strcmp(grade, f.grade) == 0 &&
            std::strcmp(touzai, f.touzai) == 0)
            return f.current;
    return name;
}

bool GradedCodes::prepare(SQLHDBC hdbc) {
    // The master row ("000000000000") sorts first, so a name's code is the
    // one of its master row where there is one.
    return (insert_.prepare(hdbc, row_.insert_sql()) && row_.bind_all(insert_) &&
            by_race_.prepare(hdbc, "select count(*) from ZQSEI1GCODE where RACECD=?", {race_}) &&
            by_name_.prepare(hdbc,
                             "select GCODE from ZQSEI1GCODE where TOKU15=? and GRADE=? order by RACECD",
                             {name_, grade_}) &&
            top_.prepare(hdbc, "select GCODE from ZQSEI1GCODE where GRADE=? order by GCODE desc",
                         {grade_})) ||
           fail(ZQB_ERR_SQL);
}

int GradedCodes::keep(const char* rec) {
    const char grade = rec[73];
    if (grade != '0' && grade != '1' && grade != '2') return 1;
    std::string code = race_code(rec);
    std::snprintf(race_, sizeof race_, "%s", code.c_str());
    int n = by_race_.run();
    if (n < 0) return fail(ZQB_ERR_LOOKUP);
    if (by_race_.number > 0) return 1;  // the race has its code

    char own[64];
    buf2str(own, rec + 29, 30);
    del_tspace(own);
    const char* touzai = mui(rec, 2) >= 4 ? "1" : "0";
    grade_[0] = grade;
    grade_[1] = '\0';
    std::snprintf(name_, sizeof name_, "%s", graded_lookup_name(own, grade_, touzai));

    char found[64];
    char gcode[16];
    int r = by_name_.first_text(found, sizeof found);
    if (r < 0) return fail(ZQB_ERR_LOOKUP);
    const bool new_name = r == 0;
    if (!new_name) {
        del_tspace(found);
        six(gcode, found);
    } else {
        r = top_.first_text(found, sizeof found);
        if (r < 0) return fail(ZQB_ERR_LOOKUP);
        // A grade without any code yet starts at its own first code, so a
        // database without the master rows can still number its races.
        int top = r == 1 ? std::atoi(found) : (grade - '0') * 100000;
        std::snprintf(gcode, sizeof gcode, "%06d", top + 10);
    }

    row_.clear();
    const int kRace = row_.find("RACECD"), kGrade = row_.find("GRADE"), kCode = row_.find("GCODE"),
              kName = row_.find("TOKU15"), kTouzai = row_.find("TOUZAI"), kKai = row_.find("KAI"),
              kKaisai = row_.find("KAISAI");
    row_.set_text(kRace, code);
    row_.set_text(kGrade, grade_);
    row_.set_text(kCode, gcode);
    row_.set_text(kName, own);  // the race's own name, not the one it is grouped under
    row_.set_text(kTouzai, touzai);
    row_.set_text(kKai, std::string_view(rec + 6, 2));
    row_.set_text(kKaisai, std::string_view(rec + 8, 2));
    if (!insert_.execute()) return fail(ZQB_ERR_INSERT);
    if (new_name) {
        // The master row carries the name the race is looked up under, so a
        // running under a former name registered first still leaves the
        // current name's code for every later running.
        row_.set_text(kRace, "000000000000");
        row_.set_text(kName, name_);
        row_.set_text(kKai, "00");
        row_.set_text(kKaisai, "00");
        if (!insert_.execute()) return fail(ZQB_ERR_INSERT);
    }
    return 1;
}

}  // namespace tfstore
