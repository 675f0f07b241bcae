// The search dialog's tests: the desk's sample world with names the
// searches must take as text (quotes, wildcard and escape characters),
// written by the record writer and registered as the data service's files
// are, a second running of the world's graded race, and a race named
// oddly; a kinds table whose single-hit windows record what they got and
// whose result windows adopt the dialog's objects as a result window does.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "desk_fixture.h"
#include "recwriter.h"
#include "sql_rows.h"
#include "tfbase/frame_messages.h"
#include "tfcore/KRaceList.h"
#include "tfcore/KSearchDetailRace.h"
#include "tfcore/KSearchHorse.h"
#include "tfcore/KSearchJockey.h"
#include "tfcore/KSearchRaceHorse.h"
#include "tfcore/KSearchSire.h"
#include "tfcore/KSearchStable.h"
#include "tfcore/KUtil.h"
#include "tfdesk/shell/CZqFrame.h"
#include "tfdesk/shell/kinds.h"
#include "tfdesk/search/search.h"
#include "tfdesk/search/search_pages.h"
#include "win/clock.h"
#include "win/path.h"
#include "odbc/odbc.h"
#include "zq_odbc.h"
#include "zq_query.h"
#include "zq_register.h"

namespace searchtest {

namespace fs = std::filesystem;

// Every typed name begins with "Qz" (horses), "Qj" (jockeys), "Qs"
// (stables), "Qf" (sires) or "Qr" (the race), which no statement of the
// program holds.
inline const std::vector<std::string>& horse_names() {
    static const std::vector<std::string> v = {"Qz'1", "Qz%2", "Qz_3", "Qz*4", "Qz!5", "Qzx6", "Qz%_!'*7"};
    return v;
}
inline const std::vector<std::string>& jockey_names() {
    static const std::vector<std::string> v = {"Qj'1", "Qj%2", "Qj_3"};
    return v;
}
inline const std::vector<std::string>& stable_names() {
    static const std::vector<std::string> v = {"Qs'1", "Qs%2", "Qs_3"};
    return v;
}
inline const std::vector<std::string>& sire_names() {
    static const std::vector<std::string> v = {"Qf'1", "Qf%2", "Qf_3"};
    return v;
}
inline const char* race_name() { return "Qr'%_!*"; }
inline const char* tags() { return "Qz Qj Qs Qf Qr"; }

// A name as the searches normalise what is typed for an entity's own name
// (full-width, lower case): the names are stored so, as the data service's
// names are full-width.
inline std::string wide(const std::string& typed) {
    bool kanji = false;
    return KUtil::convstr(typed, kanji, true);
}

inline std::string horse_code(size_t i) {
    char b[32];  // room for any size_t
    std::snprintf(b, sizeof b, "09900%02zu", i);
    return b;
}

// The records, registered into the program's open database.
inline void register_odd_world(const fs::path& root) {
    auto reg = [&](int kind, const std::vector<recwriter::Record>& records) {
        fs::path file = root / "data" / ("odd" + std::to_string(kind) + ".dat");
        recwriter::write_file(file, recwriter::join(records));
        ASSERT_EQ(ZQB_register(kind, win::from_fs_path(file).c_str(), nullptr, nullptr), 0) << kind;
    };
    std::vector<recwriter::Record> horses, jockeys, stables, sires, races, runners;
    for (size_t i = 0; i < horse_names().size(); ++i) {
        recwriter::Record r("horse");
        r.set("UMACD", horse_code(i)).set("KBAMEI", win::cp932_to_utf8(wide(horse_names()[i])));
        r.set("SEINEN", 20050410).set("SEIBET", "1");
        r.set("KEIROCD", "01").set("UMAKICD", "00").set("RTMKMM", "1").set("BKESYCD", "01");
        r.set("FNAME", sire_names()[i % 3]).set("MNAME", horse_names()[i]).set("KYUSYA", stable_names()[i % 3]);
        r.set("BKYUSCD", "0990" + std::to_string(i % 3)).set("BANUSI", horse_names()[i]);
        r.set("SEISAN", horse_names()[i]).set("MKDATE", 20080106);
        horses.push_back(r);
    }
    for (size_t i = 0; i < 3; ++i) {
        std::string code = "0990" + std::to_string(i);
        recwriter::Record j("jockey");
        j.set("BKISYCD", code)
            .set("KISYU", win::cp932_to_utf8(wide(jockey_names()[i])))
            .set("BKISYU", jockey_names()[i]);
        j.set("KANA", win::cp932_to_utf8(wide(jockey_names()[i])))
            .set("SENEGAHI", 19800101)
            .set("TOUZAI", "2")
            .set("SHIKAKU", "2");
        j.set("MINARAI", "0").set("DELFLG", "0").set("MKDATE", 20080106);
        jockeys.push_back(j);
        recwriter::Record s("stable");
        s.set("BKYUSCD", code)
            .set("KYUSYA", win::cp932_to_utf8(wide(stable_names()[i])))
            .set("BKYUSYA", stable_names()[i]);
        s.set("KANA", win::cp932_to_utf8(wide(stable_names()[i])))
            .set("SENEGAHI", 19600315)
            .set("TOUZAI", "2")
            .set("RTMKMM", "1");
        s.set("DELFLG", "0").set("MKDATE", 20080106);
        stables.push_back(s);
        recwriter::Record f("sire");
        f.set("SYUBOCD", "099000" + std::to_string(i)).set("TBAMEI", win::cp932_to_utf8(wide(sire_names()[i])));
        f.set("SEINEN", 2000);
        f.set("KEIROCD", "01").set("TTBAMEI", sire_names()[i]).set("THBAMEI", sire_names()[i]).set("MKDATE", 20080106);
        sires.push_back(f);
    }
    // A race at 中山 on the world's last day named oddly, and the world's
    // graded race run a year earlier.
    auto race = [](const std::string& date, const char* place, int no, const std::string& name, const char* grade) {
        char n[8];
        std::snprintf(n, sizeof n, "%02d", no);
        recwriter::Record r("results1");
        r.set("BASYOCD", place).set("year", date.substr(0, 4)).set("KAI", "05").set("KAISAI", "08").set("RACE", n);
        r.set("date", date).set("TOKU15", name).set("GRADE", grade).set("JYOKEN1", "00016").set("NSEIGEN", "3");
        r.set("SHIBADA", "1").set("KYORI", 1600).set("TOSU", 3).set("MKDATE", std::stoll(date));
        r.set("THAI1", "01000500");
        return r;
    };
    races.push_back(race("20080106", "05", 1, race_name(), " "));
    races.push_back(race("20070106", "00", 11, win::cp932_to_utf8("京都金杯"), "2"));
    for (int i = 0; i < 3; ++i) {
        for (const char* date : {"20080106", "20070106"}) {
            recwriter::Record r("results2");
            std::string d = date;
            bool odd = d == "20080106";
            r.set("place", odd ? "05" : "00").set("year", d.substr(0, 4)).set("kai", "05").set("nichi", "08");
            r.set("race", odd ? "01" : "11").set("date", d).set("UMACD", horse_code(static_cast<size_t>(i)));
            r.set("KBAMEI", win::cp932_to_utf8(wide(horse_names()[static_cast<size_t>(i)])))
                .set("MKDATE", std::stoll(d));
            r.set("UMABAN", i + 1).set("WAKBAN", i + 1).set("GATE", i + 1).set("CYAKJUN", i + 1).set("NYUCYAK", i + 1);
            r.set("BKISYCD", "0990" + std::to_string(i)).set("BKISYU", jockey_names()[static_cast<size_t>(i)]);
            r.set("BKYUSCD", "0990" + std::to_string(i)).set("BKYUSYA", stable_names()[static_cast<size_t>(i)]);
            r.set("KISYU", jockey_names()[static_cast<size_t>(i)])
                .set("KYUSYA", stable_names()[static_cast<size_t>(i)]);
            runners.push_back(r);
        }
    }
    reg(0, horses);
    reg(1, sires);
    reg(2, jockeys);
    reg(3, stables);
    reg(4, races);
    reg(8, runners);
}

// What the recording windows were given.
struct Opened {
    int kind;
    std::string code;
    int hits;
    std::vector<std::string> lines;
    std::vector<std::string> rows;  // the listed object's codes, in order
};
inline std::vector<Opened>& opened() {
    static std::vector<Opened> v;
    return v;
}

// A single-hit window: records the code it was opened for.
class EntryFrame : public tfdesk::CZqFrame {
public:
    ~EntryFrame() override { destroy(); }
};

// A result window that adopts as a search-result window does: the page's
// own object into the slot of its entity, the cross result of the kind
// asked for (or, narrowing its own kind, only the cross result), and the
// condition texts; it gives them back to a narrowing search.
class FindFrame : public tfdesk::CZqFrame, public tfdesk::NarrowingSource {
public:
    ~FindFrame() override { destroy(); }
    tfdesk::SearchSet held;
    int condition_kind = 0;
    int hits = 0;
    std::vector<std::string> lines;

    int narrowing_condition_kind() const override { return condition_kind; }
    tfdesk::SearchInputs narrowing_inputs() const override {
        tfdesk::SearchInputs in;
        in.horse = held.horse.get();
        in.sire = held.sire.get();
        in.jockey = held.jockey.get();
        in.stable = held.stable.get();
        in.race = held.race.get();
        in.runners = held.runners.get();
        return in;
    }

    void adopt(tfdesk::CSearchDlg& d) {
        using namespace tfdesk;
        int rk = d.m_nResultKind;
        m_kind = 13 + rk;
        condition_kind = d.m_nConditionKind;
        CSearchPage& p = d.page(condition_kind);
        int e = p.own_result_kind();
        p.condition_lines(lines);
        if (d.m_nNarrow && rk == e) {
            take(e, d.m_cross);
            hits = d.m_nCrossCount;
            return;
        }
        take(e, p.searches());
        if (rk == e) {
            hits = p.hit_count();
        } else {
            take(rk, d.m_cross);
            hits = d.m_nCrossCount;
        }
    }
    // The listed object's codes.
    std::vector<std::string> codes() {
        std::vector<std::string> out;
        int rk = m_kind - 13;
        for (int i = 0; i < hits; ++i) {
            switch (rk) {
            case 0: out.push_back(held.horse ? held.horse->result(i)->getcode() : ""); break;
            case 1: out.push_back(held.sire ? held.sire->result(i)->getcode() : ""); break;
            case 2: out.push_back(held.jockey ? held.jockey->result(i)->getcode() : ""); break;
            case 3: out.push_back(held.stable ? held.stable->result(i)->getcode() : ""); break;
            case 4: out.push_back(held.race ? held.race->result(i)->getcode() : ""); break;
            default: out.push_back(held.runners && held.runners->result(i) ? std::to_string(i) : ""); break;
            }
        }
        return out;
    }

private:
    void take(int kind, tfdesk::SearchSet& from) {
        switch (kind) {
        case 0: held.horse = std::move(from.horse); break;
        case 1: held.sire = std::move(from.sire); break;
        case 2: held.jockey = std::move(from.jockey); break;
        case 3: held.stable = std::move(from.stable); break;
        case 4: held.race = std::move(from.race); break;
        default: held.runners = std::move(from.runners); break;
        }
    }
};

inline tfdesk::FramePtr open_entry(const tfdesk::OpenRequest& r) {
    opened().push_back({r.kind, r.code, 0, {}, {}});
    auto f = std::make_unique<EntryFrame>();
    f->m_kind = r.kind;
    f->m_key = r.code;
    f->m_title = "<試験>" + r.code;
    return f;
}

inline tfdesk::FramePtr open_find(const tfdesk::OpenRequest& r) {
    if (r.block_type != tfdesk::BlockType::search_dialog) return nullptr;
    auto f = std::make_unique<FindFrame>();
    f->adopt(*static_cast<tfdesk::CSearchDlg*>(r.block));
    f->m_title = "検索結果";
    opened().push_back({f->m_kind, "", f->hits, f->lines, f->codes()});
    return f;
}

class SearchDesk : public desktest::DeskTest {
protected:
    // Today as the world's data have it: ages and the pickers' ends.
    win::FixedClock clock_{2008, 6, 1};
    // The program on a copy of the world with the odd names and the test's
    // windows; prepare runs on the copied database before the start.
    void start_search(const std::string& name, const std::function<void(const fs::path&)>& prepare = {}) {
        opened().clear();
        start(name, prepare);
        if (HasFatalFailure()) return;
        register_odd_world(folder->root);
        if (HasFatalFailure()) return;
        for (const tfdesk::WindowKindRow& r : tfdesk::window_kinds()) {
            tfdesk::WindowKindRow t = r;
            if ((r.kind >= 1 && r.kind <= 4) || r.kind == 6) {
                t.by_code = open_entry;
                t.by_list = open_entry;
            }
            if (r.kind >= 13 && r.kind <= 18) t.by_block = open_find;
            kinds.push_back(t);
        }
        frame().set_kind_table(kinds);
    }
    static sqltest::Rows sql(const std::string& text) { return sqltest::rows(get_current_hdbc(), text); }
    // A changing statement on the program's connection, committed.
    static void exec(const std::string& text) {
        SQLHSTMT st = nullptr;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, get_current_hdbc(), &st)));
        SQLRETURN rc = odbc::exec_direct(st, text);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        ASSERT_TRUE(SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) << text;
        ASSERT_EQ(ZQB_commit(1), 0);
    }
    static std::vector<std::string> column(const std::string& text) {
        std::vector<std::string> out;
        for (const auto& row : sql(text)) out.push_back(row.at(0).value_or(""));
        return out;
    }
    void TearDown() override {
        desktest::DeskTest::TearDown();
        kinds.clear();
    }
    std::vector<tfdesk::WindowKindRow> kinds;
};

}  // namespace searchtest
