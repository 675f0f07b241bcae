// Pedigree records (data kind 6): the horse's link to its parents and one
// row per ancestor over three generations, each marked with the generation
// it was written as. A nearer generation always rewrites a farther one, a
// farther one never rewrites a nearer one, the same generation follows the
// MKDATE rule.
#include <cstring>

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
        horse_plan_ = horse_.plan(kPedigree);
        parent_plan_ = ped_.plan(kParent);
        ancestor_plan_ = ped_.plan(kAncestor);
        bool ok = prepare_writes(hdbc, horse_, horse_insert_, horse_update_, {"UMACD"}) &&
                  horse_lookup_.prepare(hdbc, "Select MKDATE from ZQPHORSE where UMACD=?;", horse_, {"UMACD"}) &&
                  prepare_writes(hdbc, ped_, ped_insert_, ped_update_, {"UMACD"}) &&
                  ped_lookup_.prepare(hdbc, "Select SEDCD,MKDATE from ZQPED where UMACD=?;", ped_, {"UMACD"}, true);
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
    // The code of entry i of a block list (0 parents, 1 grandparents, 2
    // great-grandparents).
    static std::string_view code(const char* rec, int generation, int i) {
        const Block& b = kPedigreeBlocks[generation];
        return std::string_view(rec + b.offset + b.stride * i + 1, 7);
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
        int d = zqb_execute_decide(hdbc_, ped_lookup_.get(), mkdate, generation, ped_lookup_.text,
                                   &ped_lookup_.number);
        if (d < 0) return fail(ZQB_ERR_LOOKUP);
        if (d == 2) return ped_insert_.execute() || fail(ZQB_ERR_INSERT);
        if (d == 1) return ped_update_.execute() || fail(ZQB_ERR_UPDATE);
        return true;
    }

    SQLHDBC hdbc_ = SQL_NULL_HDBC;
    Row horse_{"ZQPHORSE", {"UMACD", "FCODE", "MCODE", "MKDATE"}};
    Row ped_{"ZQPED", {"UMACD", "SEDCD", "KBAMEI", "EBAMEI", "YUNYUF", "SEINEN", "KEIROCD", "BKESYCD",
                       "FCODE", "MCODE", "MKDATE"}};
    Row::Plan horse_plan_, parent_plan_, ancestor_plan_;
    Stmt horse_insert_, horse_update_, ped_insert_, ped_update_;
    Lookup horse_lookup_, ped_lookup_;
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
