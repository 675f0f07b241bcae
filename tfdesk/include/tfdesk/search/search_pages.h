#pragma once
// The seven condition pages of the search dialog. Each reads its profile
// section in its constructor, writes it only from a passing
// check_and_store, hands its conditions to its search object and describes
// them as texts. Members hold what the controls showed at the last check
// (or the profile's values), so a page shown again shows them and its
// texts can be asked for after its window is gone.
#include <array>
#include <string>
#include <vector>

#include "tfdesk/search/search.h"

namespace tfdesk {

namespace searchparts {
struct Group;
struct Row;
}

// What the horse and sire pages share: the name and the three rate rows
// (their labels and boxes the page's own). Both sections keep these under
// the same keys.
class CEquineSearchPage : public CSearchPage {
public:
    enum : int {
        IDC_NAME = 2331,
        IDC_MATCH = 1514,
    };
    ~CEquineSearchPage() override;

    std::string m_name;
    int m_method = 0;
    int m_rate[3] = {};
    int m_rateMethod[3] = {};
    int m_rateMask = 0;

protected:
    // The page's section and its three rate rows.
    struct Shape {
        const char* section;
        const searchparts::Row* rates;
    };
    CEquineSearchPage(const ui::DialogTemplate& t, int kind, const Shape& shape);
    // A page fills and limits its own controls before this, and shows its
    // groups after it.
    bool on_init_dialog() override;
    void do_data_exchange(ui::DataExchange& dx) override;
    bool on_command(int id, int code, ui::Handle control) override;
    // The rows switched on, read after update_data; false when a rate is
    // refused (told and focused).
    bool read_rates(int& rate_mask);
    // Writes the name, its method and the rates; the page writes the mask.
    void write_rates() const;
    // What the search takes for rate i: its value and comparison code, 0
    // while its row is off.
    int rate_value(int i) const;
    int rate_code(int i) const;
    // Line 0 (the name) and the rate lines 6 to 8.
    void equine_lines(std::vector<std::string>& lines) const;

    const Shape shape_;
};

// 競走馬 (194, Search\Horse).
class CSearchHorsePg : public CEquineSearchPage {
public:
    enum : int {
        IDD = 194,
        IDC_SEX = 1314,
        IDC_BEL = 1318,
        IDC_AGE = 1323,
        IDC_COL = 1332,
        IDC_SYM = 1341,
        IDC_RATE1 = 1350,
        IDC_PRIZE1 = 1353,
        IDC_FATHER = 2339,       // .. 2344: 父馬 母馬 厩舎 馬主 生産地 生産者
        IDC_PICK_FATHER = 1200,  // .. 1205
    };
    CSearchHorsePg();
    ~CSearchHorsePg() override;
    bool check_and_store() override;
    int prepare_search(int flag) override;
    void condition_lines(std::vector<std::string>& lines) override;

    int m_prize[4] = {};
    int m_prizeMethod[4] = {};
    // 父馬, 母馬, 厩舎, 馬主, 生産地, 生産者.
    std::string m_names[6];
    int m_sex = 0, m_age = 0, m_col = 0, m_bel = 0, m_sym = 0;
    int m_prizeMask = 0;

protected:
    bool on_init_dialog() override;
    void do_data_exchange(ui::DataExchange& dx) override;
    bool on_command(int id, int code, ui::Handle control) override;
};

// 種牡馬 (195, Search\Sire).
class CSearchSirePg : public CEquineSearchPage {
public:
    enum : int {
        IDD = 195,
        IDC_AGE = 1314,
        IDC_BY_AGE = 3972,
        IDC_BY_YEAR = 3973,
        IDC_YEAR = 1830,
        IDC_COL = 1324,
        IDC_DIST = 1333,
        IDC_DIRT = 1337,
        IDC_OMO = 1341,
        IDC_RATE1 = 1345,
        IDC_FATHER = 2335,
        IDC_MOTHER = 2336,
        IDC_BREED = 2337,
        IDC_PICK_FATHER = 1200,
        IDC_PICK_MOTHER = 1201,
        IDC_PICK_BREED = 1202,
    };
    CSearchSirePg();
    ~CSearchSirePg() override;
    bool check_and_store() override;
    int prepare_search(int flag) override;
    void condition_lines(std::vector<std::string>& lines) override;

    std::string m_father, m_mother, m_breed;
    int m_year = 0;
    // Bit 31 of the age mask: by birth year.
    int m_age = 0, m_col = 0, m_dist = 0, m_dirt = 0, m_omo = 0;

protected:
    bool on_init_dialog() override;
    void do_data_exchange(ui::DataExchange& dx) override;
    bool on_command(int id, int code, ui::Handle control) override;
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;
};

// What the jockey and stable pages share: the name, the age by bands or by
// birth date, the region, the win and rate rows with their periods and the
// prize rows. Both sections keep these under the same keys.
class CPersonSearchPage : public CSearchPage {
public:
    enum : int {
        IDC_NAME = 2331,
        IDC_MATCH = 1514,
        IDC_AGE = 1314,
        IDC_BY_AGE = 3972,
        IDC_BY_BIRTH = 3973,
        IDC_BIRTH = 1830,
        IDC_WIN = 1333,
        IDC_PRIZE1 = 1337,
    };
    ~CPersonSearchPage() override;

    std::string m_name;
    int m_method = 0;
    // Bits of the age group, bit 31 by birth date.
    int m_age = 0;
    int m_birthday = 0;
    int m_bel = 0;
    int m_win = 0, m_winType = 0, m_winMethod = 0;
    int m_rate[3] = {};
    int m_rateType[3] = {};
    int m_rateMethod[3] = {};
    int m_prize[3] = {};
    int m_prizeMethod[3] = {};
    int m_rateMask = 0, m_prizeMask = 0;

protected:
    // The page's section, its age and region groups and the name field's
    // label (as refusals name it).
    struct Shape {
        const char* section;
        const searchparts::Group* age;
        const searchparts::Group* bel;
        const char* name_label;
    };
    CPersonSearchPage(const ui::DialogTemplate& t, int kind, const Shape& shape);
    bool on_init_dialog() override;
    void do_data_exchange(ui::DataExchange& dx) override;
    bool on_command(int id, int code, ui::Handle control) override;
    // Read from the controls after update_data; false when refused (told
    // and focused).
    bool read_age(int& age);
    bool read_bel(int& bel);
    bool read_rows(int& rate_mask, int& prize_mask);
    bool check_person_name() { return check_name(m_name, IDC_NAME, shape_.name_label); }
    // Writes the shared members to the section.
    void write_person() const;
    // What the search takes for the age: a band value or -1, and a birth
    // date or 0.
    void age_params(int& age, int& birth) const;
    // Lines 0 (name), 1 (age) and 2 (region); then the win, rate and prize
    // lines from line `rows` on.
    void person_lines(std::vector<std::string>& lines, std::size_t rows) const;
    void enable_age();

    const Shape shape_;
};

// 騎手 (196, Search\Jockey).
class CSearchJockeyPg : public CPersonSearchPage {
public:
    enum : int {
        IDD = 196,
        IDC_BEL = 1321,
        IDC_SIKAKU = 1325,
        IDC_MINARAI = 1329,
        IDC_STABLE = 2339,
        IDC_PICK_STABLE = 1200,
    };
    CSearchJockeyPg();
    ~CSearchJockeyPg() override;
    bool check_and_store() override;
    int prepare_search(int flag) override;
    void condition_lines(std::vector<std::string>& lines) override;
    const char* no_hits_text() const override { return "検索件数は 0件でした"; }

    std::string m_stable;
    int m_sikaku = 0, m_minarai = 0;

protected:
    bool on_init_dialog() override;
    void do_data_exchange(ui::DataExchange& dx) override;
    bool on_command(int id, int code, ui::Handle control) override;
};

// 厩舎 (197, Search\Stable): its operations are validate_and_save,
// run_search and get_summary_lines; the page interface goes through them.
class CStableSearchPage : public CPersonSearchPage {
public:
    enum : int {
        IDD = 197,
        IDC_BEL = 1324,
    };
    CStableSearchPage();
    ~CStableSearchPage() override;
    // 1 saved, 0 refused (told and focused).
    int validate_and_save();
    // set_only not 0: the conditions only, answered as the count.
    int run_search(int set_only);
    // 13 lines, from the members.
    void get_summary_lines(std::vector<std::string>& lines);
    // StableSearchParams: the 22 integers after the name, as run_search
    // passes them.
    std::array<int, 22> search_params() const;

    bool check_and_store() override { return validate_and_save() == 1; }
    int prepare_search(int flag) override { return run_search(flag); }
    void condition_lines(std::vector<std::string>& lines) override { get_summary_lines(lines); }
};

// What the three race pages share: the groups, the value rows and the
// records they fill for KSearchDetailRace.
class CSearchRacePage : public CSearchPage {
public:
    enum : int {
        IDC_RACENAME = 2349,
        IDC_PLACE = 1314,
        IDC_CLASS = 1325,
        IDC_AGE = 1335,
        IDC_BBH = 1352,
        IDC_BABA = 1340,
        IDC_PACE = 1344,
        IDC_LRS = 1348,
        IDC_WEATHER = 1393,
        IDC_INOUT = 1359,
        IDC_COND = 1370,
        IDC_TENKAI = 1375,
        IDC_COURSE = 1384,
        IDC_ROW_RACE = 1362,
        IDC_ROW_TOSU = 1363,
        IDC_ROW_DIST = 1364,
        IDC_RACE_FROM = 1519,
        IDC_RACE_TO = 1521,
        IDC_TOSU_FROM = 1520,
        IDC_TOSU_TO = 1522,
        IDC_DIST_FROM = 2331,
        IDC_DIST_TO = 2332,
    };
    ~CSearchRacePage() override;
    bool check_and_store() override;
    int prepare_search(int flag) override;

    // Group masks (profile values), `other` (the rows) and the rows' values.
    int m_place = 0, m_class = 0, m_age = 0, m_bbh = 0, m_baba = 0, m_pace = 0, m_lrs = 0, m_weather = 0, m_inout = 0,
        m_cond = 0, m_tenkai = 0, m_course = 0;
    int m_other = 0;
    int m_race = 0, m_race2 = 11, m_tosu = 0, m_tosu2 = 16;
    int m_distFrom = 1000, m_distTo = 5000;
    // 単勝 複勝 枠連 馬連 ワイド 馬単 ３連複 ３連単.
    int m_payFrom[8] = {};
    int m_payTo[8] = {};
    std::string m_raceName;

protected:
    CSearchRacePage(ui::DialogTemplate t, int kind, const char* section);
    bool on_init_dialog() override;
    void do_data_exchange(ui::DataExchange& dx) override;
    bool on_command(int id, int code, ui::Handle control) override;
    // The page's main condition: its controls, its checks after the groups
    // and rows, its profile values, and the record of its mode.
    virtual void exchange_main(ui::DataExchange& dx) = 0;
    virtual bool check_main() { return true; }
    virtual void store_main() = 0;
    virtual int mode() const = 0;
    // The texts of lines 0 to 4 (the rest are shared).
    virtual void main_lines(std::vector<std::string>& lines) = 0;
    void shared_lines(std::vector<std::string>& lines, bool list_runners);
    void load_shared();
    void store_shared();
    // Whether the page has the groups of the date and meeting pages.
    bool has_class_groups() const { return condition_kind() != ck_grade; }
    // Whether the page shows a group, and whether it reads and writes its
    // profile value.
    bool has_group(const void* group) const;
    bool keeps_group(const void* group) const;
    const char* section_;
};

// 日付 (199, Search\Detail\Date).
class CSearchDatePg : public CSearchRacePage {
public:
    enum : int { IDD = 199, IDC_FROM = 1830, IDC_TO = 1831, IDC_MONTHS = 1414 };
    CSearchDatePg();
    ~CSearchDatePg() override;
    void condition_lines(std::vector<std::string>& lines) override;
    int m_dateFrom = 0, m_dateTo = 0, m_monthType = 0;
    // The range of the pickers (the data's first year to its last).
    int m_first = 0, m_last = 0;

protected:
    bool on_init_dialog() override;
    void exchange_main(ui::DataExchange& dx) override;
    void store_main() override;
    int mode() const override { return 0; }
    void main_lines(std::vector<std::string>& lines) override;
};

// 開催 (200, Search\Detail\Kaisai).
class CSearchKaisaiPg : public CSearchRacePage {
public:
    enum : int {
        IDD = 200,
        IDC_YEAR = 1830,
        IDC_PLACE_LIST = 1514,
        IDC_KAI_FROM = 1515,
        IDC_DAY_FROM = 1516,
        IDC_KAI_TO = 1517,
        IDC_DAY_TO = 1518,
    };
    CSearchKaisaiPg();
    ~CSearchKaisaiPg() override;
    void condition_lines(std::vector<std::string>& lines) override;
    int m_year = 0, m_placeIndex = 0, m_kaiFrom = 0, m_dayFrom = 0, m_kaiTo = 8, m_dayTo = 7;
    int m_first = 0, m_last = 0;

protected:
    bool on_init_dialog() override;
    void exchange_main(ui::DataExchange& dx) override;
    void store_main() override;
    int mode() const override { return 1; }
    void main_lines(std::vector<std::string>& lines) override;
};

// 重賞 (201, Search\Detail\Grade).
class CSearchGradePg : public CSearchRacePage {
public:
    enum : int { IDD = 201, IDC_G1 = 3972, IDC_G2 = 3973, IDC_G3 = 3974, IDC_NAMES = 1514 };
    CSearchGradePg();
    ~CSearchGradePg() override;
    void condition_lines(std::vector<std::string>& lines) override;
    int m_grade = 0;
    // The chosen name (the list's selection at the last check).
    int m_nameIndex = 0;
    std::string m_gradeName;
    // The names of each grade, read when the page opens.
    std::vector<std::string> m_names[3];

protected:
    bool on_init_dialog() override;
    void exchange_main(ui::DataExchange& dx) override;
    bool check_main() override;
    void store_main() override;
    int mode() const override { return 2; }
    void main_lines(std::vector<std::string>& lines) override;
    bool on_command(int id, int code, ui::Handle control) override;

private:
    void fill_names();
};

}  // namespace tfdesk
