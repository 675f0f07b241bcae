// Jockey and stable masters (data kinds 2 and 3).
#include "zq_master.h"

#include "tfbase.h"

namespace tfstore {
namespace {

// Loads jockey and stable master records into ZQJOCKEY and ZQSTABLE. A field table for each kind
// maps byte ranges of the fixed-length record to columns, and one handler class serves both, given
// the layout, table, key column and report texts. An importer builds that handler and passes it to
// run_record_file with the layout's record length. The handler adds a single value of its own,
// STOTAL, which is computed from two fields instead of being read from one. The data kind decides
// which importer runs.
constexpr Field kJockeyFields[] = {
    {0, 5, Form::kAsIs, "BKISYCD"},
    {5, 32, Form::kTrim, "KISYU"},
    {5, 32, Form::kSqueeze, "SKISYU"},
    {37, 8, Form::kTrim, "BKISYU"},
    {45, 48, Form::kTrim, "KANA"},
    {45, 48, Form::kSqueeze, "SKANA"},
    {93, 8, Form::kNumber, "SENEGAHI"},
    {101, 4, Form::kNumber, "HATUMEN"},
    {105, 1, Form::kAsIs, "TOUZAI"},
    {106, 2, Form::kAsIs, "KISYOZOK"},
    {108, 1, Form::kAsIs, "SHIKAKU"},
    {109, 1, Form::kAsIs, "MINARAI"},
    {110, 5, Form::kAsIs, "BKKYUSCD"},
    {115, 32, Form::kTrimNull, "KYUSYA"},
    {147, 8, Form::kTrimNull, "BKYUSYA"},
    {155, 2, Form::kAsIs, "KYSYOZOK"},
    {157, 1, Form::kAsIs, "RTMKMM"},
    {158, 1, Form::kAsIs, "DELFLG"},
    {159, 8, Form::kNumber, "MKDATE"},
    {207, 20, Form::kAsIs, "RTOTAL"},
    {227, 20, Form::kAsIs, "HRTOTAL"},
    {247, 12, Form::kAsIs, "TOTAL"},
    {259, 12, Form::kAsIs, "HTOTAL"},
    {271, 12, Form::kAsIs, "KORYU"},
    {283, 7, Form::kNumber, "HONSHOU"},
    {290, 6, Form::kNumber, "FUKASHO"},
    {296, 7, Form::kNumber, "HHONSHOU"},
    {303, 6, Form::kNumber, "HFUKASHO"},
    {309, 3, Form::kNumber, "TNIGE"},
    {312, 3, Form::kNumber, "TSENKO"},
    {315, 3, Form::kNumber, "TSASI"},
    {318, 3, Form::kNumber, "TOIKOM"},
    {321, 12, Form::kAsIs, "SRTOTAL"},
    {333, 12, Form::kAsIs, "SLTOTAL"},
    {345, 12, Form::kAsIs, "DRTOTAL"},
    {357, 12, Form::kAsIs, "DLTOTAL"},
    {369, 12, Form::kAsIs, "TTOTAL"},
    {381, 12, Form::kAsIs, "SRYO"},
    {393, 12, Form::kAsIs, "SYAYA"},
    {405, 12, Form::kAsIs, "SOMO"},
    {417, 12, Form::kAsIs, "SHURYO"},
    {429, 12, Form::kAsIs, "DRYO"},
    {441, 12, Form::kAsIs, "DYAYA"},
    {453, 12, Form::kAsIs, "DOMO"},
    {465, 12, Form::kAsIs, "DHURYO"},
    {477, 12, Form::kAsIs, "HRYO"},
    {489, 12, Form::kAsIs, "HYAYA"},
    {501, 12, Form::kAsIs, "HOMO"},
    {513, 12, Form::kAsIs, "HHURYO"},
    {525, 12, Form::kAsIs, "SK10"},
    {537, 12, Form::kAsIs, "SK12"},
    {549, 12, Form::kAsIs, "SK14"},
    {561, 12, Form::kAsIs, "SK16"},
    {573, 12, Form::kAsIs, "SK18"},
    {585, 12, Form::kAsIs, "SK20"},
    {597, 12, Form::kAsIs, "SK22"},
    {609, 12, Form::kAsIs, "SK36"},
    {621, 12, Form::kAsIs, "DK10"},
    {633, 12, Form::kAsIs, "DK12"},
    {645, 12, Form::kAsIs, "DK14"},
    {657, 12, Form::kAsIs, "DK16"},
    {669, 12, Form::kAsIs, "DK18"},
    {681, 12, Form::kAsIs, "DK20"},
    {693, 12, Form::kAsIs, "DK22"},
    {705, 12, Form::kAsIs, "DK36"},
    {717, 12, Form::kAsIs, "BSKYO"},
    {729, 12, Form::kAsIs, "BSHAN"},
    {741, 12, Form::kAsIs, "BSTYU"},
    {753, 12, Form::kAsIs, "BSKOK"},
    {765, 12, Form::kAsIs, "BSTOU"},
    {777, 12, Form::kAsIs, "BSNAK"},
    {789, 12, Form::kAsIs, "BSHUK"},
    {801, 12, Form::kAsIs, "BSNII"},
    {813, 12, Form::kAsIs, "BSSAP"},
    {825, 12, Form::kAsIs, "BSHAK"},
};
// The 159 repeats the offset of the MKDATE field above, so the two must move together, as must the
// stable layout's 110. No field covers bytes 167 to 206, nor those from 837 to the record's end at
// 1729.
constexpr RecordLayout kJockey{"jockey", 1729, 159, true, kJockeyFields};

// Two fields may share the same bytes: 5 to 36 fill both KYUSYA, trimmed, and SKYUSYA, squeezed,
// and 45 to 92 do the same for KANA and SKANA. The early offsets match the jockey table, but from
// 106 on they part: RTOTAL starts at 158 here and at 207 there, so an offset can't be carried from
// one table to the other.
constexpr Field kStableFields[] = {
    {0, 5, Form::kAsIs, "BKYUSCD"},
    {5, 32, Form::kTrim, "KYUSYA"},
    {5, 32, Form::kSqueeze, "SKYUSYA"},
    {37, 8, Form::kTrim, "BKYUSYA"},
    {45, 48, Form::kTrim, "KANA"},
    {45, 48, Form::kSqueeze, "SKANA"},
    {93, 8, Form::kNumber, "SENEGAHI"},
    {101, 4, Form::kNumber, "HATUMEN"},
    {105, 1, Form::kAsIs, "TOUZAI"},
    {106, 2, Form::kAsIs, "KYSYOZOK"},
    {108, 1, Form::kAsIs, "RTMKMM"},
    {109, 1, Form::kAsIs, "DELFLG"},
    {110, 8, Form::kNumber, "MKDATE"},
    {158, 20, Form::kAsIs, "RTOTAL"},
    {178, 20, Form::kAsIs, "HRTOTAL"},
    {198, 12, Form::kAsIs, "TOTAL"},
    {210, 12, Form::kAsIs, "HTOTAL"},
    {222, 12, Form::kAsIs, "KORYU"},
    {234, 7, Form::kNumber, "HONSHOU"},
    {241, 6, Form::kNumber, "FUKASHO"},
    {247, 7, Form::kNumber, "HHONSHOU"},
    {254, 6, Form::kNumber, "HFUKASHO"},
    {260, 12, Form::kAsIs, "SK10"},
    {272, 12, Form::kAsIs, "SK12"},
    {284, 12, Form::kAsIs, "SK14"},
    {296, 12, Form::kAsIs, "SK16"},
    {308, 12, Form::kAsIs, "SK18"},
    {320, 12, Form::kAsIs, "SK20"},
    {332, 12, Form::kAsIs, "SK22"},
    {344, 12, Form::kAsIs, "SK36"},
    {356, 12, Form::kAsIs, "DK10"},
    {368, 12, Form::kAsIs, "DK12"},
    {380, 12, Form::kAsIs, "DK14"},
    {392, 12, Form::kAsIs, "DK16"},
    {404, 12, Form::kAsIs, "DK18"},
    {416, 12, Form::kAsIs, "DK20"},
    {428, 12, Form::kAsIs, "DK22"},
    {440, 12, Form::kAsIs, "DK36"},
    {452, 12, Form::kAsIs, "BSKYO"},
    {464, 12, Form::kAsIs, "BSHAN"},
    {476, 12, Form::kAsIs, "BSTYU"},
    {488, 12, Form::kAsIs, "BSKOK"},
    {500, 12, Form::kAsIs, "BSTOU"},
    {512, 12, Form::kAsIs, "BSNAK"},
    {524, 12, Form::kAsIs, "BSHUK"},
    {536, 12, Form::kAsIs, "BSNII"},
    {548, 12, Form::kAsIs, "BSSAP"},
    {560, 12, Form::kAsIs, "BSHAK"},
};
constexpr RecordLayout kStable{"stable", 1248, 110, true, kStableFields};

ZQB_LAYOUT(kJockey);
ZQB_LAYOUT(kStable);

// The order is added, replaced, skipped, and each text holds exactly one %s for the record's
// label.
constexpr ActionTexts kJockeyTexts{"騎手情報処理..追加(%s)", "騎手情報処理..置換(%s)", "騎手情報処理..SKIP(%s)"};
constexpr ActionTexts kStableTexts{"厩舎情報処理..追加(%s)", "厩舎情報処理..置換(%s)", "厩舎情報処理..SKIP(%s)"};

// STOTAL is the sum of the leading five digits of the two result totals.
class PeopleHandler : public MasterHandler {
public:
    // The 5 and 32 are the offset and width of the name field, KISYU or KYUSYA, which both layouts
    // keep in the same place. A layout given here must have RTOTAL and HRTOTAL, since the lookups
    // are dereferenced at once. The base class is constructed first, so row_ is ready when STOTAL
    // is looked up.
    PeopleHandler(const RecordLayout& layout, std::string_view table, std::string_view key,
                  const ActionTexts& texts)
        : MasterHandler(layout, table, key, texts, 5, 32),
          rtotal_(find_field(layout, "RTOTAL")->offset),
          hrtotal_(find_field(layout, "HRTOTAL")->offset),
          stotal_(row_.find("STOTAL")) {}

protected:
    void complete(const char* rec) override {
        // Neither layout has a STOTAL field, so the column gets its value here. Only the first
        // five of each total's 20 bytes are read: totals starting 00123 and 00045 give 168.
        row_.set_int(stotal_, mui(rec + rtotal_, 5) + mui(rec + hrtotal_, 5));
    }

private:
    // The first two are byte offsets into the record and the third is a slot in row_, so they
    // aren't interchangeable. They are found once per handler, not once per record.
    const int rtotal_, hrtotal_, stotal_;
};

}  // namespace

// Each call builds its own handler, so no row state passes from one file to the next.
int import_jockey(SQLHDBC hdbc, const char* path) {
    PeopleHandler h(kJockey, "ZQJOCKEY", "BKISYCD", kJockeyTexts);
    return run_record_file(hdbc, path, {kJockey.length}, h);
}

int import_stable(SQLHDBC hdbc, const char* path) {
    PeopleHandler h(kStable, "ZQSTABLE", "BKYUSCD", kStableTexts);
    return run_record_file(hdbc, path, {kStable.length}, h);
}

namespace {
// The kind argument goes unused because each of these functions serves one kind, while horse_kind
// needs it to tell 9 from 0.
int jockey_kind(SQLHDBC hdbc, const char* path, int) { return import_jockey(hdbc, path); }
int stable_kind(SQLHDBC hdbc, const char* path, int) { return import_stable(hdbc, path); }
}  // namespace
ZQB_IMPORTER(2, 0, jockey_kind);
ZQB_IMPORTER(3, 0, stable_kind);

}  // namespace tfstore
