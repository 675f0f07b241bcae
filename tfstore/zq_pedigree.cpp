// Pedigree records (data kind 6): the horse's link to its parents and one
// row per ancestor over three generations, each marked with the generation
// it was written as. A nearer generation always rewrites a farther one, a
// farther one never rewrites a nearer one, the same generation follows the
// MKDATE rule.
#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "tfbase.h"
#include "zq_master.h"

namespace tfstore {
namespace {

constexpr Field kParentFields[] = {
    {0, 1, Form::kAsIs, "YUNYUF"},  {1, 7, Form::kAsIs, "UMACD"},    {8, 34, Form::kTrim, "KBAMEI"},
    {42, 34, Form::kTrim, "EBAMEI"}, {76, 4, Form::kNumber, "SEINEN"}, {80, 2, Form::kAsIs, "KEIROCD"},
    {82, 2, Form::kAsIs, "BKESYCD"},
};
constexpr RecordLayout kParent{"pedigree_parent", 84, -1, false, kParentFields};

constexpr Field kAncestorFields[] = {
    {0, 1, Form::kAsIs, "YUNYUF"}, {1, 7, Form::kAsIs, "UMACD"}, {8, 34, Form::kTrim, "KBAMEI"}};
constexpr RecordLayout kAncestor{"pedigree_ancestor", 42, -1, false, kAncestorFields};

constexpr Field kPedigreeFields[] = {
    {0, 7, Form::kAsIs, "UMACD"}, {7, 30, Form::kInfo, "name"}, {709, 8, Form::kNumber, "MKDATE"}};
// parent: F, M; grandparent: FF, FM, MF, MM; great: FFF, FFM, ..., MMM.
constexpr Block kPedigreeBlocks[] = {{"parent", 37, 84, 2, &kParent},
                                     {"grandparent", 205, 42, 4, &kAncestor},
                                     {"great", 373, 42, 8, &kAncestor}};
constexpr RecordLayout kPedigree{"pedigree", 839, 709, true, kPedigreeFields, kPedigreeBlocks};

ZQB_LAYOUT(kPedigree);
ZQB_LAYOUT(kParent);
ZQB_LAYOUT(kAncestor);

constexpr ActionTexts kPedigreeTexts{"血統情報処理..追加(%s)", "血統情報処理..置換(%s)", "血統情報処理..SKIP(%s)"};

class PedigreeHandler : public RecordHandler {
public:
    bool prepare(SQLHDBC hdbc) override {
        hdbc_ = hdbc;
        marks_.reserve(8192);
        horse_plan_ = horse_.plan(kPedigree);
        parent_plan_ = ped_.plan(kParent);
        ancestor_plan_ = ped_.plan(kAncestor);
        bool ok = prepare_writes(hdbc, horse_, horse_insert_, horse_update_, {"UMACD"}) &&
                  horse_lookup_.prepare(hdbc, "Select MKDATE from ZQPHORSE where UMACD=?;", horse_, {"UMACD"}) &&
                  prepare_writes(hdbc, ped_, ped_insert_, ped_update_, {"UMACD"}) &&
                  ped_lookup_.prepare(hdbc, "Select SEDCD,MKDATE from ZQPED where UMACD=?;", ped_, {"UMACD"}, true) &&
                  prepare_ask(hdbc);
        return ok || fail(ZQB_ERR_SQL);
    }

    bool record(const char* rec, int position, int count) override {
        const int mkdate = mui(rec + kPedigree.mkdate_offset, 8);
        horse_.clear();
        horse_.fill(horse_plan_, rec);
        horse_.set_text(h_fcode_, code(rec, 0, 0));
        horse_.set_text(h_mcode_, code(rec, 0, 1));
        Action action;
        if (!decide_by_mkdate(horse_lookup_, mkdate, &action)) return false;
        if (!write_action(action, horse_insert_, horse_update_)) return false;
        if (action != Action::kSkip) {
            if (!read_marks(rec)) return fail(ZQB_ERR_LOOKUP);
            for (int generation = 1; generation <= 3; ++generation) {
                const Block& b = kPedigreeBlocks[generation - 1];
                for (int i = 0; i < b.count; ++i)
                    if (!ancestor(rec, generation, i, mkdate)) return false;
            }
        }
        char name[32];
        buf2str(name, rec + 7, 30);
        del_tspace(name);
        report_action(kPedigreeTexts, action, name, position, count);
        return true;
    }

private:
    static constexpr int kAncestors = 14;  // 2 parents, 4 grandparents, 8 great-grandparents
    static constexpr std::size_t kCodeBytes = 8;

    // The code of entry i of a block list (0 parents, 1 grandparents, 2
    // great-grandparents).
    static std::string_view code(const char* rec, int generation, int i) {
        const Block& b = kPedigreeBlocks[generation];
        return std::string_view(rec + b.offset + b.stride * i + 1, 7);
    }

    // An ancestor's key as its bound text is: seven bytes, ending at a NUL
    // among them, compared as eight bytes.
    static std::uint64_t key_of(std::string_view code) {
        char bytes[kCodeBytes] = {};
        std::memcpy(bytes, code.data(), strnlen(code.data(), code.size()));
        std::uint64_t key;
        std::memcpy(&key, bytes, sizeof key);
        return key;
    }

    // What a lookup of an ancestor's generation mark and make date answers,
    // kept through the file: only this file writes the table while it
    // runs, and each write leaves the mark and date it wrote, so a kept
    // answer is what the lookup would read. Sires and dams come in most
    // records; each is asked once a file. A stored row whose answer only
    // the driver reads as it reads it (a date that is no plain integer, a
    // mark that is no plain text) or a key held by more than one row is
    // looked up one by one, every time.
    struct Mark {
        bool found = false;
        bool by_lookup = false;
        char sedcd = '\0';  // the stored mark's first byte
        int mkdate = 0;
    };

    bool prepare_ask(SQLHDBC hdbc) {
        std::string sql = "select UMACD,SEDCD,MKDATE from ZQPED where UMACD in (";
        for (int i = 0; i < kAncestors; ++i) sql += i ? ",?" : "?";
        sql += ");";
        if (!ask_.prepare(hdbc, sql)) return false;
        // Through the driver every ancestor is looked up by itself.
        set_based_ = ask_.direct();
        if (!set_based_) return true;
        for (int i = 0; i < kAncestors; ++i)
            if (!ask_.bind_text(i + 1, asked_[i], &asked_ind_[i])) return false;
        return true;
    }

    // The marks of the record's ancestors that the file has not met, in one
    // select. false when the read failed.
    bool read_marks(const char* rec) {
        if (!set_based_) return true;
        int n = 0;
        for (int generation = 0; generation < 3; ++generation) {
            const Block& b = kPedigreeBlocks[generation];
            for (int i = 0; i < b.count; ++i) {
                std::string_view c = code(rec, generation, i);
                const std::uint64_t key = key_of(c);
                if (marks_.count(key)) continue;
                bool listed = false;
                for (int j = 0; j < n && !listed; ++j) listed = std::memcmp(asked_[j], &key, kCodeBytes) == 0;
                if (listed) continue;
                std::memcpy(asked_[n], &key, kCodeBytes);
                asked_[n][kCodeBytes] = '\0';
                ++n;
            }
        }
        if (n == 0) return true;
        // The unused markers repeat the first code, which changes no answer.
        for (int i = 0; i < kAncestors; ++i) {
            if (i >= n) std::memcpy(asked_[i], asked_[0], sizeof asked_[0]);
            asked_ind_[i] = SQL_NTS;
        }
        std::unordered_map<std::uint64_t, Mark> got;
        sqlite3_stmt* st = ask_.sqlite();
        int r;
        while ((r = ask_.step_row()) == 1) {
            const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            const int klen = sqlite3_column_bytes(st, 0);
            if (sqlite3_column_type(st, 0) != SQLITE_TEXT || klen > 7 || std::memchr(k, '\0', static_cast<size_t>(klen)))
                continue;  // no key any record can bind
            char bytes[kCodeBytes] = {};
            std::memcpy(bytes, k, static_cast<size_t>(klen));
            std::uint64_t key;
            std::memcpy(&key, bytes, sizeof key);
            Mark m;
            m.found = true;
            const int st1 = sqlite3_column_type(st, 1), st2 = sqlite3_column_type(st, 2);
            const auto* sedcd = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            const int slen = sqlite3_column_bytes(st, 1);
            const sqlite3_int64 date = sqlite3_column_int64(st, 2);
            const bool plain_mark = st1 == SQLITE_NULL || (st1 == SQLITE_TEXT && slen < 64 &&
                                                          !std::memchr(sedcd, '\0', static_cast<size_t>(slen)));
            const bool plain_date = st2 == SQLITE_NULL || (st2 == SQLITE_INTEGER && date >= INT32_MIN && date <= INT32_MAX);
            // A value the driver would convert is read through it instead.
            m.by_lookup = !(plain_mark && plain_date);
            m.sedcd = st1 == SQLITE_TEXT && slen > 0 ? sedcd[0] : '\0';
            m.mkdate = st2 == SQLITE_INTEGER ? static_cast<int>(date) : 0;
            auto [at, fresh] = got.emplace(key, m);
            if (!fresh) at->second.by_lookup = true;  // a key of several rows
        }
        if (r < 0) return false;
        for (int i = 0; i < n; ++i) {
            std::uint64_t key;
            std::memcpy(&key, asked_[i], sizeof key);
            auto at = got.find(key);
            marks_.emplace(key, at == got.end() ? Mark{} : at->second);
        }
        return true;
    }

    bool ancestor(const char* rec, int generation, int i, int mkdate) {
        const Block& b = kPedigreeBlocks[generation - 1];
        const char* block = rec + b.offset + b.stride * i;
        ped_.clear();
        ped_.fill(generation == 1 ? parent_plan_ : ancestor_plan_, block);
        const char sedcd = static_cast<char>('0' + generation);
        ped_.set_text(p_sedcd_, std::string_view(&sedcd, 1));
        ped_.set_int(p_mkdate_, mkdate);
        if (generation < 3) {
            // Its own parents are the next generation's blocks 2i and 2i+1.
            ped_.set_text(p_fcode_, code(rec, generation, 2 * i));
            ped_.set_text(p_mcode_, code(rec, generation, 2 * i + 1));
        } else {
            ped_.set_null(p_fcode_);
            ped_.set_null(p_mcode_);
        }
        if (generation > 1) {
            for (int slot : {p_ebamei_, p_keirocd_, p_bkesycd_}) ped_.set_null(slot);
            ped_.set_int(p_seinen_, 0);
        }
        Mark* mark = nullptr;
        if (set_based_) {
            auto at = marks_.find(key_of(code(rec, generation - 1, i)));
            if (at != marks_.end() && !at->second.by_lookup) mark = &at->second;
        }
        int d;
        if (mark) {
            const char stored[2] = {mark->sedcd, '\0'};
            d = mark->found ? zqb_decide_generation(stored, mark->mkdate, mkdate, generation) : 2;
        } else {
            const int found = ped_lookup_.run();
            if (found < 0) return fail(ZQB_ERR_LOOKUP);
            d = found ? zqb_decide_generation(ped_lookup_.text, ped_lookup_.number, mkdate, generation) : 2;
        }
        if (d < 0) return fail(ZQB_ERR_LOOKUP);
        if (d == 2 && !ped_insert_.execute()) return fail(ZQB_ERR_INSERT);
        if (d == 1 && !ped_update_.execute()) return fail(ZQB_ERR_UPDATE);
        // The row now holds this generation's mark and the record's date.
        if (mark && d > 0) *mark = Mark{true, false, sedcd, mkdate};
        return true;
    }

    SQLHDBC hdbc_ = SQL_NULL_HDBC;
    Row horse_{"ZQPHORSE", {"UMACD", "FCODE", "MCODE", "MKDATE"}};
    Row ped_{"ZQPED", {"UMACD", "SEDCD", "KBAMEI", "EBAMEI", "YUNYUF", "SEINEN", "KEIROCD", "BKESYCD",
                       "FCODE", "MCODE", "MKDATE"}};
    Row::Plan horse_plan_, parent_plan_, ancestor_plan_;
    Stmt horse_insert_, horse_update_, ped_insert_, ped_update_;
    Lookup horse_lookup_, ped_lookup_;
    Stmt ask_;
    bool set_based_ = false;
    char asked_[kAncestors][kCodeBytes + 1] = {};
    SQLLEN asked_ind_[kAncestors] = {};
    std::unordered_map<std::uint64_t, Mark> marks_;  // by the key's eight bytes
    const int h_fcode_ = horse_.find("FCODE"), h_mcode_ = horse_.find("MCODE");
    const int p_sedcd_ = ped_.find("SEDCD"), p_mkdate_ = ped_.find("MKDATE"), p_fcode_ = ped_.find("FCODE"),
              p_mcode_ = ped_.find("MCODE"), p_ebamei_ = ped_.find("EBAMEI"), p_keirocd_ = ped_.find("KEIROCD"),
              p_bkesycd_ = ped_.find("BKESYCD"), p_seinen_ = ped_.find("SEINEN");
};

int pedigree_kind(SQLHDBC hdbc, const char* path, int) { return import_pedigree(hdbc, path); }

}  // namespace

int import_pedigree(SQLHDBC hdbc, const char* path) {
    PedigreeHandler h;
    return run_record_file(hdbc, path, {kPedigree.length}, h);
}

ZQB_IMPORTER(6, 0, pedigree_kind);

}  // namespace tfstore
