#pragma once
// The race group of the theory builder, "レース群の選択" (3000): three search
// pages in a tab (by dates and racecourses, by meetings, by graded race),
// each narrowed by four condition dialogs; every search appends the races
// it finds to the group list without duplicates, and "適用" hands the
// group's race codes to the builder. Pages and condition dialogs keep their
// last input in the host program's profile.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tfcore/KSearchDetailRace.h"
#include "ui/dialog.h"
#include "ui/frame.h"

class ZOrivuDI;
class KRaceList;

// ---- condition dialogs -------------------------------------------------------------

// One group of a condition dialog: a range (distance combos or payout
// edits) or a set of value boxes, each group under a box that applies it.
struct ConditionGroup {
    const char* title;
    const char* key;  // the value bits' profile key; null for a range
    std::vector<const char*> values;
    const char* from_key;  // ranges
    const char* to_key;
    int from_default, to_default;
    int lo, hi;          // the edits' limits (payouts)
    const char* message;  // a ticked value group without a value
    int all;              // the value that stands for every value
};
struct ConditionSpec {
    int id;
    const char* caption;
    const char* section;
    bool combos;  // ranges in the distance combos (else payout edits)
    std::vector<ConditionGroup> groups;
};
const ConditionSpec& dist_spec();
const ConditionSpec& age_spec();
const ConditionSpec& bet_spec();
const ConditionSpec& pace_spec();

class CConditionDlg : public ui::Dialog {
public:
    CConditionDlg(const ConditionSpec& spec, ui::Window* parent);
    ~CConditionDlg() override;
    int DoModal() { return do_modal(parent_); }

    // The stored state: the applying groups' bits, and per group its value
    // bits or its range.
    int m_check = 0;
    int m_values[8] = {};
    int m_from[8] = {};
    int m_to[8] = {};

    // Whether the record applies: some group ticked with a range or with
    // value bits (a ticked group without bits counts as all and alone does
    // not apply).
    bool applies() const;
    // The records; null when the dialog does not apply.
    tagKDetailRaceDistEtc* dist_record();
    tagKDetailRaceAgeEtc* age_record();
    tagKDetailRaceBetEtc* bet_record();
    tagKDetailRacePaceEtc* pace_record();

    const ConditionSpec& spec() const { return spec_; }

protected:
    bool on_init_dialog() override;
    void on_ok() override;
    bool on_command(int id, int code, ui::Handle control) override;

private:
    void read_profile();
    void write_profile() const;
    void build_records();
    void follow_group(int g);
    // The value of group g as the record holds it.
    int value_of(int g) const;
    void range_of(int g, int& from, int& to) const;

    const ConditionSpec& spec_;
    ui::Window* parent_;
    tagKDetailRaceDistEtc dist_{};
    tagKDetailRaceAgeEtc age_{};
    tagKDetailRaceBetEtc bet_{};
    tagKDetailRacePaceEtc pace_{};
};

// ---- the search pages -----------------------------------------------------------------

class CRaceGroupDlg;

class CSearchPage : public ui::Dialog {
public:
    CSearchPage(const ui::DialogTemplate& tpl, ZOrivuDI* db, KSearchDetailRace* search);
    ~CSearchPage() override;
    // Runs the page's search: validation, condition, search and the report
    // to the group dialog. False when the page refused its input or the
    // search could not be set up.
    bool Search();

protected:
    bool on_init_dialog() override;
    bool on_command(int id, int code, ui::Handle control) override;
    // Validates and stores the input; false after a message.
    virtual bool validate_and_store() = 0;
    // The mode and main condition of the stored input.
    virtual int main_condition(tagKDetailRaceInfo& info) = 0;
    virtual const char* section() const = 0;
    // Fills the controls from the profile.
    virtual void load() = 0;
    // The race-number combo and the four condition boxes.
    void fill_race_numbers(int selected);
    void load_condition_boxes();
    void store_condition_boxes() const;
    // The race name: refused when the search condition cannot carry it.
    bool take_race_name(std::string& name);

    ZOrivuDI* db_;
    KSearchDetailRace* search_;
    std::string racename_;

private:
    void run_condition(int which);
};

class CDatePage : public CSearchPage {
public:
    CDatePage(ZOrivuDI* db, KSearchDetailRace* search);
    ~CDatePage() override;

protected:
    bool on_command(int id, int code, ui::Handle control) override;
    bool validate_and_store() override;
    int main_condition(tagKDetailRaceInfo& info) override;
    const char* section() const override;
    void load() override;

private:
    void follow_all();
    int from_ = 0, to_ = 0, places_ = 0, race_ = 0, montype_ = 0;
};

class CMeetingPage : public CSearchPage {
public:
    CMeetingPage(ZOrivuDI* db, KSearchDetailRace* search);
    ~CMeetingPage() override;

protected:
    bool validate_and_store() override;
    int main_condition(tagKDetailRaceInfo& info) override;
    const char* section() const override;
    void load() override;

private:
    int year_ = 0, place_ = 0, kaifrom_ = 0, nichifrom_ = 0, kaito_ = 8, nichito_ = 7, race_ = 0;
};

class CGradePage : public CSearchPage {
public:
    CGradePage(ZOrivuDI* db, KSearchDetailRace* search);
    ~CGradePage() override;

protected:
    bool on_command(int id, int code, ui::Handle control) override;
    bool validate_and_store() override;
    int main_condition(tagKDetailRaceInfo& info) override;
    const char* section() const override;
    void load() override;

private:
    void fill_names();
    int grade_ = 0;
    std::string name_;
};

// ---- the group dialog -------------------------------------------------------------------

class CRaceGroupDlg : public ui::Dialog {
public:
    // From a page after a search: wParam the number of races found.
    static constexpr ui::Message WM_SEARCHED = ui::msg::user + 10;
    static constexpr int ask_above = 4000;
    static constexpr int refuse_above = 10000;

    explicit CRaceGroupDlg(ui::Window* parent = nullptr);
    ~CRaceGroupDlg() override;
    // 1 after "適用" with the group in m_count and m_codes; 0 otherwise.
    int DoModal();

    ZOrivuDI* m_pDB = nullptr;
    // The group handed over: m_count race codes of 12 characters, back to
    // back, without terminators.
    int m_count = 0;
    std::vector<char> m_codes;

    KSearchDetailRace* search() const { return search_.get(); }
    CSearchPage* page(int index) const;
    // Appends the races not yet in the group, as a search's report does.
    void AppendRaces(const std::vector<KRaceList*>& races);

protected:
    bool on_init_dialog() override;
    void on_ok() override;
    void on_cancel() override;
    ui::LResult on_notify(const ui::NotifyHeader& hdr) override;
    bool on_command(int id, int code, ui::Handle control) override;
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;

private:
    void append_found();
    void delete_selected();
    void delete_all();
    void sort_by(int column);
    void show_count();
    void enable_buttons();
    KRaceList* row_race(int row) const;

    ui::Window* parent_;
    std::unique_ptr<KSearchDetailRace> search_;
    std::unique_ptr<CDatePage> date_;
    std::unique_ptr<CMeetingPage> meeting_;
    std::unique_ptr<CGradePage> grade_;
    ui::TabPages pages_;
    std::set<std::string> codes_;  // the group's race codes
    int last_row_ = -1;
    KRaceList* last_race_ = nullptr;
    int date_ascending_ = 1;
    int name_ascending_ = 1;
};
