// The table catalogue (a SELECT and a COUNT text per table number) and the
// translation of query commands into WHERE, ORDER BY and GROUP BY clauses.
//
// A query command is a list of items FIELD[+OPS]=VALUE joined by "&". Only
// whitelisted fields reach SQL, and a VALUE only as a quoted literal with its
// quotes doubled (or, for the unquoted form, as a checked number), so no
// command can change what the statement does.
#include "zq_catalog.h"

#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "win/text.h"
#include "zq_odbc.h"

namespace {

// Builds SELECT and COUNT texts from a table number and a query command. A catalogue, made on
// first use from the constant lists below, holds the fixed texts and the searchable fields.
// translate walks the command: zqb_split_command cuts off an item, zqb_is_search_field checks and
// qualifies its field, and item_clause writes the clause that is appended. ZQB_makesql and
// ZQB_reccnt put values in as quoted literals, while zqb_makesql_bound writes markers and returns
// the values beside the text. When translate refuses, the entry points report failure and hand out
// no partial statement.
struct FixedText {
    int no;
    const char* text;
};

// One row yields both a SELECT and a one-field search list: 16 becomes "SELECT BASYOCD,NAIYO FROM
// ZQBASYO " with BASYOCD as its field.
struct CodeTable {
    int no;
    const char* key;
    const char* table;
};

// The names are matched as whole words in upper case; zqb_split_command upper-cases the field
// before it is looked up.
struct FieldList {
    int no;
    const char* names;  // blank-separated
    // Pairs of a field and the name to write for it, needed where joined tables share a column. In
    // 237, UMACD stands in both ZQSEI2 and ZQHORSEFM, so it is written as ZQSEI2.UMACD.
    std::vector<std::pair<const char*, const char*>> qualified;
};

// Every text needs " FROM " in it, because the COUNT text is cut there and substr would throw
// without it. The texts for 6, 10, 14, 15, 113 and 237 are derived in Catalogue(), several of them
// from the rows here, so changing the columns of 5, 7, 8, 12 or 13 changes those too.
const FixedText kFixed[] = {
    {0, "SELECT UMACD,KBAMEI,OLDBAMEI,SEINEN,KEIROCD,BKESYCD,SANTICD,UMAKICD,SEIBET,NENREI,SEISAN,BSEISAN,SYUBOCD,FNAME,MCODE,MNAME,MFCODE,MFNAME,MMCODE,MMNAME,TKYO,BANUSI,BBANUSI,BKYUSCD,KYUSYA,BKYUSYA,KYSYOZOK,RTMKMM,KKYUSYA,MASYOF,MNEGAHI,JIYUU,IKISAKI,OMOKOU,DAKOU,HOMOKOU,HDKOU,SYOKIN,SSYOKIN,HSYOKIN,HSSYOKIN,HUKASYO,SYOKIN3,SSYOKIN3,HSYOKIN3,HSSYOKIN3,HUKASYO3,STOTAL1,STOTAL2,STOTAL3,STOTAL4,TNIGE,TSENKO,TSASI,TOIKOM,SRTOTAL,SLTOTAL,DRTOTAL,DLTOTAL,TTOTAL,HTOTAL,MARUTIT,KORYUT,SRYO,SYAYA,SOMO,SHURYO,DRYO,DYAYA,DOMO,DHURYO,HRYO,HYAYA,HOMO,HHURYO,SK10,SK12,SK14,SK16,SK18,SK20,SK22,SK36,DK10,DK12,DK14,DK16,DK18,DK20,DK22,DK36,MKDATE FROM ZQHORSE "},
    {1, "SELECT SYUBOCD,TBAMEI,SEINEN,KEIROCD,SANTICD,YUNYUF,TKYO,TOMO,TDAT,TDEATHY,TTUMACD,TTBAMEI,THUMACD,THBAMEI,SNEN2,SNEN3,SNEN4,STNIGE,STSENKO,STSASI,STOIKOM,SSIBA,SDEAT,SSYOU,SSRYO,SSYAYA,SSOMO,SSHURYO,SDRYO,SDYAYA,SDOMO,SDHURYO,SHRYO,SHYAYA,SHOMO,SHHURYO,SSK10,SSK12,SSK14,SSK16,SSK18,SSK20,SSK22,SSK36,SDK10,SDK12,SDK14,SDK16,SDK18,SDK20,SDK22,SDK36,MKDATE FROM ZQSIRE "},
    {2, "SELECT BKISYCD,KISYU,BKISYU,KANA,SENEGAHI,HATUMEN,DELFLG,TOUZAI,KISYOZOK,SHIKAKU,MINARAI,BKKYUSCD,KYUSYA,BKYUSYA,KYSYOZOK,RTMKMM,HONSHOU,FUKASHO,HHONSHOU,HFUKASHO,TOTAL,HTOTAL,RTOTAL,HRTOTAL,TNIGE,TSENKO,TSASI,TOIKOM,KORYU,SRTOTAL,SLTOTAL,DRTOTAL,DLTOTAL,TTOTAL,SRYO,SYAYA,SOMO,SHURYO,DRYO,DYAYA,DOMO,DHURYO,HRYO,HYAYA,HOMO,HHURYO,SK10,SK12,SK14,SK16,SK18, SK20,SK22,SK36,DK10,DK12,DK14,DK16,DK18,DK20,DK22,DK36,BSKYO,BSHAN,BSTYU,BSKOK,BSTOU,BSNAK,BSHUK,BSNII,BSSAP,BSHAK,SKISYU,SKANA,STOTAL,MKDATE FROM ZQJOCKEY "},
    {3, "SELECT BKYUSCD, BKYUSYA,KYUSYA,KANA,SENEGAHI,HATUMEN,TOUZAI,KYSYOZOK,RTMKMM,DELFLG,HONSHOU,FUKASHO,HHONSHOU,HFUKASHO,TOTAL,HTOTAL,RTOTAL,HRTOTAL,KORYU,SK10,SK12,SK14,SK16,SK18,SK20,SK22,SK36,DK10,DK12,DK14,DK16,DK18,DK20,DK22,DK36,BSKYO,BSHAN,BSTYU,BSKOK,BSTOU,BSNAK,BSHUK,BSNII,BSSAP,BSHAK,SKYUSYA,SKANA,STOTAL,MKDATE FROM ZQSTABLE "},
    {4, "SELECT RACECD,NE,GA,HI,KAI,BASYOCD,KAISAI,RACE,YOUBI,KOURYU,CYUTI,IPNTOK,HIRSYO,BEBAHNCD,BEBAHN,JYOHUK1,JYOHUK2,NSEIGEN,JYONS,JYOKEN1,KUMI1,IJYOIKA,JYOKEN2,KUMI2,MAEURIF,HASOU,STIMER,STIMEO,TENKI,BABA,SEED,JUKAIS,TOKU15,TOKU7,CRECFLG,CRNEGAHI,CRTIME,CRKBAMEI,CRKINRYO,CRKISYU,KRNEGAHI,KRTIME,KRKBAMEI,KRKINRYO,KRKISYU,KRBASYOCD,RRNEGAHI,RRTIME,RRKBAMEI,RRKINRYO,RRKISYU,RRBASYOCD,GRADE,SHIBADA,USA,UTISOTO,COURSE,KYORI,TOSU,TRITOS,PACE,SHOKIN1,SHOKIN2,SHOKIN3,SHOKIN4,SHOKIN5,SHOKIN6,SHOKIN7,HUKASYO,THAI1,THAI2,THAI3,HHAI1,HHAI2,HHAI3,HHAI4,HHAI5,WHAI1,WHAI2,WHAI3,UHAI1,UHAI2,UHAI3,WDUHAI1,WDUHAI2,WDUHAI3,WDUHAI4,WDUHAI5,WDUHAI6,WDUHAI7,UTANHAI1,UTANHAI2,UTANHAI3,UTANHAI4,UTANHAI5,UTANHAI6,TRENHAI1,TRENHAI2,TRENHAI3,TTR1,TTR2,TTR3,TTR4,TTR5,TTR6,JPNFLG FROM ZQSEI1 "},
    {5, "SELECT RACECD,NE,GA,HI,KAI,BASYOCD,KAISAI,RACE,YOUBI,CYUTI,IPNTOK,HIRSYO,BEBAHNCD,BEBAHN,JYOHUK1,JYOHUK2,NSEIGEN,JYONS,JYOKEN1,MAEURIF,HASOU,STIMER,STIMEO,JUKAIS,TOKU15,TOKU7,CRECFLG,CRNEGAHI,CRTIME,CRKBAMEI,CRKINRYO,CRKISYU,KRNEGAHI,KRTIME,KRKBAMEI,KRKINRYO,KRKISYU,KRBASYOCD,RRNEGAHI,RRTIME,RRKBAMEI,RRKINRYO,RRKISYU,RRBASYOCD,GRADE,SHIBADA,USA,UTISOTO,COURSE,KYORI,TOSU,TRITOS,PACE,SHOKIN1,SHOKIN2,SHOKIN3,SHOKIN4,SHOKIN5,HUKASYO,JPNFLG FROM ZQDEN1 "},
    {7, "SELECT RACECD,YMFLG,MTIME,TOSU,TAN,WAKU,UMA01,UMA02,UMA03,UMA04,UMA05,UMA06,UMA07,UMA08,UMA09,UMA10,UMA11,UMA12,UMA13,UMA14,UMA15,UMA16,UMA17 FROM ZQYODDS "},
    {8, "SELECT DATAFLG,RACECD,UMACD,NE,GA,HI,KAI,BASYOCD,KAISAI,RACE,YOUBI,KOURYU,CYUTI,IPNTOK,HIRSYO,BEBAHNCD,BEBAHN,JYOHUK1,JYOHUK2,NSEIGEN,JYONS,JYOKEN1,KUMI1,IJYOIKA,JYOKEN2,KUMI2,TENKI,BABA,SEED,JUKAIS,TOKU15,TOKU7,GRADE,SHIBADA,USA,UTISOTO,COURSE,KYORI,TOSU,TRITOS,PACE,WAKBAN,UMABAN,GATE,KBAMEI,UMAKICD,SEIBET,NENREI,BANUSI,BBANUSI,BLINK,KINRYO,BATAI,ZOUGEN,BKISYCD,KISYU,BKISYU,TOUZAI,KISYOZOK,BKKYUSCD,MINARAI,KAWARIF,BKYUSCD,KYUSYA,BKYUSYA,KYSYOZOK,RTMKMM,BYOSO,YOSO,TKKFLG,TKKSKYCD,TKNEGAHI,TKBASYO,TKCOURSE,TKBABA,TK8F,TK7F,TK6F,TK5F,TK4F,TK3F,TK1F,TKNANBU,TKASIRO,TKYAJIR,TKZF,NINKI,ODDS,CYAKJUN,CYAKFUK,NYUCYAK,TKESIF,SPSISU,RECNIN,KTIME,CYAKUS1,CYAKUS2,TIMESA,UZENH3,UKOUH3,TUKA1,TUKA2,TUKA3,TUKA4,ITID4,KBASYO,BM1OR2,BM1OR2TIME,SYUBOCD FROM ZQSEI2 "},
    {12, "SELECT RACECD,UMACD,WAKBAN,UMABAN,KBAMEI,UMAKICD,SEIBET,NENREI,BANUSI,BBANUSI,BLINK,KINRYO,BKISYCD,KISYU,BKISYU,TOUZAI,KISYOZOK,BKKYUSCD,MINARAI,KAWARIF,BKYUSCD,KYUSYA,BKYUSYA,KYSYOZOK,RTMKMM,BYOSO,TKKFLG1,TKKSKYCD1,TKNEGAHI1,TKBASYO1,TKCOURSE1,TKBABA1,TK8F1,TK7F1,TK6F1,TK5F1,TK4F1,TK3F1,TK1F1,TKNANBU1,TKASIRO1,TKYAJIR1,TKZF1,TKKFLG2,TKKSKYCD2,TKNEGAHI2,TKBASYO2,TKCOURSE2,TKBABA2,TK8F2,TK7F2,TK6F2,TK5F2,TK4F2,TK3F2,TK1F2,TKNANBU2,TKASIRO2,TKYAJIR2,TKZF2,TKKFLG3,TKKSKYCD3,TKNEGAHI3,TKBASYO3,TKCOURSE3,TKBABA3,TK8F3,TK7F3,TK6F3,TK5F3,TK4F3,TK3F3,TK1F3,TKNANBU3,TKASIRO3,TKYAJIR3,TKZF3,TKAF,TKA,SYUBOCD,RATING FROM ZQDEN2 "},
    {13, "SELECT RACECD,UMACD,KKCOM FROM ZQKKCOM "},
    {114, "SELECT RACECD,UMACD,JCOM FROM ZQJCOM "},
    {200, "SELECT RACECD,AGA8,RTIME,KEIKA1,KEIKA2,KEIKA3,KEIKA4,KEIKA5,KEIKA6,KEIKA7,KEIKA8,KEIKA9,HSOU1,HSOU2,HSOU3,HSOU4,HSOU5,HSOU6 FROM ZQSEI1KEIKA "},
    {235, "SELECT UMACD,SYUBOCD,FNAME,MCODE,MNAME,MFCODE,MFNAME,MMCODE,MMNAME,TKYO FROM ZQHORSEFM "},
    {236, "SELECT RACECD,GRADE,GCODE,TOKU15,TOUZAI,KAI,KAISAI FROM ZQSEI1GCODE "},
    {238, "SELECT MINYEARSEI,MAXYEARSEI,MINYEARDEN,MAXYEARDEN FROM ZQYEAR "},
    {239, "SELECT UMACD,BAMEI FROM ZQHMLIST "},
    {240, "SELECT BANUSI FROM ZQBANUSILIST "},
    {241, "SELECT SEISAN FROM ZQSEISANLIST "},
    {242, "SELECT UMACD,BAMEI FROM ZQSFLIST "},
    {243, "SELECT UMACD,BAMEI FROM ZQSMLIST "},
    {244, "SELECT RDATE,KCNT,RACEKCODE1,SEIRCNT1,DENRCNT1,RACEKCODE2,SEIRCNT2,DENRCNT2,RACEKCODE3,SEIRCNT3,DENRCNT3 FROM ZQCALENDER "},
};

const CodeTable kCodeTables[] = {
    {16, "BASYOCD", "ZQBASYO"},
    {17, "JYOKEN", "ZQJYOKEN"},
    {18, "JYOHUK", "ZQJYOHUKA"},
    {19, "UMAKICD", "ZQUMAKI"},
    {20, "KEIROCD", "ZQKEIRO"},
    {21, "BKESYCD", "ZQKESSYU"},
    {22, "SANTICD", "ZQSANTI"},
    {201, "SEIBET", "ZQSEIBET"},
    {202, "YOUBI1", "ZQYOUBI1"},
    {203, "YOUBI2", "ZQYOUBI2"},
    {204, "CYUTI", "ZQCYUTI"},
    {205, "IPNTOK", "ZQIPNTOK"},
    {206, "HIRSYO", "ZQHIRSYO"},
    {207, "GRADE", "ZQGRADE"},
    {208, "BEBAHNCD", "ZQBEBAHN"},
    {209, "JYOHUK2", "ZQJYOHUKA2"},
    {210, "NSEIGEN", "ZQNSEIGEN"},
    {211, "JYONS", "ZQJYONS"},
    {212, "IJYOIKA", "ZQIJYOIKA"},
    {213, "DASHIBA", "ZQDASHIBA"},
    {214, "USA", "ZQUSA"},
    {215, "UTISOTO", "ZQUTISOTO"},
    {216, "COURSE", "ZQCOURSE"},
    {217, "PACE", "ZQPACE"},
    {218, "TENKI", "ZQTENKI"},
    {219, "BABA", "ZQBABA"},
    {220, "KMID1", "ZQKMID1"},
    {221, "KMID2", "ZQKMID2"},
    {222, "BYOSO", "ZQBYOSO"},
    {223, "CYAKFUK", "ZQCYAKFUK"},
    {224, "TKESIF", "ZQTKESIF"},
    {225, "CYAKUS2", "ZQCYAKUS2"},
    {226, "ITID4", "ZQITID4"},
    {227, "TKYAJIR", "ZQTKYAJIR"},
    {228, "TOUZAI", "ZQTOUZAI"},
    {229, "RTMKMM", "ZQRTMKMM"},
    {230, "TKYO", "ZQTKYO"},
    {231, "KOUSETU", "ZQKOUSETU"},
    {232, "SHIKAKU", "ZQSHIKAKU"},
    {233, "DELFLG", "ZQDELFLG"},
    {234, "YUNYUF", "ZQYUNYUF"},
};

// A number with no entry here or in kCodeTables, such as 14, 15 or 238, accepts no field, and the
// items of its command are skipped.
const FieldList kFields[] = {
    {0, "UMACD KBAMEI SEIBET NENREI SEINEN KEIROCD UMAKICD SANTICD RTMKMM FNAME MNAME KYUSYA BANUSI SEISAN MCODE", {}},
    {1, "SYUBOCD TBAMEI SEINEN KEIROCD SANTICD TKYO TOMO TDAT", {}},
    {2, "BKISYCD KISYU KANA SKISYU SKANA STOTAL SENEGAHI SHIKAKU MINARAI KYUSYA TOUZAI", {{"BKISYCD", "ZQJOCKEY.BKISYCD"}}},
    {3, "BKYUSCD KYUSYA KANA SKYUSYA SKANA STOTAL SENEGAHI TOUZAI RTMKMM", {}},
    {4, "RACECD NE GA HI KAI BASYOCD KAISAI RACE HIRSYO TOKU15 TOKU7 SHIBADA USA UTISOTO COURSE KYORI JYONS GRADE TENKI TOSU BABA PACE THAI1 THAI2 THAI3 HHAI1 HHAI2 HHAI3 HHAI4 HHAI5 WHAI1 WHAI2 WHAI3 UHAI1 UHAI2 UHAI3 WDUHAI1 WDUHAI2 WDUHAI3 WDUHAI4 WDUHAI5 WDUHAI6 WDUHAI7 NEGAHI", {}},
    {5, "RACECD NE GA HI BASYOCD RACE TOKU15 TOKU7", {}},
    {6, "UMACD", {{"UMACD", "ZQPHORSE.UMACD"}}},
    {7, "RACECD", {}},
    {10, "RACECD", {}},
    {200, "RACECD", {}},
    {8, "DELFLG RACECD UMACD NE GA HI KAI RACE BASYOCD KAISAI HIRSYO SHIBADA USA UTISOTO COURSE KYORI UMABAN WAKBAN GATE CYAKJUN CYAKFUK SYUBOCD BKISYCD BKYUSCD BABA PACE NEGAHI", {}},
    {12, "RACECD UMACD KBAMEI UMABAN WAKBAN", {}},
    {13, "RACECD UMACD", {}},
    {113, "RACECD UMACD", {}},
    {114, "RACECD UMACD", {}},
    {235, "UMACD SYUBOCD FNAME MCODE MNAME MFCODE MFNAME MMCODE MMNAME", {}},
    {236, "RACECD GRADE GCODE TOKU15 TOUZAI KAI KAISAI", {}},
    {237, "DELFLG RACECD UMACD NE GA HI UMABAN WAKBAN GATE CYAKJUN CYAKFUK SYUBOCD BKISYCD BKYUSCD MFCODE NEGAHI", {{"RACECD", "ZQSEI2.RACECD"}, {"UMACD", "ZQSEI2.UMACD"}, {"SYUBOCD", "ZQSEI2.SYUBOCD"}}},
    {239, "UMACD BAMEI", {}},
    {242, "UMACD BAMEI", {}},
    {243, "UMACD BAMEI", {}},
    {240, "BANUSI", {}},
    {241, "SEISAN", {}},
    {244, "RDATE RACEKCODE1 RACEKCODE2 RACEKCODE3", {}},
};

// Working limits of one item and of the whole text.
constexpr size_t kFieldMax = 100, kOpsMax = 10, kValueMax = 1000, kClauseMax = 2000;
// Counts the fixed text and the clauses together; ZQB_reccnt has a lower limit of its own.
constexpr size_t kSqlMax = 10000;

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again without end. from must not be empty.
std::string replace_all(std::string s, std::string_view from, std::string_view to) {
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
    return s;
}

// The pedigree join: a horse with its fourteen ancestors.
std::string pedigree_text() {
    std::vector<std::string> cols = {"ZQPHORSE.UMACD", "ZQHORSE.KBAMEI"};
    for (int k = 1; k <= 14; ++k) {
        std::vector<const char*> names = {"UMACD", "KBAMEI", "YUNYUF"};
        // The two parents bring seven columns, the other twelve ancestors three each: 2 + 2 * 7 +
        // 12 * 3 makes 52 columns. Readers by position depend on this order.
        if (k <= 2) names = {"UMACD", "KBAMEI", "EBAMEI", "YUNYUF", "SEINEN", "KEIROCD", "BKESYCD"};
        for (const char* n : names) cols.push_back("ZQPED_" + std::to_string(k) + "." + n);
    }
    std::string s = "SELECT ";
    for (size_t i = 0; i < cols.size(); ++i) s += (i ? "," : "") + cols[i];
    // Fourteen parentheses open here, and each join in the loop closes one, which nests the joins
    // from the left.
    s += " FROM " + std::string(14, '(') + "ZQPHORSE";
    for (int k = 1; k <= 14; ++k) {
        // The ancestors are numbered as a binary tree: 1 and 2 hang on the horse, and k hangs on
        // (k - 1) / 2. For k = 5 that is ZQPED_2 by FCODE, for k = 6 ZQPED_2 by MCODE.
        std::string parent = k <= 2 ? "ZQPHORSE" : "ZQPED_" + std::to_string((k - 1) / 2);
        const char* link = k % 2 ? "FCODE" : "MCODE";
        std::string ks = std::to_string(k);
        // These are inner joins, so a horse with no ZQPED row for one of the fourteen does not
        // appear in the result.
        s += " INNER JOIN ZQPED AS ZQPED_" + ks + " ON " + parent + "." + link + " = ZQPED_" + ks +
             ".UMACD)";
    }
    s += " INNER JOIN ZQHORSE ON ZQPHORSE.UMACD = ZQHORSE.UMACD ";
    return s;
}

struct Catalogue {
    std::map<int, std::string> select, count;
    std::map<int, FieldList> fields;

    // The order matters: the derived texts read ones already in the map, and the counts are made
    // when every SELECT is there. kFields is copied last and would win over a code table with the
    // same number.
    Catalogue() {
        for (const FixedText& f : kFixed) select[f.no] = f.text;
        select[6] = pedigree_text();
        select[10] = replace_all(select[7], "ZQYODDS", "ZQKODDS");
        select[14] = replace_all(select[5], "ZQDEN1", "ZQTOK1");
        select[15] = replace_all(select[12], "ZQDEN2", "ZQTOK2");
        select[113] = select[13];
        std::string s8 = select[8];
        // 7 is the length of "SELECT ", so this takes the column list alone.
        std::string cols = s8.substr(7, s8.find(" FROM ") - 7);
        // The commas on both sides keep longer names that contain UMACD from matching. The column
        // must be qualified because ZQHORSEFM has it too.
        cols = replace_all(cols, ",UMACD,", ",ZQSEI2.UMACD,");
        cols = replace_all(cols, ",KUMI2,TENKI,", ",KUMI2,MAEURIF,HASOU,STIMER,STIMEO,TENKI,");
        // Cuts the last column and puts it back qualified. This relies on SYUBOCD being the last
        // column of text 8.
        cols = cols.substr(0, cols.rfind(',')) + ",ZQSEI2.SYUBOCD";
        select[237] = "SELECT " + cols +
                      " FROM ZQSEI2 INNER JOIN ZQHORSEFM ON ZQSEI2.UMACD = ZQHORSEFM.UMACD ";
        for (const CodeTable& c : kCodeTables) {
            select[c.no] = std::string("SELECT ") + c.key + ",NAIYO FROM " + c.table + " ";
            fields[c.no] = {c.no, c.key, {}};
        }
        for (const auto& [no, text] : select) {
            // These three get no COUNT text, so ZQB_reccnt returns -1 for them.
            if (no == 14 || no == 15 || no == 238) continue;
            count[no] = "SELECT COUNT(*)" + text.substr(text.find(" FROM "));
        }
        for (const FieldList& f : kFields) fields[f.no] = f;
    }
};

const Catalogue& catalogue() {
    // Built once, on the first call, and not changed afterwards; the text pointers handed out from
    // it therefore stay valid while the program runs.
    static const Catalogue c;
    return c;
}

// Upper-cases single-byte letters; double-byte characters stay whole.
void upper_cp932(std::string& s) {
    const char* e = s.data() + s.size();
    for (char* p = s.data(); p < e;) {
        // The trail byte of a CP932 character can lie in the range of a to z, so changing single
        // bytes would turn it into another character.
        int n = win::char_len(p, e);
        if (n == 1 && *p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
        p += n;
    }
}

// First single-byte c at or after p (never a trail byte), or null.
const char* find_char(const char* p, char c) {
    for (; *p; p += win::char_len(p)) {
        if (*p == c) return p;
    }
    return nullptr;
}

// Takes an optional sign, digits and at most one point: "-1.5" and ".5" pass, while an empty text,
// "-", "1e3" and "1.2.3" do not.
bool is_number(std::string_view v) {
    size_t k = 0;
    if (k < v.size() && (v[k] == '-' || v[k] == '+')) ++k;
    size_t digits = 0;
    bool point = false;
    for (; k < v.size(); ++k) {
        if (v[k] >= '0' && v[k] <= '9') ++digits;
        else if (v[k] == '.' && !point) point = true;
        else return false;
    }
    return digits > 0;
}

constexpr char kEscape = '!';

// A value as the inside of a quoted literal (quotes doubled) or as a bound
// value; for a LIKE of the F, R and C forms also % _ and the escape
// character made literal.
std::string literal_body(std::string_view v, bool like, bool& escaped, bool quoted) {
    // For a quoted LIKE value, 5%' becomes 5!%''. escaped is set here but not cleared, so the
    // caller starts it as false.
    std::string out;
    const char* p = v.data();
    const char* e = p + v.size();
    while (p < e) {
        int n = win::char_len(p, e);
        if (quoted && n == 1 && *p == '\'') out += '\'';
        if (like && n == 1 && (*p == '%' || *p == '_' || *p == kEscape)) {
            out += kEscape;
            escaped = true;
        }
        out.append(p, static_cast<size_t>(n));
        p += n;
    }
    return out;
}

// Parentheses outside the quoted literals of a text close in order and
// all close.
bool balanced(std::string_view s) {
    // A parenthesis may open in one item and close in a later one, so this is asked of the whole
    // appended text and not of each clause.
    int depth = 0;
    bool quoted = false;
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        const size_t n = static_cast<size_t>(win::char_len(s.data() + i, s.data() + s.size()));
        if (c == '\'') quoted = !quoted;  // a doubled quote closes and opens again
        else if (!quoted && c == '(') ++depth;
        else if (!quoted && c == ')' && --depth < 0) return false;
        i += n;
    }
    return depth == 0 && !quoted;
}

bool item_clause(std::string& out, const char* field, const char* ops, const char* value, int count,
                 std::vector<std::string>* values);

// Translates the command after the fixed text; false when it is refused.
// With values, every quoted value becomes a marker and lands in values.
bool translate(int no, const char* command, std::string& sql, std::vector<std::string>* values = nullptr) {
    // Without a command the fixed text stands as it is, and every row is selected.
    if (!command || !*command) return true;
    const char* cursor = command;
    // Marks where the appended part starts; the parentheses of the fixed text are left out of the
    // final check.
    const size_t fixed = sql.size();
    int accepted = 0;
    bool ordering = false, order_by = false;
    for (;;) {
        char field[kFieldMax], ops[kOpsMax], value[kValueMax];
        // 0 means an item was read and more follow, 1 that it was the last, 2 that there is
        // nothing more to read, and -1 that a part is too long.
        int r = zqb_split_command(&cursor, field, ops, value);
        // This ends the command without refusing it: in "KYORI=1600&" the item before the last &
        // still counts.
        if (r == 2) break;
        if (r < 0) return false;
        // An unknown field is skipped without an error and without being counted, so the next
        // accepted item still begins with WHERE.
        if (zqb_is_search_field(field, static_cast<int>(kFieldMax), no) == 0) {
            // Ordering and grouping terms close the statement: a condition
            // after them cannot be written, nor GROUP BY after ORDER BY.
            std::string o = ops;
            // The letter behind the first B tells the kind: BO orders, BG groups, and BB adds a
            // further term to either.
            size_t b = o.find('B');
            char kind = (b != std::string::npos && b + 1 < o.size()) ? o[b + 1] : 0;
            bool term = kind == 'O' || kind == 'G' || kind == 'B';
            if (ordering && !term) return false;
            if (kind == 'G' && order_by) return false;
            if (kind == 'B' && !ordering) return false;
            std::string clause;
            if (!item_clause(clause, field, ops, value, accepted, values)) return false;
            // An OR item has no condition before it to join.
            if (accepted == 0 && clause.compare(0, 4, " OR ") == 0) return false;
            sql += clause;
            if (sql.size() >= kSqlMax) return false;
            // This count goes to item_clause, which writes WHERE for the first accepted item and
            // AND for later ones.
            ++accepted;
            if (term) ordering = true;
            if (kind == 'O') order_by = true;
        }
        if (r == 1) break;
    }
    return balanced(std::string_view(sql).substr(fixed));
}

int put_text(const std::string& sql, char* buf, int size) {
    // The size includes the terminating zero. A null buffer asks for the size alone, so a caller
    // can allocate first and call again.
    int need = static_cast<int>(sql.size()) + 1;
    if (!buf) return need;
    if (size <= 0) return -1;
    if (need > size) {
        // A cut text would run as some other statement: nothing is given.
        buf[0] = '\0';
        return -1;
    }
    std::memcpy(buf, sql.c_str(), sql.size() + 1);
    return need;
}

}  // namespace

// Null means the number is unknown; the text belongs to the catalogue and must not be freed.
const char* zqb_select_text(int no) {
    const auto& m = catalogue().select;
    auto it = m.find(no);
    return it == m.end() ? nullptr : it->second.c_str();
}

const char* zqb_count_text(int no) {
    const auto& m = catalogue().count;
    auto it = m.find(no);
    return it == m.end() ? nullptr : it->second.c_str();
}

// Cuts one item off the command. "KYORI+>>=1600&BABA=1" gives KYORI, >> and 1600, returns 0 and
// moves the cursor to BABA. The buffers must hold kFieldMax, kOpsMax and kValueMax bytes, and they
// are written only when 0 or 1 is returned.
int zqb_split_command(const char** cursor, char* field, char* ops, char* value) {
    const char* p = *cursor;
    const char* eq = find_char(p, '=');
    if (!eq) return 2;
    const char* plus = find_char(p, '+');
    // A value ends at the next &, so it cannot contain one itself.
    const char* amp = find_char(eq + 1, '&');
    const char* amp_before = find_char(p, '&');
    // The item ends at the first "&"; one before the "=" means the item has
    // no "=" of its own.
    if (amp_before && amp_before < eq) amp = amp_before;
    std::string f, o, v;
    // In "ABC&NE=5" the first = belongs to the second item. The whole rest is given up here, NE
    // included.
    if (amp == amp_before && amp_before && amp_before < eq) {
        // An item without "=": nothing more can be read.
        return 2;
    }
    // A + behind the = is part of the value and does not start the operators.
    if (plus && plus < eq) {
        f.assign(p, plus);
        o.assign(plus + 1, eq);
    } else {
        f.assign(p, eq);
    }
    const char* vend = amp ? amp : eq + std::strlen(eq);
    v.assign(eq + 1, vend);
    // Checked before copying; >= leaves room for the terminating zero, so a field has at most 99
    // bytes.
    if (f.size() >= kFieldMax || o.size() >= kOpsMax || v.size() >= kValueMax) return -1;
    // Field and operators are compared with upper-case names and letters later on. The value keeps
    // its case because it is data.
    upper_cp932(f);
    upper_cp932(o);
    std::memcpy(field, f.c_str(), f.size() + 1);
    std::memcpy(ops, o.c_str(), o.size() + 1);
    std::memcpy(value, v.c_str(), v.size() + 1);
    // The cursor stays where it was after the last item, so the caller has to stop on 1.
    if (!amp) return 1;
    *cursor = amp + 1;
    return 0;
}

// Returns 0 when the field may be searched and 1 when not, which is the reverse of a truth value.
// An accepted field may be rewritten in place with its qualified name.
int zqb_is_search_field(char* field, int size, int no) {
    const auto& m = catalogue().fields;
    auto it = m.find(no);
    if (it == m.end()) return 1;
    const FieldList& list = it->second;
    std::string_view names = list.names;
    bool found = false;
    for (size_t p = 0; p < names.size();) {
        size_t e = names.find(' ', p);
        if (e == std::string_view::npos) e = names.size();
        // Compares whole words, so KAI does not match inside KAISAI.
        if (names.substr(p, e - p) == field) {
            found = true;
            break;
        }
        p = e + 1;
    }
    if (!found) return 1;
    for (const auto& [name, qualified] : list.qualified) {
        // A qualified name that would not fit leaves the field unqualified.
        if (std::strcmp(name, field) == 0 && static_cast<int>(std::strlen(qualified)) < size)
            std::strcpy(field, qualified);
    }
    return 0;
}

namespace {

// One item's clause; with values, a quoted value becomes a marker and its
// text (wildcards and the escape made literal for the F, R and C forms, no
// quote doubled) goes to values.
bool item_clause(std::string& out, const char* field, const char* ops, const char* value, int count,
                 std::vector<std::string>* values) {
    // The clause is put together at the end as join, field, op, open, value, close and suffix. The
    // operator letters change these pieces from left to right, so a later letter can replace what
    // an earlier one set.
    std::string join = count == 0 ? " WHERE " : " AND ";
    std::string op = "=", open = "'", close = "' ", suffix;
    bool like_escape = false, wildcards = false, ordering = false, unquoted = false;
    for (const char* p = ops; *p; ++p) {
        switch (*p) {
        case 'F': op = " Like "; close = "%'"; like_escape = true; break;
        case 'R': op = " Like "; open = "'%"; like_escape = true; break;
        case 'C': op = " Like "; open = "'%"; close = "%'"; like_escape = true; break;
        case 'W': op = " Like "; wildcards = true; break;
        case '>':
            // A doubled sign includes the bound: KYORI+>>=1600 gives KYORI >= '1600', a single >
            // leaves 1600 out.
            if (p[1] == '>') { op = " >= "; ++p; } else op = " > ";
            break;
        case '<':
            if (p[1] == '<') { op = " <= "; ++p; } else op = " < ";
            break;
        // Opens a parenthesis in front and closes it in the suffix, so the NOT covers the whole
        // comparison.
        case '!': join += " NOT ("; suffix += " )"; break;
        case 'I': open = " "; close = " "; unquoted = true; break;
        case '(': join += "("; break;
        case ')': suffix += ")"; break;
        // This sets join instead of adding to it, so O has to come before ( or !. In "!O" the
        // opening part is lost while its closing one stays, and balanced then refuses the command.
        case 'O': join = " OR "; break;
        case 'B':
            if (p[1] == 'O' || p[1] == 'G' || p[1] == 'B') {
                join = p[1] == 'O' ? " ORDER BY " : p[1] == 'G' ? " GROUP BY " : " , ";
                // A term has no comparison: operator and quotes become blanks, and the value is
                // ignored further down. KYORI+BOD=1 therefore orders by KYORI, descending.
                op = open = close = " ";
                ordering = true;
                ++p;
                if (p[1] == 'D') {
                    suffix += " DESC ";
                    ++p;
                }
            }
            break;
        case 'M':
            // Compares a part of the column: RACECD+MR=05010101 becomes mid(RACECD,3,8)
            // ='05010101'. The closing part sits in front of op, so a comparison letter must come
            // before the M; one behind it would overwrite op and leave the parenthesis open.
            if (p[1] == 'R' || p[1] == '6' || p[1] == '7') {
                join += " mid(";
                op = std::string(p[1] == 'R' ? ",3,8) " : p[1] == '6' ? ",2,6) " : ",4,7) ") + op;
                ++p;
            }
            break;
        case 'A':
            if (p[1] == 'K') {
                op = " & KAISAI " + op;
                ++p;
            }
            break;
        default: break;
        }
    }
    std::string v;
    if (ordering) {
        v = " ";
    } else if (unquoted) {
        // The unquoted form is for numbers; anything else would be SQL.
        if (!is_number(value)) return false;
        v = value;
    } else if (values) {
        bool escaped = false;
        // W leaves % and _ to the user as wildcards, even when it is combined with F, R or C.
        std::string body = literal_body(value, like_escape && !wildcards, escaped, false);
        // The wildcards the form adds around the value go with it.
        const bool before = open.find('%') != std::string::npos, after = close.find('%') != std::string::npos;
        // KBAMEI+F=A_B stores A!_B% here, and its clause becomes KBAMEI Like ? ESCAPE '!'.
        values->push_back((before ? "%" : "") + body + (after ? "%" : ""));
        // The marker stands without quotes; inside them it would be a literal question mark.
        open.clear();
        v = "?";
        close = escaped ? std::string(" ESCAPE '") + kEscape + "' " : " ";
    } else {
        bool escaped = false;
        std::string body = literal_body(value, like_escape && !wildcards, escaped, true);
        // The escape clause stands right behind the literal's closing quote.
        size_t q = close.rfind('\'');
        // The same item as a literal reads KBAMEI Like 'A!_B%' ESCAPE '!'. Without an escaped
        // character the clause is not needed and is left out.
        if (escaped && q != std::string::npos)
            close.insert(q + 1, std::string(" ESCAPE '") + kEscape + "'");
        v = body;
    }
    out = join + field + op + open + v + close + suffix;
    // zqb_make_clause relies on this limit for the size of its caller's buffer.
    return out.size() < kClauseMax;
}

}  // namespace

// The caller's buffer must hold kClauseMax bytes, 2000, as its size is not passed. It is left
// untouched on failure.
int zqb_make_clause(char* clause, const char* field, const char* ops, const char* value,
                    int count) {
    std::string s;
    if (!item_clause(s, field, ops, value, count, nullptr)) return -1;
    std::memcpy(clause, s.c_str(), s.size() + 1);
    return 0;
}

// Returns the size of the statement with its terminating zero, or -1. An unknown table number
// leaves buf as it was, while a refused command empties it.
int ZQB_makesql(int no, const char* command, char* buf, int size) {
    const char* fixed = zqb_select_text(no);
    if (!fixed) return -1;
    std::string sql = fixed;
    if (!translate(no, command, sql) || sql.size() >= kSqlMax) {
        if (buf && size > 0) buf[0] = '\0';
        return -1;
    }
    return put_text(sql, buf, size);
}

// The values stand in the order of the ? markers and have to be bound in that order. Both outputs
// are empty when this returns false.
bool zqb_makesql_bound(int no, const char* command, std::string& sql, std::vector<std::string>& values) {
    sql.clear();
    values.clear();
    const char* fixed = zqb_select_text(no);
    if (!fixed) return false;
    std::string text = fixed;
    if (!translate(no, command, text, &values) || text.size() >= kSqlMax) {
        // Items accepted before the refusal have already stored their values, so they are cleared
        // again.
        values.clear();
        return false;
    }
    sql = std::move(text);
    return true;
}

int ZQB_reccnt(const char* command, int no) {
    const char* fixed = zqb_count_text(no);
    if (!fixed) return -1;
    std::string sql = fixed;
    // A refused command gives -1 here, before the database is asked.
    if (!translate(no, command, sql) || sql.size() >= 5000) return -1;
    return zqb_count_sql(get_current_hdbc(), sql.c_str());
}
