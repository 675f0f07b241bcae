// Pedigree charts (data kind 27): a horse and its 62 ancestors over five
// generations, numbered as in a binary heap (the horse 1, the sire of k is
// 2k, the dam 2k + 1). The horse's parents go to ZQPHORSE, every ancestor
// to ZQPED beside the rows of the three-generation pedigree records. The
// file is one transaction, as every other kind.
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>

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

// The horse's parents: every column of ZQPHORSE is written, so the lookup
// reads only what decides (the family number and the make date).
// The ancestors: the lookup reads only the generation mark, and a stored
// row is updated in the columns the entry carries; the others keep their
// texts, an empty (NULL) one becoming an empty text as a new row has it.
class ChartHandler : public RecordHandler {
public:
    bool prepare(SQLHDBC hdbc) override {
        hdbc_ = hdbc;
        last_write_.reserve(8192);
        marks_.reserve(8192);
        full_ = ped_.plan(kFullEntry);
        short_ = ped_.plan(kShortEntry);
        bool ok =
            prepare_writes(hdbc, horse_, horse_insert_, horse_update_, {"UMACD"}) &&
            horse_lookup_.prepare(hdbc, "select FAMILYNO,MKDATE from ZQPHORSE where UMACD=?;", horse_,
                                  {"UMACD"}, true) &&
            ped_insert_.prepare(hdbc, ped_.insert_sql()) && ped_.bind_all(ped_insert_) &&
            prepare_known(hdbc) &&
            update_full_.prepare(hdbc,
                                 "Update ZQPED set SEDCD=?, KBAMEI=?, EBAMEI=?, SEINEN=?, KEIROCD=?, "
                                 "BKESYCD=?, SANCHI=?, FCODE=?, MCODE=?, MKDATE=?, FAMILYNO=?, "
                                 "YUNYUF=coalesce(YUNYUF,'') where UMACD=?;") &&
            ped_.bind_some(update_full_, {"SEDCD", "KBAMEI", "EBAMEI", "SEINEN", "KEIROCD", "BKESYCD",
                                                "SANCHI", "FCODE", "MCODE", "MKDATE", "FAMILYNO", "UMACD"}) &&
            update_short_.prepare(hdbc,
                                  "Update ZQPED set SEDCD=?, KBAMEI=?, EBAMEI=?, YUNYUF=?, SEINEN=?, "
                                  "SANCHI=?, FCODE=?, MCODE=?, MKDATE=?, FAMILYNO=?, "
                                  "KEIROCD=coalesce(KEIROCD,''), BKESYCD=coalesce(BKESYCD,'') where UMACD=?;") &&
            ped_.bind_some(update_short_, {"SEDCD", "KBAMEI", "EBAMEI", "YUNYUF", "SEINEN", "SANCHI",
                                                 "FCODE", "MCODE", "MKDATE", "FAMILYNO", "UMACD"}) &&
            update_outer_.prepare(hdbc,
                                  "Update ZQPED set SEDCD=?, KBAMEI=?, EBAMEI=?, YUNYUF=?, SEINEN=?, "
                                  "SANCHI=?, MKDATE=?, FAMILYNO=?, KEIROCD=coalesce(KEIROCD,''), "
                                  "BKESYCD=coalesce(BKESYCD,''), FCODE=coalesce(FCODE,''), "
                                  "MCODE=coalesce(MCODE,'') where UMACD=?;") &&
            ped_.bind_some(update_outer_, {"SEDCD", "KBAMEI", "EBAMEI", "YUNYUF", "SEINEN", "SANCHI",
                                                 "MKDATE", "FAMILYNO", "UMACD"});
        return ok || fail(ZQB_ERR_SQL);
    }

    bool record(const char* rec, int position, int count) override { return chart(rec, position, count); }

private:
    bool chart(const char* rec, int position, int count) {
        const int mkdate = mui(rec + kChart.mkdate_offset, 8);
        char family[4];
        buf2str(family, rec + 44, 3);

        horse_.clear();
        horse_.set_text(h_umacd_, std::string_view(rec, 7));
        int found = horse_lookup_.run();
        if (found < 0) return fail(ZQB_ERR_LOOKUP);
        Action action = Action::kInsert;
        if (found) {
            // A horse stored without a family number (by the pedigree
            // records) always takes the chart.
            char stored[sizeof horse_lookup_.text];
            std::snprintf(stored, sizeof stored, "%s", horse_lookup_.text);
            del_tspace(stored);
            bool replace = stored[0] == '\0' || zqb_compare_mkdate(mkdate, horse_lookup_.number);
            action = replace ? Action::kReplace : Action::kSkip;
        }
        char name[40];
        buf2str(name, rec + 7, 37);
        del_tspace(name);
        report_action(kTexts, action, name, position, count);
        if (action == Action::kSkip) return true;

        horse_.set_text(h_fcode_, std::string_view(entry_of(rec, 2), 7));
        horse_.set_text(h_mcode_, std::string_view(entry_of(rec, 3), 7));
        horse_.set_int(h_mkdate_, mkdate);
        char trimmed[4];
        std::memcpy(trimmed, family, sizeof trimmed);
        horse_.set_text(h_family_, del_tspace(trimmed));
        if (!write_action(action, horse_insert_, horse_update_)) return false;

        if (!read_known(rec)) return fail(ZQB_ERR_LOOKUP);
        for (int k = 2; k <= 63; ++k)
            if (!ancestor(rec, k, mkdate, family)) return false;
        return true;
    }

    // The generation marks of a chart's ancestors come from one select
    // rather than one per ancestor; a horse in several places of the chart
    // shares its mark, which each write updates, so every place sees what
    // the places before it wrote. Within a file the marks are kept: only
    // this file writes the table while it runs, so a mark read or written
    // once stays what the file last made it, and a chart asks only for the
    // horses the file has not met (few, once the sires and dams repeat).
    bool prepare_known(SQLHDBC hdbc) {
        return prepare_ask(hdbc, ask_few_, kFewMarks) && prepare_ask(hdbc, ask_all_, kAllMarks);
    }

    bool prepare_ask(SQLHDBC hdbc, Stmt& st, int markers) {
        std::string sql = "select UMACD,SEDCD from ZQPED where UMACD in (";
        for (int i = 0; i < markers; ++i) sql += i ? ",?" : "?";
        sql += ");";
        if (!st.prepare_driver(hdbc, sql)) return false;
        SQLHSTMT h = st.get();
        for (int i = 0; i < markers; ++i)
            if (zqb_bind_param_text(h, i + 1, ask_[i], &ask_ind_[i]) != 0) return false;
        return zqb_bind_col_text(h, 1, got_code_, sizeof got_code_, &got_code_ind_) == 0 &&
               zqb_bind_col_text(h, 2, got_sedcd_, sizeof got_sedcd_, &got_sedcd_ind_) == 0;
    }

    bool read_known(const char* rec) {
        int asked = 0;  // distinct codes the file has not met, in ask_
        for (int k = 2; k <= 63; ++k) {
            char* code = codes_[k];
            // As a bound text key: seven bytes, ending at a NUL among them.
            std::memcpy(code, entry_of(rec, k), 7);
            code[7] = '\0';
            size_t len = std::strlen(code);
            std::memset(code + len, 0, kCodeBytes - len);  // compared as eight bytes
            if (marks_.count(key_of(code))) continue;
            bool listed = false;
            for (int i = 0; i < asked && !listed; ++i) listed = std::memcmp(ask_[i], code, kCodeBytes) == 0;
            if (!listed) std::memcpy(ask_[asked++], code, kCodeBytes);
        }
        if (asked > 0) {
            // The unused markers repeat the first code, which changes no answer.
            const int markers = asked <= kFewMarks ? kFewMarks : kAllMarks;
            for (int i = 0; i < markers; ++i) {
                if (i >= asked) std::memcpy(ask_[i], ask_[0], sizeof ask_[0]);
                ask_ind_[i] = SQL_NTS;
            }
            SQLHSTMT h = (markers == kFewMarks ? ask_few_ : ask_all_).get();
            if (zqb_execute(h) != 0) return false;
            int r;
            while ((r = zqb_fetch_checked(h)) == 1) {
                char sedcd = got_sedcd_ind_ == SQL_NULL_DATA ? '\0' : got_sedcd_[0];
                char code[8] = {};
                size_t len = got_code_ind_ == SQL_NULL_DATA ? sizeof code : std::strlen(got_code_);
                if (len >= sizeof code) continue;  // no key of the chart
                std::memcpy(code, got_code_, len);
                marks_.emplace(key_of(code), Mark{true, sedcd});  // the first row of a code decides
            }
            SQLFreeStmt(h, SQL_CLOSE);
            if (r != 0) return false;  // the file fails and its handler goes with it
            for (int i = 0; i < asked; ++i) marks_.emplace(key_of(ask_[i]), Mark{false, '\0'});
        }
        return true;
    }

    // The female line (3, 7, 15, 31, 63) carries the horse's family number.
    bool ancestor(const char* rec, int k, int mkdate, const char* family) {
        const char* e = entry_of(rec, k);
        ped_.clear();
        ped_.set_text(p_umacd_, std::string_view(e, 7));
        const std::uint64_t key = key_of(codes_[k]);
        Mark& mark = marks_.find(key)->second;  // read_known met every code of the chart
        const bool found = mark.found;
        const bool full = k <= 15;
        // A short entry never overrides a row written from a full entry.
        if (!full && found && mark.sedcd == '1') return true;

        ped_.fill(full ? full_ : short_, e);
        ped_.set_text(p_sedcd_, full ? "1" : "2");
        if (!full) {
            ped_.set_text(p_ebamei_, std::string_view(ped_.text(p_kbamei_)));
            ped_.set_text(p_yunyuf_, "");
            ped_.set_int(p_seinen_, 0);
        }
        if (k <= 31) {
            ped_.set_text(p_fcode_, std::string_view(entry_of(rec, 2 * k), 7));
            ped_.set_text(p_mcode_, std::string_view(entry_of(rec, 2 * k + 1), 7));
        } else if (!found) {
            ped_.set_text(p_fcode_, "0000000");
            ped_.set_text(p_mcode_, "0000000");
        }
        ped_.set_int(p_mkdate_, mkdate);
        const bool female_line = ((k + 1) & k) == 0;  // k = 2^n - 1
        ped_.set_text(p_family_, female_line ? family : "   ");
        Stmt& update = full ? update_full_ : k <= 31 ? update_short_ : update_outer_;
        if (found) {
            image_of(update, image_);
            auto last = last_write_.find(key);
            if (last == last_write_.end() || last->second != image_) {
                if (!update.execute()) return fail(ZQB_ERR_UPDATE);
                last_write_[key] = image_;
            }
        } else {
            if (!ped_insert_.execute()) return fail(ZQB_ERR_INSERT);
            // An update after the insert may still change the row.
            last_write_.erase(key);
        }
        // Every place of the horse, in this chart and the file's next ones,
        // sees what this write left.
        mark = Mark{true, full ? '1' : '2'};
        return true;
    }

    // The charts of a file name the same ancestors over and over (a season's
    // 9,400 charts fill some 580,000 places from about 5,000 horses). An
    // update that repeats, with the same values, the last update this file
    // made to the horse changes nothing (each update is the same whatever it
    // finds twice: the columns it keeps only turn NULL into an empty text),
    // and nothing else writes the table while the file runs, so it is not
    // run. Kept per file: the statement and every value of the last write.
    void image_of(const Stmt& update, std::string& out) const {
        out.clear();
        out.push_back(static_cast<char>(&update == &update_full_ ? 1 : &update == &update_short_ ? 2 : 3));
        for (int i = 0; i < ped_.size(); ++i) {
            if (ped_.is_null(i)) {
                out.push_back('\0');
            } else if (ped_.is_int(i)) {
                int v = ped_.integer(i);
                out.push_back('\1');
                out.append(reinterpret_cast<const char*>(&v), sizeof v);
            } else {
                out.push_back('\2');
                out.append(ped_.text(i));
                out.push_back('\0');
            }
        }
    }

    static std::uint64_t key_of(const char* code) {
        std::uint64_t key;
        std::memcpy(&key, code, sizeof key);
        return key;
    }

    SQLHDBC hdbc_ = SQL_NULL_HDBC;
    Row horse_{"ZQPHORSE", {"UMACD", "FCODE", "MCODE", "MKDATE", "FAMILYNO"}};
    Row ped_{"ZQPED",
             {"UMACD", "SEDCD", "KBAMEI", "EBAMEI", "YUNYUF", "SEINEN", "KEIROCD", "BKESYCD", "FCODE",
              "MCODE", "MKDATE", "FAMILYNO", "SANCHI"}};
    Row::Plan full_, short_;
    Stmt horse_insert_, horse_update_, ped_insert_, update_full_, update_short_, update_outer_;
    Lookup horse_lookup_;
    static constexpr std::size_t kCodeBytes = 8;
    char codes_[64][kCodeBytes] = {};  // the chart's ancestors by heap number, 2 to 63, as keys
    struct Mark {
        bool found;
        char sedcd;  // the stored generation mark's first byte
    };
    // Every code the file met, by the key's eight bytes.
    std::unordered_map<std::uint64_t, Mark> marks_;
    static constexpr int kFewMarks = 8, kAllMarks = 62;
    Stmt ask_few_, ask_all_;
    char ask_[kAllMarks][kCodeBytes] = {};
    SQLLEN ask_ind_[kAllMarks] = {};
    std::unordered_map<std::uint64_t, std::string> last_write_;  // by the key's eight bytes
    std::string image_;
    char got_code_[16] = {}, got_sedcd_[8] = {};
    SQLLEN got_code_ind_ = 0, got_sedcd_ind_ = 0;
    const int h_umacd_ = horse_.find("UMACD"), h_fcode_ = horse_.find("FCODE"), h_mcode_ = horse_.find("MCODE"),
              h_mkdate_ = horse_.find("MKDATE"), h_family_ = horse_.find("FAMILYNO");
    const int p_umacd_ = ped_.find("UMACD"), p_sedcd_ = ped_.find("SEDCD"), p_kbamei_ = ped_.find("KBAMEI"),
              p_ebamei_ = ped_.find("EBAMEI"), p_yunyuf_ = ped_.find("YUNYUF"), p_seinen_ = ped_.find("SEINEN"),
              p_fcode_ = ped_.find("FCODE"), p_mcode_ = ped_.find("MCODE"), p_mkdate_ = ped_.find("MKDATE"),
              p_family_ = ped_.find("FAMILYNO");
};

int import_pedigree_chart(SQLHDBC hdbc, const char* path, int) {
    zqb_reset_file_answer();
    ChartHandler h;
    return run_line_file(hdbc, path, kChart.length, h);
}

ZQB_IMPORTER(27, 0, import_pedigree_chart);

}  // namespace
}  // namespace tfstore
