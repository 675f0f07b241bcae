// Horse and jockey master fetches by code.
#include "tflogic/master.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tflogic/horse_search.h"
#include "this_year.h"

// T and N are tied to one record type and undefined after its table, so the next table can define
// them anew.
#define T(f) TEXT_COLUMN(_tagZQBUMAREC, f)
#define N(f) NUM_COLUMN(_tagZQBUMAREC, f)
// Column n of the select goes to entry n, so the order here must follow the select list of the
// horse query. Skipped columns need their entries too, otherwise MKDATE at the end would receive
// another column's value.
const ColumnLayout horse_layout[] = {
    T(UMACD), T(KBAMEI), T(OLDBAMEI), T(SEINEN), T(KEIROCD), T(BKESYCD), T(SANTICD), T(UMAKICD), T(SEIBET),
    T(NENREI), T(SEISAN), T(BSEISAN), T(SYUBOCD), T(FNAME), T(MCODE), T(MNAME), T(MFCODE), T(MFNAME), T(MMCODE),
    T(MMNAME), T(TKYO), T(BANUSI), T(BBANUSI), T(BKYUSCD), T(KYUSYA), T(BKYUSYA), T(KYSYOZOK), T(RTMKMM),
    T(KKYUSYA), T(MASYOF), T(MNEGAHI), T(JIYUU), T(IKISAKI), T(OMOKOU), T(DAKOU), T(HOMOKOU), T(HDKOU), N(SYOKIN),
    N(SSYOKIN), N(HSYOKIN), N(HSSYOKIN), N(HUKASYO), N(SYOKIN3), N(SSYOKIN3), N(HSYOKIN3), N(HSSYOKIN3),
    N(HUKASYO3), N(STOTAL[0]), N(STOTAL[1]), N(STOTAL[2]), N(STOTAL[3]), N(TNIGE), N(TSENKO), N(TSASI), N(TOIKOM),
    T(SRTOTAL), T(SLTOTAL), T(DRTOTAL), T(DLTOTAL), T(TTOTAL), T(HTOTAL),
    // MARUTIT to DK36 are read and not kept.
    SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN,
    SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN,
    SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN,
    SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, N(MKDATE),
};
// Derived from the table, so that fetch_horses passes the right count after an entry is added.
const int horse_layout_columns = static_cast<int>(std::size(horse_layout));
#undef T
#undef N

#define T(f) TEXT_COLUMN(_tagJOCKEYREC, f)
#define N(f) NUM_COLUMN(_tagJOCKEYREC, f)
#define R(f) RTEXT_COLUMN(_tagJOCKEYREC, f)
// Shared by get_jockey2code and by the jockey searches in people.cpp; a change in order or field
// affects both. As with the horse table, the entries match the select list by position.
const ColumnLayout jockey_layout[] = {
    T(BKISYCD), T(KISYU), T(BKISYU), T(KANA), N(SENEGAHI), N(HATUMEN), T(DELFLG), T(TOUZAI), T(KISYOZOK),
    T(SHIKAKU), T(MINARAI), T(BKKYUSCD), T(KYUSYA), T(BKYUSYA), T(KYSYOZOK), T(RTMKMM), N(HONSHOU), N(FUKASHO),
    N(HHONSHOU), N(HFUKASHO), R(TOTAL), R(HTOTAL), R(RTOTAL), R(HRTOTAL),
    // TNIGE to STOTAL are read and not kept.
    SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN,
    SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN,
    SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN,
    SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN,
    SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN,
    SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN,
    SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, N(MKDATE),
};
const int jockey_layout_columns = static_cast<int>(std::size(jockey_layout));
#undef T
#undef N
#undef R

// Null means a malformed code or a failed fetch. The all-zero code means no horse and yields an
// empty array without reaching the database.
void* get_uma2code(const char* umacd) {
    if (!is_full_code(umacd, 7)) return nullptr;
    if (mui(umacd, 7) == 0) return alloc_data(sizeof(_tagZQBUMAREC), 0);
    return fetch_horses(("umacd=" + std::string(umacd, 7) + "&").c_str());
}

// Works like get_uma2code, but builds its own fetch, with a row hook that is given the jockey
// record's type.
void* get_jockey2code(const char* bkisycd) {
    if (!is_full_code(bkisycd, 5)) return nullptr;
    int n = mui(bkisycd, 5);
    if (n <= 0 || n > 99999) return alloc_data(sizeof(_tagJOCKEYREC), 0);
    // No trailing "&" here, because this sort term begins with one, unlike the horse sort in
    // fetch_horses.
    std::string cmd = "bkisycd=" + std::string(bkisycd, 5);
    FetchSpec spec{2, sizeof(_tagJOCKEYREC), jockey_layout, jockey_layout_columns, "&kana+bo=a", "騎手検索中", 0,
                   tflogic_detail::clear_old_year<_tagJOCKEYREC>};
    return fetch_records(cmd.c_str(), spec);
}
