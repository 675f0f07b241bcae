// The race condition block and the race and runner fetches of a block.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "query/bound.h"
#include "condition.h"
#include "scmd_build.h"
#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tflogic/race_scmd.h"
#include "tflogic/race_search.h"
#include "tflogic/scmd.h"
#include "tflogic/scp.h"
#include "tflogic/year.h"
#include "zq_odbc.h"
#include "zq_query.h"

using namespace tflogic_detail;

namespace {

// Turns a race search condition into a command block and runs such blocks to fetch races, runners
// or a runner count. conv_racecmd needs a period first, adds one clause per recognised key, joins
// the pieces with & and passes the text through conv_andor into make_scmd with the bound values.
// The fetches take text, values and flags back out of the block, add a year term and run the
// query. Flag 0x20 marks a condition on ZQSEI2 columns and moves the race fetch to the wider join.
// convert_racecode stands apart and looks up a stored race code from its meeting numbers.
const char* const kRaceKeys[] = {"DF", "C",  "B",  "A",  "H",  "Z",   "J",   "TS",  "MW",  "US",  "RRR", "WF",  "BF",
                                 "QF", "PF", "IF", "UF", "SF", "L",   "TK",  "RNM", "NBF", "TSF", "MLG", "BBH", "TFF",
                                 nullptr};

// The numbers of a value list's items (each the number at its start).
std::vector<int> item_numbers(const std::string& value) {
    // Items without a leading number are dropped, so the result can be shorter than the list, or
    // empty.
    std::vector<int> out;
    for (const std::string& item : value_items(value))
        if (auto v = leading_number(item)) out.push_back(*v);
    return out;
}

// The flags of a list within 0..top; numbers above fold into `fold` when
// it is not negative.
std::set<int> list_flags(const std::string& value, int lo, int top, int fold = -1) {
    // The set sorts the numbers and removes repeats, so each choice gives one term however often
    // it was listed.
    std::set<int> s;
    for (int v : item_numbers(value)) {
        // Folding comes before the range test, otherwise large numbers would be dropped. With top
        // and fold both 10, the items 3, 12 and 3 give {3, 10}; without a fold the 12 would
        // vanish.
        if (fold >= 0 && v > fold) v = fold;
        if (v >= lo && v <= top) s.insert(v);
    }
    return s;
}

// The form must begin with a comma, since the first character of the joined text is cut off. {1,
// 5} with the form ,'%d' builds ,'1','5' and returns '1','5'. An empty set gives an empty text,
// which callers use to leave the term out.
std::string in_list(const std::set<int>& s, const char* form) {
    std::string t;
    char b[32];
    for (int v : s) {
        std::snprintf(b, sizeof b, form, v);
        t += b;
    }
    return t.empty() ? t : t.substr(1);
}

// Builds the mandatory part of the WHERE text. The first of TF (dates), KF (meetings) and N (race
// name) that is present decides the form; with none of them, or with an incomplete or unreadable
// one, failed is set and the whole condition is refused.
std::string period_text(const std::vector<ConditionEntry>& entries, bool* failed) {
    auto get = [&](const char* k) { return condition_value(entries, k); };
    char b[1024];
    std::string race;
    if (const std::string* r = get("R")) {
        auto n = item_numbers(first_item(*r));
        // A missing or unreadable R becomes 0, which matches no case below and leaves race empty.
        // 1 to 12 pick one race number, while 13 and 14 stand for the spans 09 to 11 and 10 to 12.
        int v = n.empty() ? 0 : n[0];
        if (v >= 1 && v <= 12) std::snprintf(b, sizeof b, "((ZQSEI1.RACE)='%02d')", v), race = b;
        else if (v == 13) race = "((ZQSEI1.RACE)>='09'AND(ZQSEI1.RACE)<='11')";
        else if (v == 14) race = "((ZQSEI1.RACE)>='10'AND(ZQSEI1.RACE)<='12')";
    }
    if (const std::string* tf = get("TF")) {
        const std::string* tt = get("TT");
        // Only the first eight characters count, read as one yyyymmdd number. A missing TT leaves
        // both ends empty and so fails in the same test as a bad number.
        auto a = tt ? int32_value(tf->substr(0, 8)) : std::nullopt;
        auto z = tt ? int32_value(tt->substr(0, 8)) : std::nullopt;
        if (!a || !z) {
            *failed = true;
            return "";
        }
        std::snprintf(b, sizeof b, "((ZQSEI1.NEGAHI)>=%d AND (ZQSEI1.NEGAHI)<=%d)", *a, *z);
        std::string t = b;
        const std::string* mo = get("MO");
        // With MO set to 1 the dates also limit the months, so a span over several years keeps
        // only the same season of each year.
        if (mo && std::atoi(mo->c_str()) == 1) {
            // The month is cut out of the date by division: 20041105 / 100 is 200411, and its
            // remainder by 100 is 11.
            int m1 = *a / 100 % 100, m2 = *z / 100 % 100;
            std::string months;
            if (m1 >= 1 && m1 <= 12 && m2 >= 1 && m2 <= 12) {
                // The step m % 12 + 1 wraps December to January, so 11 to 2 lists 11,12,1,2. The
                // end month is added before the break, so equal months give a single entry; the
                // guard caps the walk at twelve.
                for (int m = m1, guard = 0; guard < 12; ++guard, m = m % 12 + 1) {
                    months += (months.empty() ? "" : ",") + std::to_string(m);
                    if (m == m2) break;
                }
                t += "&( ZQSEI1.GA IN (" + months + ") )";
            }
        }
        if (const std::string* p = get("P")) {
            std::vector<std::string> parts;
            // Codes above 10 fold into 10, which then covers every BASYOCD from '10' upward in one
            // term.
            for (int v : list_flags(*p, 0, 10, 10)) {
                if (v == 10) parts.push_back("((ZQSEI1.BASYOCD)>='10')");
                else std::snprintf(b, sizeof b, "((ZQSEI1.BASYOCD)='%02d')", v), parts.push_back(b);
            }
            if (!parts.empty()) t += "&" + or_group(parts);
        }
        if (!race.empty()) t += "&" + race;
        return t;
    }
    if (const std::string* kf = get("KF")) {
        const std::string* kt = get("KT");
        // Both meeting keys need ten characters: place (2), year (4), KAI (2) and KAISAI (2). The
        // length test comes first because the substr calls below rely on those positions.
        if (!kt || kf->size() < 10 || kt->size() < 10) {
            *failed = true;
            return "";
        }
        auto place = int32_value(kf->substr(0, 2)), year = int32_value(kf->substr(2, 4));
        auto kai = int32_value(kf->substr(6, 2)), day = int32_value(kf->substr(8, 2));
        auto tyear = int32_value(kt->substr(2, 4)), tkai = int32_value(kt->substr(6, 2)),
             tday = int32_value(kt->substr(8, 2));
        if (!place || !year || !kai || !day || !tyear || !tkai || !tday) {
            *failed = true;
            return "";
        }
        // KF 0520050108 gives place 5, year 2005, KAI 1 and KAISAI 8. The race codes then run from
        // '052005010100' to '052005133199', and year, KAI and KAISAI joined together must be at
        // least 20050108. The text leaves one parenthesis open so that the race number term can
        // still go inside it; the return closes it.
        std::snprintf(b, sizeof b,
                      "((((ZQSEI1.RACECD)>='%02d%d00' AND (ZQSEI1.RACECD)<='%02d%d99') AND "
                      "((Mid(ZQSEI1.RACECD,3,4)+(ZQSEI1.KAI)+(ZQSEI1.KAISAI)>=%d%02d%02d) AND "
                      "(Mid(ZQSEI1.RACECD,3,4)+(ZQSEI1.KAI)+(ZQSEI1.KAISAI)<=%d%02d%02d) ))",
                      *place, *year * 10000 + 101, *place, *year * 10000 + 1331, *year, *kai, *day, *tyear, *tkai,
                      *tday);
        std::string t = b;
        if (!race.empty()) t += "&" + race;
        return t + ")";
    }
    if (const std::string* n = get("N")) {
        const std::string* g = get("G");
        if (!g) {
            *failed = true;
            return "";
        }
        // The first character of G selects the kind of name list, with a blank standing in for an
        // empty G. The returned list belongs to this function and is released once the codes are
        // copied out.
        auto* codes = static_cast<_tagRACECODEREC*>(get_racename_list(n->c_str(), g->empty() ? ' ' : (*g)[0]));
        if (!codes) {
            *failed = true;
            return "";
        }
        // The codes stand in the text as literals: only twelve digits do.
        std::string list;
        // The list carries its own record count, which get_rec_size reads back. Each code is
        // copied with an explicit length of 12, so no terminator is needed in the record.
        for (int i = 0; i < get_rec_size(codes); ++i)
            if (is_race_code(codes[i].RACECD)) list += ",'" + std::string(codes[i].RACECD, 12) + "'";
        release_data(codes);
        // A name without races finds nothing.
        return "((ZQSEI1.RACECD) IN (" + (list.empty() ? std::string("''") : list.substr(1)) + "))";
    }
    *failed = true;
    return "";
}

// Describes a range key whose value sits inside numbered text columns: the two key names, the
// column stem, how many numbered columns there are, and the position and width of the amount
// within each.
struct Payout {
    const char* from;
    const char* to;
    const char* column;
    int slots, start, width;
};
const Payout kPayoutTexts[] = {
    {"WF", "WT", "THAI", 3, 3, 6},     {"BF", "BT", "WHAI", 3, 3, 6},       {"QF", "QT", "UHAI", 3, 5, 7},
    {"PF", "PT", "HHAI", 5, 3, 6},     {"IF", "IT", "WDUHAI", 7, 5, 7},     {"UF", "UT", "UTANHAI", 6, 5, 7},
    {"SF", "ST", "TRENHAI", 3, 7, 7},  {"TFF", "TFT", "TTR", 6, 7, 9},
};

// Both ends of a range key as numbers, the smaller first; false without a
// partner (no term) or a refused number (*bad).
bool range_of(const std::vector<ConditionEntry>& entries, const std::string& from, const char* to,
              const std::string& value, long long* lo, long long* hi, bool* bad) {
    // A lower end without its partner returns false with bad untouched, and the caller then skips
    // the term instead of refusing the condition.
    const std::string* t = condition_value(entries, to);
    if (!t) return false;
    auto a = int32_value(first_item(value)), z = int32_value(first_item(*t));
    if (!a || !z) {
        *bad = too_big(first_item(value)) || too_big(first_item(*t));
        return false;
    }
    (void)from;
    *lo = std::min(*a, *z);
    *hi = std::max(*a, *z);
    return true;
}

// Writes the clause for one key into c. True with an empty c means that the key adds no
// restriction; false refuses the whole condition. A clause with placeholders must append its
// values in the order in which they appear in the text.
bool race_clause(const std::string& key, const std::string& value, const std::vector<ConditionEntry>& entries,
                 bool* tk, std::string& c, std::vector<std::string>& values) {
    char b[512];
    std::vector<std::string> parts;
    long long lo = 0, hi = 0;
    bool bad = false;
    for (const Payout& p : kPayoutTexts) {
        if (key != p.from) continue;
        if (!range_of(entries, key, p.to, value, &lo, &hi, &bad)) return !bad;
        for (int i = 1; i <= p.slots; ++i) {
            // The amounts are compared as text, which orders them correctly only at equal length,
            // so both bounds are zero padded to the width of the cut. WF 500 with WT 1000 asks
            // whether Mid(THAI1, 3, 6) lies between '000500' and '001000', and likewise for THAI2
            // and THAI3. The width is passed twice, once for Mid and once for the padding.
            std::snprintf(b, sizeof b, "(Mid((ZQSEI1.%s%d), %d, %d)>='%0*lld' AND Mid((ZQSEI1.%s%d), %d, %d)<='%0*lld')",
                          p.column, i, p.start, p.width, p.width, lo, p.column, i, p.start, p.width, p.width, hi);
            parts.push_back(b);
        }
        c = or_group(parts);
        return true;
    }
    if (key == "DF" || key == "NBF" || key == "TSF") {
        // The upper key does not always follow the same pattern: DF pairs with DT and NBF with
        // NBT, but TSF pairs with TST.
        const char* to = key == "DF" ? "DT" : key == "NBF" ? "NBT" : "TST";
        if (!range_of(entries, key, to, value, &lo, &hi, &bad)) return !bad;
        if (key == "DF") std::snprintf(b, sizeof b, "(((ZQSEI1.KYORI)>=%lld) AND ((ZQSEI1.KYORI)<=%lld))", lo, hi);
        else if (key == "NBF")
            std::snprintf(b, sizeof b, "(((ZQSEI1.RACE)>='%02lld') AND ((ZQSEI1.RACE)<='%02lld'))", lo, hi);
        else std::snprintf(b, sizeof b, "(((ZQSEI1.TOSU)>=%lld) AND ((ZQSEI1.TOSU)<=%lld))", lo, hi);
        c = b;
        return true;
    }
    if (key == "C") {
        for (int v : list_flags(value, 0, 9, 9)) {
            // The open-ended form for 9 holds no conversion, so snprintf ignores the extra
            // argument there.
            std::snprintf(b, sizeof b, v == 9 ? "((ZQSEI1.COURSE)>='9')" : "((ZQSEI1.COURSE)='%1d')", v);
            parts.push_back(b);
        }
    } else if (key == "B") {
        for (int v : list_flags(value, 0, 2)) {
            // HIRSYO is tested first: 2 takes it whatever SHIBADA holds, while 0 and 1 split the
            // remaining races by SHIBADA.
            parts.push_back(v == 2 ? "((ZQSEI1.HIRSYO)='1')"
                                   : v == 1 ? "(((ZQSEI1.HIRSYO)='0') AND ((ZQSEI1.SHIBADA)='1'))"
                                            : "(((ZQSEI1.HIRSYO)='0') AND ((ZQSEI1.SHIBADA)='0'))");
        }
    } else if (key == "A") {
        std::set<int> jyons, nseigen;
        // Each choice feeds two code sets, because the class of a race is read from JYONS where
        // that is filled and from NSEIGEN where it is blank. Choices 1 and 2 together give JYONS
        // 0, 1 and NSEIGEN 1, 2, 5, 6.
        for (int v : list_flags(value, 1, 4)) {
            static const std::vector<int> j[] = {{0}, {1}, {3, 5, 7}, {4, 6, 8}};
            static const std::vector<int> n[] = {{1, 5}, {2, 6}, {3, 7}, {4}};
            jyons.insert(j[v - 1].begin(), j[v - 1].end());
            nseigen.insert(n[v - 1].begin(), n[v - 1].end());
        }
        // Without a usable choice both sets are empty, and an IN list with nothing in it would not
        // be valid SQL.
        if (jyons.empty()) return true;
        c = "(((ZQSEI1.JYONS)<>' ' AND ((ZQSEI1.JYONS) IN (" + in_list(jyons, ",'%d'") +
            "))) OR ((ZQSEI1.JYONS)=' ' AND ((ZQSEI1.NSEIGEN) IN (" + in_list(nseigen, ",'%d'") + "))))";
        return true;
    } else if (key == "H" || key == "Z" || key == "J" || key == "MW" || key == "US" || key == "BBH") {
        const char* col = key == "H" ? "PACE" : key == "Z" ? "TENKI" : key == "J" ? "BABA" : key == "MW" ? "USA"
                        : key == "US" ? "UTISOTO" : "BEBAHNCD";
        // The highest accepted flag differs by column; numbers above it are dropped, not folded.
        int top = key == "H" || key == "MW" ? 2 : key == "J" ? 3 : key == "US" ? 1 : 9;
        // BBH compares against two-digit codes, so 3 becomes '03' there and '3' for the other
        // keys.
        std::string list = in_list(list_flags(value, 0, top), key == "BBH" ? ",'%02d'" : ",'%d'");
        if (!list.empty()) c = std::string("((ZQSEI1.") + col + ") IN (" + list + "))";
        return true;
    } else if (key == "TS") {
        auto n = item_numbers(first_item(value));
        if (!n.empty()) std::snprintf(b, sizeof b, "((ZQSEI1.TOSU)=%d)", n[0]), c = b;
        return true;
    } else if (key == "L") {
        static const char* const texts[] = {
            "(((ZQSEI1.JYOKEN1)='00001')OR((ZQSEI1.JYOKEN1)='00002'))",
            "((ZQSEI1.JYOKEN1)='00003')",
            "(((ZQSEI1.JYOKEN1)>='04000')AND((ZQSEI1.JYOKEN1)<='07000'))",
            "(((ZQSEI1.JYOKEN1)>='08000')AND((ZQSEI1.JYOKEN1)<='14000'))",
            "(((ZQSEI1.JYOKEN1)>='15000')AND((ZQSEI1.JYOKEN1)<='19000'))",
            "(((ZQSEI1.JYOKEN1)='00004')AND((ZQSEI1.GRADE)=' '))",
            "(((ZQSEI1.GRADE)='2')OR((ZQSEI1.GRADE)='5'))",
            "(((ZQSEI1.GRADE)='1')OR((ZQSEI1.GRADE)='4'))",
            "(((ZQSEI1.GRADE)='0')OR((ZQSEI1.GRADE)='3'))",
        };
        // The range 1 to 9 matches the nine texts, so v - 1 stays inside the table. A new text
        // needs the upper limit raised with it.
        for (int v : list_flags(value, 1, 9)) parts.push_back(texts[v - 1]);
    } else if (key == "TK") {
        static const char* const texts[] = {
            "(((ZQSEI2.TUKA1)>=40)OR((ZQSEI2.TUKA2)>=40)OR((ZQSEI2.TUKA3)>=40)OR((ZQSEI2.TUKA4)>=40))",
            "(((ZQSEI2.GATE)>0)AND((ZQSEI2.UMABAN)<(ZQSEI2.GATE)))",
            "((ZQSEI2.CYAKFUK)='32')", "((ZQSEI2.CYAKFUK)='36')", "((ZQSEI2.CYAKFUK)='33')",
            "((ZQSEI2.CYAKFUK)='31')", "((ZQSEI2.CYAKFUK)='34')", "((ZQSEI2.CYAKFUK)='35')",
        };
        for (int v : list_flags(value, 1, 8)) parts.push_back(texts[v - 1]);
        // These terms name ZQSEI2 columns. The mark becomes flag 0x20 in the block, which makes
        // the race fetch use the full join.
        if (!parts.empty()) *tk = true;
    } else if (key == "RNM") {
        // The name is a bound pattern, its % and _ literal, used whole.
        bool exact = !value.empty() && value.back() == '/';
        c = "((ZQSEI1.TOKU15)" +
            like_text(exact ? value.substr(0, value.size() - 1) : value, false, !exact, false, values) + ")";
        return true;
    } else if (key == "MLG") {
        if (std::atoi(value.c_str()) != 0) c = "((ZQSEI1.JYOHUK1) IN ('03', '10', '35'))";
        return true;
    }
    c = or_group(parts);
    return true;
}

// The race record's layout entry of a runner field by its offset.
ColumnLayout runner_field(int offset, int width) {
    // Entries of zero width are passed over even when their offset matches. A field without an
    // entry falls back to blank padding at the offset and width given.
    for (int i = 0; i < runner_layout_columns; ++i)
        if (runner_layout[i].offset == offset && runner_layout[i].width > 0) return runner_layout[i];
    return ColumnLayout{offset, width, ' ', 0};
}

// Ties a selected column to its place in the runner record. The order of the table is the order of
// the SELECT list, and the fetch reads by position, so both follow from this one table.
struct RunnerColumn {
    const char* column;
    int offset, width;
};
// The column name and the record member come from the same token, so they cannot drift apart. The
// TUKA columns are written out by hand because their members are array elements.
#define RC(t, f) RunnerColumn{t "." #f, static_cast<int>(offsetof(_tagRACERHREC, f)), static_cast<int>(sizeof(_tagRACERHREC::f))}
const RunnerColumn kRunnerColumns[] = {
    RC("ZQSEI2", RACECD),  RC("ZQSEI2", UMACD),   RC("ZQSEI2", NE),      RC("ZQSEI2", KAI),     RC("ZQSEI2", KAISAI),
    RC("ZQSEI2", YOUBI),   RC("ZQSEI2", CYUTI),   RC("ZQSEI2", IPNTOK),  RC("ZQSEI2", HIRSYO),  RC("ZQSEI2", NSEIGEN),
    RC("ZQSEI2", JYONS),   RC("ZQSEI2", JYOKEN1), RC("ZQSEI2", BABA),    RC("ZQSEI2", JUKAIS),  RC("ZQSEI2", TOKU15),
    RC("ZQSEI2", GRADE),   RC("ZQSEI2", SHIBADA), RC("ZQSEI2", USA),     RC("ZQSEI2", UTISOTO), RC("ZQSEI2", COURSE),
    RC("ZQSEI2", KYORI),   RC("ZQSEI2", TOSU),    RC("ZQSEI2", TRITOS),  RC("ZQSEI2", PACE),    RC("ZQSEI2", WAKBAN),
    RC("ZQSEI2", UMABAN),  RC("ZQSEI2", GATE),    RC("ZQSEI2", KBAMEI),  RC("ZQSEI2", UMAKICD), RC("ZQSEI2", SEIBET),
    RC("ZQSEI2", NENREI),  RC("ZQSEI2", BLINK),   RC("ZQSEI2", KINRYO),  RC("ZQSEI2", BATAI),   RC("ZQSEI2", ZOUGEN),
    RC("ZQSEI2", BKISYCD), RC("ZQSEI2", BKISYU),  RC("ZQSEI2", BKYUSCD), RC("ZQSEI2", BKYUSYA), RC("ZQSEI2", KYSYOZOK),
    RC("ZQSEI2", RTMKMM),  RC("ZQSEI2", BYOSO),   RC("ZQSEI2", YOSO),    RC("ZQSEI2", TKYAJIR), RC("ZQSEI2", NINKI),
    RC("ZQSEI2", ODDS),    RC("ZQSEI2", CYAKJUN), RC("ZQSEI2", CYAKFUK), RC("ZQSEI2", NYUCYAK), RC("ZQSEI2", TKESIF),
    RC("ZQSEI2", SPSISU),  RC("ZQSEI2", RECNIN),  RC("ZQSEI2", KTIME),   RC("ZQSEI2", CYAKUS1), RC("ZQSEI2", CYAKUS2),
    RC("ZQSEI2", TIMESA),  RC("ZQSEI2", UZENH3),  RC("ZQSEI2", UKOUH3),
    RunnerColumn{"ZQSEI2.TUKA1", static_cast<int>(offsetof(_tagRACERHREC, TUKA[0])), 2},
    RunnerColumn{"ZQSEI2.TUKA2", static_cast<int>(offsetof(_tagRACERHREC, TUKA[1])), 2},
    RunnerColumn{"ZQSEI2.TUKA3", static_cast<int>(offsetof(_tagRACERHREC, TUKA[2])), 2},
    RunnerColumn{"ZQSEI2.TUKA4", static_cast<int>(offsetof(_tagRACERHREC, TUKA[3])), 2},
    RC("ZQSEI2", ITID4),   RC("ZQHORSE", SYUBOCD), RC("ZQHORSE", FNAME), RC("ZQHORSE", MFCODE), RC("ZQHORSE", MFNAME),
};
#undef RC
// The read loop in get_race2cmd_sp2 uses the literal 67, so a changed table has to stop the build
// until both agree.
static_assert(std::size(kRunnerColumns) == 67);

// The fetches' order, given to the database so that no plan decides it:
// races by date, then racecourse and race number descending; runners by
// date and race, horse number descending, then horse for rows that share
// a number.
constexpr const char* kRaceOrder =
    " ORDER BY Mid(ZQSEI1.RACECD,3,8), Mid(ZQSEI1.RACECD,1,2) DESC, Mid(ZQSEI1.RACECD,11,2) DESC";
constexpr const char* kRunnerOrder =
    " ORDER BY Mid(ZQSEI2.RACECD,3,8), ZQSEI2.RACECD, ZQSEI2.UMABAN DESC, ZQSEI2.UMACD";

// Joins the block's own text with the year term for the given mask. AND is added only when both
// are present, and the result may be empty, in which case callers leave out WHERE.
std::string where_of(const void* block, int mask) {
    std::string w = scmd_text(block);
    char year[128];
    make_year_term(year, mask, scmd_flags(block));
    if (!w.empty() && year[0]) w += " AND";
    return w + year;
}

}  // namespace

// Returns a new block, or null for an empty condition, a missing or unusable period, a refused
// number or a failed conversion.
void* conv_racecmd(const char* condition) {
    std::vector<ConditionEntry> entries = parse_condition(condition);
    if (entries.empty()) return nullptr;
    bool failed = false, tk = false;
    std::string period = period_text(entries, &failed);
    if (failed) return nullptr;
    std::string text = "(" + period + "&";
    std::vector<std::string> values;
    for (const ConditionEntry& e : entries) {
        int index = find_keyword(e.key.c_str(), kRaceKeys);
        // Keys outside the table are passed over here: the period keys were already read above,
        // and upper ends such as DT or WT are fetched by name from range_of.
        if (index < 0) continue;
        std::string c;
        size_t before = values.size();
        if (!race_clause(e.key, e.value, entries, &tk, c, values)) return nullptr;
        // A key without a clause must leave no values behind, or the later values would shift
        // against their placeholders.
        if (!c.empty()) text += c + "&";
        else values.resize(before);
    }
    // The text always ends in & at this point, from the period or from the last clause, so exactly
    // one character is removed.
    text.pop_back();
    text += ")";
    void* sql = conv_andor(text.c_str());
    if (!sql) return nullptr;
    void* block = make_scmd(scmd_race | (tk ? 0x20 : 0), static_cast<const char*>(sql), values);
    release_data(sql);
    return block;
}

// Fetches the races of a block with their winners. The result is an array the caller has to
// release; no matches give an array of zero records, and null means failure.
void* get_race2cmd_sp1(const void* block) {
    int32_t flags = scmd_flags(block);
    std::string text = scmd_text(block);
    bool joined = (flags & ~scmd_race) != 0;
    // A joined block without text would carry no condition of its own, so it is answered with an
    // empty result before any query runs.
    if (joined && text.empty()) return alloc_data(sizeof(_tagRACERMREC), 0);
    std::string from = joined ? get_alljoin_left_from() : " ZQSEI1 INNER JOIN ZQSEI2 ON ZQSEI1.RACECD=ZQSEI2.RACECD";
    std::string w = where_of(block, scmd_race);
    const std::vector<std::string> values = scmd_values(block);
    std::string tail = " FROM" + from + (w.empty() ? "" : " WHERE " + w);
    cb_SCP_wnd("成績検索中", 0, 0);
    bool none = false;
    // The first pass only counts distinct race codes to size the array. The none flag separates a
    // query without rows from one that failed.
    auto st = static_cast<SQLHSTMT>(run_bound(("SELECT DISTINCT ZQSEI1.RACECD" + tail).c_str(), values, &none));
    if (!st) return none ? alloc_data(sizeof(_tagRACERMREC), 0) : nullptr;
    int n = 0;
    for (;;) {
        char v[100] = "";
        int r = ZQB_sqlgetdata2(st, 1, 1, v, sizeof v);
        if (r < 0) {
            // A failed read is no empty result.
            ZQB_freehstmt(st);
            return nullptr;
        }
        if (v[0]) ++n;
        // The value 1 marks the last row, which still carries data, so the row is counted before
        // the loop ends.
        if (r == 1) break;
    }
    ZQB_freehstmt(st);
    cb_SCP_wnd("成績検索中", n, 0);
    auto* races = static_cast<_tagRACERMREC*>(alloc_data(sizeof(_tagRACERMREC), n));
    if (!races) return nullptr;
    if (n == 0) return races;
    st = static_cast<SQLHSTMT>(
        run_bound(("SELECT DISTINCT " + qualified_columns(4, "ZQSEI1", 1) + tail + kRaceOrder).c_str(), values, &none));
    if (!st) {
        release_data(races);
        return nullptr;
    }
    int c = ZQB_rowcount(st), kept = 0;
    // The bound on kept protects the array if the table has gained rows since the count.
    for (int row = 0; kept < n; ++row) {
        cb_SCP_wnd("データ取得中", row + 1, n);
        int r = read_columns(st, c, reinterpret_cast<char*>(&races[kept]), race_layout, race_layout_columns);
        if (r < 0) {
            ZQB_freehstmt(st);
            release_data(races);
            return nullptr;
        }
        // A record with a blank code is not kept: kept stays put and the next row overwrites the
        // same slot.
        if (std::memcmp(races[kept].RACECD, "            ", 12) != 0) ++kept;
        if (r == 1) break;
    }
    ZQB_freehstmt(st);
    // Fewer rows than counted shrink the array, so that its record count matches the races really
    // read. On failure the old array is still owned here and must be released.
    if (kept < n) {
        void* cut = realloc_data(races, sizeof(_tagRACERMREC), kept);
        if (!cut) {
            release_data(races);
            return nullptr;
        }
        races = static_cast<_tagRACERMREC*>(cut);
        n = kept;
    }
    cb_SCP_wnd("戦歴検索中", 0, 0);
    // The entries follow the column order of the winner query below, and their number is the 11
    // passed to read_rows.
    static const ColumnLayout winner[] = {
        TEXT_COLUMN(_tagRACERMREC, W_UMACD),  TEXT_COLUMN(_tagRACERMREC, W_KBAMEI), TEXT_COLUMN(_tagRACERMREC, W_KINRYO),
        NUM_COLUMN(_tagRACERMREC, W_NINKI),   TEXT_COLUMN(_tagRACERMREC, W_KTIME),  TEXT_COLUMN(_tagRACERMREC, W_UZENH3),
        TEXT_COLUMN(_tagRACERMREC, W_UKOUH3), NUM_COLUMN(_tagRACERMREC, W_TUKA[0]), NUM_COLUMN(_tagRACERMREC, W_TUKA[1]),
        NUM_COLUMN(_tagRACERMREC, W_TUKA[2]), NUM_COLUMN(_tagRACERMREC, W_TUKA[3]),
    };
    for (int i = 0; i < n; ++i) {
        cb_SCP_wnd("データ取得中", i + 1, n);
        bool none = false;
        auto ws = static_cast<SQLHSTMT>(run_bound(
            "select ZQSEI2.UMACD,ZQSEI2.KBAMEI,ZQSEI2.KINRYO,ZQSEI2.NINKI,ZQSEI2.KTIME,ZQSEI2.UZENH3,ZQSEI2.UKOUH3,"
            "ZQSEI2.TUKA1,ZQSEI2.TUKA2,ZQSEI2.TUKA3,ZQSEI2.TUKA4 from ZQSEI2 where RACECD=? AND CYAKJUN='01' AND "
            "TIMESA<>'998'",
            {std::string(races[i].RACECD, 12)}, &none));
        if (!ws) {
            // A race without a winner row keeps a blank winner block.
            if (none) continue;
            release_data(races);
            return nullptr;
        }
        // One row at most is read, straight into the winner fields of the race record, so several
        // rows with CYAKJUN '01' still fill one winner.
        int r = read_rows(ws, reinterpret_cast<char*>(&races[i]), 1, sizeof(_tagRACERMREC), winner, 11);
        ZQB_freehstmt(ws);
        if (r < 0) {
            release_data(races);
            return nullptr;
        }
    }
    return races;
}

// With mode 0 the return value is the runner count itself, cast to a pointer, and must never be
// released or dereferenced. Otherwise it is an array of runners owned by the caller, or null on
// failure.
void* get_race2cmd_sp2(const void* block, int mode) {
    std::string text = scmd_text(block);
    // A block without text counts as zero runners: the null returned for mode 0 reads back as 0.
    if (text.empty()) return mode ? alloc_data(sizeof(_tagRACERHREC), 0) : nullptr;
    std::string w = where_of(block, 0x20);
    const std::vector<std::string> values = scmd_values(block);
    std::string tail = std::string(" FROM") + get_alljoin_left_from() + (w.empty() ? "" : " WHERE " + w);
    std::string columns;
    for (const RunnerColumn& c : kRunnerColumns) columns += (columns.empty() ? "" : ",") + std::string(c.column);
    // Each runner once, whatever rows of the joined tables repeat it.
    cb_SCP_wnd("戦歴検索中", 0, 0);
    // The count wraps the same DISTINCT column list and the same tail as the fetch; if the two
    // differed, the array size would not fit the rows.
    int n = count_bound(("SELECT count(*) FROM (SELECT DISTINCT " + columns + tail + ")").c_str(), values);
    if (!mode) return reinterpret_cast<void*>(static_cast<intptr_t>(n));
    if (n < 0) return nullptr;
    if (n == 0) return alloc_data(sizeof(_tagRACERHREC), 0);
    cb_SCP_wnd("戦歴検索中", n, 0);
    auto* runners = static_cast<_tagRACERHREC*>(alloc_data(sizeof(_tagRACERHREC), n));
    if (!runners) return nullptr;
    // On its first row; no row (the runners gone since the count) fails, as ever.
    bool none = false;
    auto st =
        static_cast<SQLHSTMT>(run_bound(("SELECT DISTINCT " + columns + tail + kRunnerOrder).c_str(), values, &none));
    if (!st) {
        release_data(runners);
        return nullptr;
    }
    char value[100];
    for (int i = 0; i < n; ++i) {
        cb_SCP_wnd("データ取得中", i + 1, n);
        int r = 0;
        for (int j = 0; j < 67; ++j) {
            // The layout supplies padding and alignment, while the table's own width limits what
            // is written into the field.
            ColumnLayout l = runner_field(kRunnerColumns[j].offset, kRunnerColumns[j].width);
            std::memset(value, 0, sizeof value);
            r = ZQB_sqlgetdata3(st, l.pad != ' ', 67, j + 1, value, sizeof value);
            if (r < 0) {
                ZQB_freehstmt(st);
                release_data(runners);
                return nullptr;
            }
            str2buf_ex(reinterpret_cast<char*>(&runners[i]) + l.offset, value, static_cast<char>(l.pad), l.right,
                       kRunnerColumns[j].width);
        }
        // Tested after the last column, so the final row is stored in full before the loop ends.
        if (r == 1) break;
    }
    ZQB_freehstmt(st);
    return runners;
}

// Undoes the pointer cast of mode 0. A negative number is a failed count, not an empty result.
int get_race2cmd_count(const void* block) {
    return static_cast<int>(reinterpret_cast<intptr_t>(get_race2cmd_sp2(block, 0)));
}

// Finds the stored race code for a 12-digit code made of place and year (6), KAI, KAISAI and RACE
// (2 each). 052005010811 looks for '052005', '01', '08' and '11'. Returns 1 when found, and 0 for
// bad input, no match or a failed read alike.
int convert_racecode(char* out, const char* code) {
    if (!out) return 0;
    std::memset(out, 0, 12);
    if (!is_full_code(code, 12)) return 0;
    std::string c(code, 12);
    bool none = false;
    auto st = static_cast<SQLHSTMT>(run_bound(
        "select RACECD from ZQSEI1 where Mid(RACECD, 1, 6) = ? AND KAI = ? AND KAISAI = ? AND RACE = ?",
        {c.substr(0, 6), c.substr(6, 2), c.substr(8, 2), c.substr(10, 2)}, &none));
    if (!st) return 0;
    char v[13] = "";
    int r = ZQB_sqlgetdata3(st, 0, 1, 1, v, sizeof v);
    ZQB_freehstmt(st);
    // Both codes mean that a row was read, 1 being the last one. If several rows match, the first
    // is taken.
    if (r != 0 && r != 1) return 0;
    // The terminator is copied as well, so out must hold 13 bytes.
    std::memcpy(out, v, 13);
    return 1;
}
