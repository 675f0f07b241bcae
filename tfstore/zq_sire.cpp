// Sire master (data kind 1) with the lists of sires' sires and dams.
#include <tuple>

#include "tfbase.h"
#include "zq_master.h"

namespace tfstore {
namespace {

// Imports the sire master from fixed-length records and feeds two lists from the same pass. Each
// entry of the table gives offset, length, form and column, so one record becomes one ZQSIRE row
// keyed by SYUBOCD. run_record_file drives the handler over the file; after a row is written,
// after_write copies the sire's own sire and dam, code and name, into ZQSFLIST and ZQSMLIST. Both
// lists are prepared along with the main statements, and a failure in either is passed back as
// false.
constexpr Field kSireFields[] = {
    {0, 7, Form::kAsIs, "SYUBOCD"},
    {7, 34, Form::kTrim, "TBAMEI"},
    {41, 4, Form::kNumber, "SEINEN"},
    {45, 2, Form::kAsIs, "KEIROCD"},
    {47, 3, Form::kAsIs, "SANTICD"},
    {50, 1, Form::kAsIs, "YUNYUF"},
    {51, 7, Form::kAsIs, "TTUMACD"},
    {58, 34, Form::kTrim, "TTBAMEI"},
    {92, 7, Form::kAsIs, "THUMACD"},
    {99, 34, Form::kTrim, "THBAMEI"},
    {133, 1, Form::kAsIs, "TKYO"},
    {134, 1, Form::kAsIs, "TOMO"},
    {135, 1, Form::kAsIs, "TDAT"},
    {136, 4, Form::kNumber, "TDEATHY"},
    {480, 8, Form::kNumber, "MKDATE"},
    {488, 16, Form::kAsIs, "SNEN2"},
    {504, 16, Form::kAsIs, "SNEN3"},
    {520, 16, Form::kAsIs, "SNEN4"},
    {536, 4, Form::kNumber, "STNIGE"},
    {540, 4, Form::kNumber, "STSENKO"},
    {544, 4, Form::kNumber, "STSASI"},
    {548, 4, Form::kNumber, "STOIKOM"},
    {552, 16, Form::kAsIs, "SSIBA"},
    {568, 16, Form::kAsIs, "SDEAT"},
    {584, 16, Form::kAsIs, "SSYOU"},
    {600, 16, Form::kAsIs, "SSRYO"},
    {616, 16, Form::kAsIs, "SSYAYA"},
    {632, 16, Form::kAsIs, "SSOMO"},
    {648, 16, Form::kAsIs, "SSHURYO"},
    {664, 16, Form::kAsIs, "SDRYO"},
    {680, 16, Form::kAsIs, "SDYAYA"},
    {696, 16, Form::kAsIs, "SDOMO"},
    {712, 16, Form::kAsIs, "SDHURYO"},
    {728, 16, Form::kAsIs, "SHRYO"},
    {744, 16, Form::kAsIs, "SHYAYA"},
    {760, 16, Form::kAsIs, "SHOMO"},
    {776, 16, Form::kAsIs, "SHHURYO"},
    {792, 16, Form::kAsIs, "SSK10"},
    {808, 16, Form::kAsIs, "SSK12"},
    {824, 16, Form::kAsIs, "SSK14"},
    {840, 16, Form::kAsIs, "SSK16"},
    {856, 16, Form::kAsIs, "SSK18"},
    {872, 16, Form::kAsIs, "SSK20"},
    {888, 16, Form::kAsIs, "SSK22"},
    {904, 16, Form::kAsIs, "SSK36"},
    {920, 16, Form::kAsIs, "SDK10"},
    {936, 16, Form::kAsIs, "SDK12"},
    {952, 16, Form::kAsIs, "SDK14"},
    {968, 16, Form::kAsIs, "SDK16"},
    {984, 16, Form::kAsIs, "SDK18"},
    {1000, 16, Form::kAsIs, "SDK20"},
    {1016, 16, Form::kAsIs, "SDK22"},
    {1032, 16, Form::kAsIs, "SDK36"},
};
// The 480 is the offset of MKDATE in the table above; the bytes from 140 to 479 are not mapped to
// a column.
constexpr RecordLayout kSire{"sire", 2010, 480, true, kSireFields};
ZQB_LAYOUT(kSire);

constexpr ActionTexts kSireTexts{"種牡馬情報処理..追加(%s)", "種牡馬情報処理..置換(%s)",
                                 "種牡馬情報処理..SKIP(%s)"};

class SireHandler : public MasterHandler {
public:
    // The last two numbers, 7 and 34, are the offset and length of TBAMEI in kSireFields, so they
    // have to change together with that entry.
    SireHandler() : MasterHandler(kSire, "ZQSIRE", "SYUBOCD", kSireTexts, 7, 34) {}

protected:
    bool prepare_more(SQLHDBC hdbc) override { return sires_.prepare(hdbc) && dams_.prepare(hdbc); }

    // A list keeps the name that came with the first record of a code.
    bool after_write(const char* /*rec*/, bool /*inserted*/) override {
        // One loop serves both lists: TTUMACD and TTBAMEI go to sires_, THUMACD and THBAMEI to
        // dams_.
        for (auto [list, code, name] : {std::tuple{&sires_, ttumacd_, ttbamei_},
                                        std::tuple{&dams_, thumacd_, thbamei_}}) {
            list->row().clear();
            // Columns 0 and 1 are UMACD and BAMEI, in the order the ListAdder was given them.
            list->row().set_text(0, row_.text(code));
            list->row().set_text(1, row_.text(name));
            if (!list->add()) return false;
        }
        return true;
    }

private:
    ListAdder sires_{"ZQSFLIST", {"UMACD", "BAMEI"}};
    ListAdder dams_{"ZQSMLIST", {"UMACD", "BAMEI"}};
    // These slots can be looked up here because row_ belongs to the base class, which is
    // constructed before the members of this one.
    const int ttumacd_ = row_.find("TTUMACD"), ttbamei_ = row_.find("TTBAMEI"),
              thumacd_ = row_.find("THUMACD"), thbamei_ = row_.find("THBAMEI");
};

// Adapts import_sire to the three-argument form registered below; the last argument has no use
// here.
int sire_kind(SQLHDBC hdbc, const char* path, int) { return import_sire(hdbc, path); }

}  // namespace

int import_sire(SQLHDBC hdbc, const char* path) {
    SireHandler h;
    return run_record_file(hdbc, path, {kSire.length}, h);
}

ZQB_IMPORTER(1, 0, sire_kind);

}  // namespace tfstore
