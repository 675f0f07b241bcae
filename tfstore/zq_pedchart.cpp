// Pedigree charts (data kind 27): a horse and its 62 ancestors over five
// generations, numbered as in a binary heap (the horse 1, the sire of k is
// 2k, the dam 2k + 1). The horse's parents go to ZQPHORSE, every ancestor
// to ZQPED beside the rows of the three-generation pedigree records. Each
// chart is its own transaction.
#include <cstring>
#include <string>
#include <vector>

#include "tfbase.h"
#include "zq_odbc.h"
#include "zq_zq3.h"

namespace tfstore {
namespace {

constexpr Field kFullEntryFields[] = {
    {0, 7, Form::kAsIs, "UMACD"},    {7, 40, Form::kTrim, "KBAMEI"},
    {47, 40, Form::kTrim, "EBAMEI"}, {87, 4, Form::kNumber, "SEINEN"},
    {91, 2, Form::kAsIs, "KEIROCD"}, {93, 2, Form::kAsIs, "BKESYCD"},
    {95, 3, Form::kAsIs, "SANCHI"},
};
constexpr RecordLayout kFullEntry{"pedigree_chart_full", 98, -1, false, kFullEntryFields};

constexpr Field kShortEntryFields[] = {
    {0, 7, Form::kAsIs, "UMACD"},
    {7, 40, Form::kTrim, "KBAMEI"},
    {47, 3, Form::kAsIs, "SANCHI"},
};
constexpr RecordLayout kShortEntry{"pedigree_chart_short", 50, -1, false, kShortEntryFields};

constexpr int kFullAt = 50, kFullStride = 98, kShortAt = 1422, kShortStride = 50;

constexpr Field kChartFields[] = {
    {0, 7, Form::kAsIs, "UMACD"},
    {7, 37, Form::kInfo, "kbamei"},
    {44, 3, Form::kTrim, "FAMILYNO"},
    {3822, 8, Form::kNumber, "MKDATE"},
};
// Ancestors 2 to 15 in full entries, 16 to 63 in short ones: the copy of
// ancestor k is k - 2 of "full", k - 16 of "short".
constexpr Block kChartBlocks[] = {
    {"full", kFullAt, kFullStride, 14, &kFullEntry},
    {"short", kShortAt, kShortStride, 48, &kShortEntry},
};
constexpr RecordLayout kChart{"pedigree_chart", 4002, 3822, true, kChartFields, kChartBlocks};

ZQB_LAYOUT(kChart);

const char* entry_of(const char* rec, int k) {
    return k <= 15 ? rec + kFullAt + kFullStride * (k - 2) : rec + kShortAt + kShortStride * (k - 16);
}

constexpr ActionTexts kTexts{"血統図処理..追加(%s)", "血統図処理..置換(%s)", "血統図処理..SKIP(%s)"};

// A table's row with its three statements: insert, update by UMACD, and the
// lookup of the stored row by UMACD into the same slots, so a column the
// chart does not set keeps its stored value when the row is replaced.
class Table {
public:
    Table(std::string_view table, std::initializer_list<std::string_view> columns)
        : row(table, columns), columns_(columns.begin(), columns.end()) {}

    bool prepare(SQLHDBC hdbc) {
        std::string select;
        for (const std::string& c : columns_) select += (select.empty() ? "" : ",") + c;
        select = "select " + select + " from " + row.table() + " where UMACD=?;";
        key_ind_ = SQL_NTS;
        return insert_.prepare(hdbc, row.insert_sql()) && row.bind_all(insert_.get()) &&
               update_.prepare(hdbc, row.update_sql({"UMACD"})) &&
               row.bind_update(update_.get(), {"UMACD"}) && lookup_.prepare(hdbc, select) &&
               zqb_bind_param_text(lookup_.get(), 1, key_, &key_ind_) == 0;
    }

    // Empties the row and fetches the stored row of the code into it:
    // 1 found, 0 none, -1 failure.
    int fetch(const char* code) {
        row.clear();
        buf2str(key_, code, 7);
        SQLHSTMT st = lookup_.get();
        if (zqb_execute(st) != 0) return -1;
        int r = zqb_fetch_checked(st);
        for (int i = 0; r == 1 && i < row.size(); ++i) {
            const std::string& c = columns_[static_cast<size_t>(i)];
            if (c == "MKDATE" || c == "SEINEN") {
                int v = 0;
                if (zqb_get_int(st, i + 1, &v) != 0) r = -1;
                row.set_int(i, v);
            } else {
                char buf[128] = {};
                if (zqb_get_text(st, i + 1, buf, sizeof buf) != 0) r = -1;
                row.set_text(i, buf);
            }
        }
        SQLFreeStmt(st, SQL_CLOSE);
        return r;
    }

    bool write(bool replace) {
        if (replace) return update_.execute() || fail(ZQB_ERR_UPDATE);
        return insert_.execute() || fail(ZQB_ERR_INSERT);
    }

    void set(std::string_view column, std::string_view text) { row.set_text(row.find(column), text); }
    void set(std::string_view column, int value) { row.set_int(row.find(column), value); }
    const char* text(std::string_view column) const { return row.text(row.find(column)); }
    int number(std::string_view column) const { return row.integer(row.find(column)); }

    Row row;

private:
    std::vector<std::string> columns_;
    Stmt insert_, update_, lookup_;
    char key_[8] = {};
    SQLLEN key_ind_ = SQL_NTS;
};

class ChartHandler : public RecordHandler {
public:
    bool prepare(SQLHDBC hdbc) override {
        hdbc_ = hdbc;
        if (!horse_.prepare(hdbc) || !ped_.prepare(hdbc)) return fail(ZQB_ERR_SQL);
        full_ = ped_.row.plan(kFullEntry);
        short_ = ped_.row.plan(kShortEntry);
        return true;
    }

    bool record(const char* rec, int position, int count) override {
        bool ok = chart(rec, position, count);
        zqb_transact(hdbc_, ok ? 1 : 0);
        return ok;
    }

private:
    bool chart(const char* rec, int position, int count) {
        const int mkdate = mui(rec + kChart.mkdate_offset, 8);
        char family[4];
        buf2str(family, rec + 44, 3);

        int found = horse_.fetch(rec);
        if (found < 0) return fail(ZQB_ERR_LOOKUP);
        Action action = Action::kInsert;
        if (found) {
            // A horse stored without a family number (by the pedigree
            // records) always takes the chart.
            char stored[8];
            std::snprintf(stored, sizeof stored, "%s", horse_.text("FAMILYNO"));
            del_tspace(stored);
            bool replace = stored[0] == '\0' || zqb_compare_mkdate(mkdate, horse_.number("MKDATE"));
            action = replace ? Action::kReplace : Action::kSkip;
        }
        char name[40];
        buf2str(name, rec + 7, 37);
        del_tspace(name);
        report_action(kTexts, action, name, position, count);
        if (action == Action::kSkip) return true;

        horse_.set("UMACD", std::string_view(rec, 7));
        horse_.set("FCODE", std::string_view(entry_of(rec, 2), 7));
        horse_.set("MCODE", std::string_view(entry_of(rec, 3), 7));
        horse_.set("MKDATE", mkdate);
        char trimmed[4];
        std::memcpy(trimmed, family, sizeof trimmed);
        horse_.set("FAMILYNO", del_tspace(trimmed));
        if (!horse_.write(action == Action::kReplace)) return false;

        for (int k = 2; k <= 63; ++k)
            if (!ancestor(rec, k, mkdate, family)) return false;
        return true;
    }

    // The female line (3, 7, 15, 31, 63) carries the horse's family number.
    bool ancestor(const char* rec, int k, int mkdate, const char* family) {
        const char* e = entry_of(rec, k);
        int found = ped_.fetch(e);
        if (found < 0) return fail(ZQB_ERR_LOOKUP);
        const bool full = k <= 15;
        // A short entry never overrides a row written from a full entry.
        if (!full && found && ped_.text("SEDCD")[0] == '1') return true;

        ped_.row.fill(full ? full_ : short_, e);
        ped_.set("SEDCD", full ? "1" : "2");
        if (!full) {
            ped_.set("EBAMEI", std::string_view(ped_.text("KBAMEI")));
            ped_.set("YUNYUF", "");
            ped_.set("SEINEN", 0);
        }
        if (k <= 31) {
            ped_.set("FCODE", std::string_view(entry_of(rec, 2 * k), 7));
            ped_.set("MCODE", std::string_view(entry_of(rec, 2 * k + 1), 7));
        } else if (!found) {
            ped_.set("FCODE", "0000000");
            ped_.set("MCODE", "0000000");
        }
        ped_.set("MKDATE", mkdate);
        const bool female_line = ((k + 1) & k) == 0;  // k = 2^n - 1
        ped_.set("FAMILYNO", female_line ? family : "   ");
        return ped_.write(found == 1);
    }

    SQLHDBC hdbc_ = SQL_NULL_HDBC;
    Table horse_{"ZQPHORSE", {"UMACD", "FCODE", "MCODE", "MKDATE", "FAMILYNO"}};
    Table ped_{"ZQPED",
               {"UMACD", "SEDCD", "KBAMEI", "EBAMEI", "YUNYUF", "SEINEN", "KEIROCD", "BKESYCD",
                "FCODE", "MCODE", "MKDATE", "FAMILYNO", "SANCHI"}};
    Row::Plan full_, short_;
};

int import_pedigree_chart(SQLHDBC hdbc, const char* path, int) {
    zqb_reset_file_answer();
    ChartHandler h;
    return run_line_file(hdbc, path, kChart.length, h);
}

ZQB_IMPORTER(27, 0, import_pedigree_chart);

}  // namespace
}  // namespace tfstore
