// The main database's tables and columns, in the order of their creation
// texts. Widths are Access text widths in characters.
#include "schema.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace tfstore {
namespace {

// The default origin kCreated puts a column into both forms of schema_create_text. Another origin
// has to be given by hand, and then the column appears only in the complete form.
constexpr SchemaColumn T(const char* name, int width, Origin o = Origin::kCreated) {
    return {name, ColType::kText, width, o};
}
constexpr SchemaColumn I(const char* name, Origin o = Origin::kCreated) {
    return {name, ColType::kInt, 0, o};
}
constexpr SchemaColumn M(const char* name, Origin o = Origin::kCreated) {
    return {name, ColType::kMemo, 0, o};
}
// Short names for the origins that the shorter creation text leaves out. schema_create_text
// compares with kCreated alone, so these four are treated alike there; the distinction between
// them is kept as data in the tables.
constexpr Origin kStartup = Origin::kStartup;
constexpr Origin kConvert = Origin::kConvert;
constexpr Origin kLater = Origin::kLater;
constexpr Origin kInferred = Origin::kInferred;

// One table's columns made of blocks that stand in more than one table.
template <std::size_t... N>
constexpr auto join(const SchemaColumn (&... parts)[N]) {
    // The size is the sum of the parts' lengths, worked out at compile time: kRaceHead with 59
    // columns and kDen1Tail with 2 give an array of 61, with no empty column left at the end.
    std::array<SchemaColumn, (N + ...)> out{};
    std::size_t i = 0;
    ((std::copy(std::begin(parts), std::end(parts), out.begin() + i), i += N), ...);
    // The comma fold above runs from left to right and moves i on by N after each copy, so the
    // columns stand in the order of the arguments. For kRaceHead and kDen1Tail the second copy
    // starts at place 59.
    return out;
}

constexpr SchemaColumn kZQHORSE[] = {
    T("UMACD", 7), T("KBAMEI", 30), T("OLDBAMEI", 40), I("SEINEN"), T("KEIROCD", 2),
    T("BKESYCD", 2), T("SANTICD", 3), T("UMAKICD", 2), T("SEIBET", 1), I("NENREI"),
    T("SEISAN", 40), T("BSEISAN", 20), T("SYUBOCD", 7), T("FNAME", 34), T("MCODE", 7),
    T("MNAME", 34), T("MFCODE", 7), T("MFNAME", 34), T("MMCODE", 7), T("MMNAME", 34), T("TKYO", 1),
    T("BANUSI", 40), T("BBANUSI", 20), T("BKYUSCD", 5), T("KYUSYA", 32), T("BKYUSYA", 8),
    T("KYSYOZOK", 2), T("RTMKMM", 1), T("KKYUSYA", 8), T("MASYOF", 1), I("MNEGAHI"), T("JIYUU", 6),
    T("IKISAKI", 10), T("OMOKOU", 1), T("DAKOU", 1), T("HOMOKOU", 1), T("HDKOU", 1), I("SYOKIN"),
    I("SSYOKIN"), I("HSYOKIN"), I("HSSYOKIN"), I("HUKASYO"), I("SYOKIN3"), I("SSYOKIN3"),
    I("HSYOKIN3"), I("HSSYOKIN3"), I("HUKASYO3"), I("STOTAL1"), I("STOTAL2"), I("STOTAL3"),
    I("STOTAL4"), I("TNIGE"), I("TSENKO"), I("TSASI"), I("TOIKOM"), T("SRTOTAL", 8),
    T("SLTOTAL", 8), T("DRTOTAL", 8), T("DLTOTAL", 8), T("TTOTAL", 8), T("HTOTAL", 8),
    T("MARUTIT", 12), T("KORYUT", 8), T("SRYO", 8), T("SYAYA", 8), T("SOMO", 8), T("SHURYO", 8),
    T("DRYO", 8), T("DYAYA", 8), T("DOMO", 8), T("DHURYO", 8), T("HRYO", 8), T("HYAYA", 8),
    T("HOMO", 8), T("HHURYO", 8), T("SK10", 8), T("SK12", 8), T("SK14", 8), T("SK16", 8),
    T("SK18", 8), T("SK20", 8), T("SK22", 8), T("SK36", 8), T("DK10", 8), T("DK12", 8),
    T("DK14", 8), T("DK16", 8), T("DK18", 8), T("DK20", 8), T("DK22", 8), T("DK36", 8),
    I("MKDATE"),
};

// These columns also stand in kZQHORSE under the same names and with the same types and widths.
// The two lists are written out separately, so a change of width has to be made in both to keep
// them alike.
constexpr SchemaColumn kZQHORSEFM[] = {
    T("UMACD", 7), T("SYUBOCD", 7), T("FNAME", 34), T("MCODE", 7), T("MNAME", 34), T("MFCODE", 7),
    T("MFNAME", 34), T("MMCODE", 7), T("MMNAME", 34), T("TKYO", 1), I("MKDATE"),
};

constexpr SchemaColumn kZQJOCKEY[] = {
    T("BKISYCD", 5), T("KISYU", 32), T("BKISYU", 8), T("KANA", 48), I("SENEGAHI"), I("HATUMEN"),
    T("DELFLG", 1), T("TOUZAI", 1), T("KISYOZOK", 2), T("SHIKAKU", 1), T("MINARAI", 1),
    T("BKKYUSCD", 5), T("KYUSYA", 32), T("BKYUSYA", 8), T("KYSYOZOK", 2), T("RTMKMM", 1),
    I("HONSHOU"), I("FUKASHO"), I("HHONSHOU"), I("HFUKASHO"), T("TOTAL", 12), T("HTOTAL", 12),
    T("RTOTAL", 20), T("HRTOTAL", 20), I("TNIGE"), I("TSENKO"), I("TSASI"), I("TOIKOM"),
    T("KORYU", 12), T("SRTOTAL", 12), T("SLTOTAL", 12), T("DRTOTAL", 12), T("DLTOTAL", 12),
    T("TTOTAL", 12), T("SRYO", 12), T("SYAYA", 12), T("SOMO", 12), T("SHURYO", 12), T("DRYO", 12),
    T("DYAYA", 12), T("DOMO", 12), T("DHURYO", 12), T("HRYO", 12), T("HYAYA", 12), T("HOMO", 12),
    T("HHURYO", 12), T("SK10", 12), T("SK12", 12), T("SK14", 12), T("SK16", 12), T("SK18", 12),
    T("SK20", 12), T("SK22", 12), T("SK36", 12), T("DK10", 12), T("DK12", 12), T("DK14", 12),
    T("DK16", 12), T("DK18", 12), T("DK20", 12), T("DK22", 12), T("DK36", 12), T("BSKYO", 12),
    T("BSHAN", 12), T("BSTYU", 12), T("BSKOK", 12), T("BSTOU", 12), T("BSNAK", 12), T("BSHUK", 12),
    T("BSNII", 12), T("BSSAP", 12), T("BSHAK", 12), T("SKISYU", 32), T("SKANA", 48), I("STOTAL"),
    I("MKDATE"),
};

constexpr SchemaColumn kZQSTABLE[] = {
    T("BKYUSCD", 5), T("BKYUSYA", 8), T("KYUSYA", 32), T("KANA", 48), I("SENEGAHI"), I("HATUMEN"),
    T("TOUZAI", 1), T("KYSYOZOK", 2), T("RTMKMM", 1), T("DELFLG", 1), I("HONSHOU"), I("FUKASHO"),
    I("HHONSHOU"), I("HFUKASHO"), T("TOTAL", 12), T("HTOTAL", 12), T("RTOTAL", 20),
    T("HRTOTAL", 20), T("KORYU", 12), T("SK10", 12), T("SK12", 12), T("SK14", 12), T("SK16", 12),
    T("SK18", 12), T("SK20", 12), T("SK22", 12), T("SK36", 12), T("DK10", 12), T("DK12", 12),
    T("DK14", 12), T("DK16", 12), T("DK18", 12), T("DK20", 12), T("DK22", 12), T("DK36", 12),
    T("BSKYO", 12), T("BSHAN", 12), T("BSTYU", 12), T("BSKOK", 12), T("BSTOU", 12), T("BSNAK", 12),
    T("BSHUK", 12), T("BSNII", 12), T("BSSAP", 12), T("BSHAK", 12), T("SKYUSYA", 32),
    T("SKANA", 48), I("STOTAL"), I("MKDATE"),
};

// The SK and DK columns of kZQHORSE return here with a further S in front, as SSK10 for SK10, and
// are 16 characters wide. They are 8 wide in kZQHORSE and 12 in kZQJOCKEY and kZQSTABLE, so code
// that handles them for several tables can't assume one width.
constexpr SchemaColumn kZQSIRE[] = {
    T("SYUBOCD", 7), T("TBAMEI", 34), I("SEINEN"), T("KEIROCD", 2), T("SANTICD", 3),
    T("YUNYUF", 1), T("TKYO", 1), T("TOMO", 1), T("TDAT", 1), I("TDEATHY"), T("TTUMACD", 7),
    T("TTBAMEI", 34), T("THUMACD", 7), T("THBAMEI", 34), T("SNEN2", 16), T("SNEN3", 16),
    T("SNEN4", 16), I("STNIGE"), I("STSENKO"), I("STSASI"), I("STOIKOM"), T("SSIBA", 16),
    T("SDEAT", 16), T("SSYOU", 16), T("SSRYO", 16), T("SSYAYA", 16), T("SSOMO", 16),
    T("SSHURYO", 16), T("SDRYO", 16), T("SDYAYA", 16), T("SDOMO", 16), T("SDHURYO", 16),
    T("SHRYO", 16), T("SHYAYA", 16), T("SHOMO", 16), T("SHHURYO", 16), T("SSK10", 16),
    T("SSK12", 16), T("SSK14", 16), T("SSK16", 16), T("SSK18", 16), T("SSK20", 16), T("SSK22", 16),
    T("SSK36", 16), T("SDK10", 16), T("SDK12", 16), T("SDK14", 16), T("SDK16", 16), T("SDK18", 16),
    T("SDK20", 16), T("SDK22", 16), T("SDK36", 16), I("MKDATE"),
};

// The shorter creation text of this table ends with NEGAHI. The 15 columns from UTANHAI1 to TTR6
// are marked kLater and JPNFLG kStartup, so these 16 come in only with the complete text. They
// stand at the end, which keeps the columns before them at the same positions in both forms.
constexpr SchemaColumn kZQSEI1[] = {
    T("RACECD", 12), I("NE"), I("GA"), I("HI"), T("KAI", 2), T("BASYOCD", 2), T("KAISAI", 2),
    T("RACE", 2), T("YOUBI", 2), T("KOURYU", 1), T("CYUTI", 1), T("IPNTOK", 1), T("HIRSYO", 1),
    T("BEBAHNCD", 2), T("BEBAHN", 18), T("JYOHUK1", 2), T("JYOHUK2", 2), T("NSEIGEN", 1),
    T("JYONS", 1), T("JYOKEN1", 5), T("KUMI1", 2), T("IJYOIKA", 1), T("JYOKEN2", 5), T("KUMI2", 2),
    T("MAEURIF", 1), T("HASOU", 5), T("STIMER", 4), T("STIMEO", 4), T("TENKI", 1), T("BABA", 1),
    T("SEED", 1), I("JUKAIS"), T("TOKU15", 30), T("TOKU7", 14), T("CRECFLG", 1), I("CRNEGAHI"),
    T("CRTIME", 4), T("CRKBAMEI", 30), I("CRKINRYO"), T("CRKISYU", 8), I("KRNEGAHI"),
    T("KRTIME", 4), T("KRKBAMEI", 30), I("KRKINRYO"), T("KRKISYU", 8), T("KRBASYOCD", 2),
    I("RRNEGAHI"), T("RRTIME", 4), T("RRKBAMEI", 30), I("RRKINRYO"), T("RRKISYU", 8),
    T("RRBASYOCD", 2), T("GRADE", 1), T("SHIBADA", 1), T("USA", 1), T("UTISOTO", 1),
    T("COURSE", 1), I("KYORI"), I("TOSU"), I("TRITOS"), T("PACE", 1), I("SHOKIN1"), I("SHOKIN2"),
    I("SHOKIN3"), I("SHOKIN4"), I("SHOKIN5"), I("SHOKIN6"), I("SHOKIN7"), I("HUKASYO"),
    T("THAI1", 8), T("THAI2", 8), T("THAI3", 8), T("HHAI1", 8), T("HHAI2", 8), T("HHAI3", 8),
    T("HHAI4", 8), T("HHAI5", 8), T("WHAI1", 10), T("WHAI2", 10), T("WHAI3", 10), T("UHAI1", 14),
    T("UHAI2", 14), T("UHAI3", 14), T("WDUHAI1", 14), T("WDUHAI2", 14), T("WDUHAI3", 14),
    T("WDUHAI4", 14), T("WDUHAI5", 14), T("WDUHAI6", 14), T("WDUHAI7", 14), I("MKDATE"),
    I("NEGAHI"), T("UTANHAI1", 14, kLater), T("UTANHAI2", 14, kLater), T("UTANHAI3", 14, kLater),
    T("UTANHAI4", 14, kLater), T("UTANHAI5", 14, kLater), T("UTANHAI6", 14, kLater),
    T("TRENHAI1", 16, kLater), T("TRENHAI2", 16, kLater), T("TRENHAI3", 16, kLater),
    T("TTR1", 19, kLater), T("TTR2", 19, kLater), T("TTR3", 19, kLater), T("TTR4", 19, kLater),
    T("TTR5", 19, kLater), T("TTR6", 19, kLater), T("JPNFLG", 1, kStartup),
};

constexpr SchemaColumn kZQSEI1KEIKA[] = {
    T("RACECD", 12), T("AGA8", 20), T("RTIME", 54), T("KEIKA1", 113), T("KEIKA2", 113),
    T("KEIKA3", 113), T("KEIKA4", 113), T("KEIKA5", 113), T("KEIKA6", 113), T("KEIKA7", 113),
    T("KEIKA8", 113), T("KEIKA9", 113), T("HSOU1", 80), T("HSOU2", 80), T("HSOU3", 80),
    T("HSOU4", 80), T("HSOU5", 80), T("HSOU6", 80), I("MKDATE"),
};

// The key in kLeadTables is RACECD, GRADE and GCODE together, so one race can have several rows
// here as long as they differ in GRADE or GCODE.
constexpr SchemaColumn kZQSEI1GCODE[] = {
    T("RACECD", 12), T("GRADE", 1), T("GCODE", 6), T("TOKU15", 30), T("TOUZAI", 1), T("KAI", 2),
    T("KAISAI", 2),
};

// Much of the race's own data from kZQSEI1 is repeated in the row of each runner, keyed by RACECD
// and UMACD. No constraint ties the two tables together, so a change to a race in one doesn't
// reach the other. The last four columns, marked kInferred, have the widths of their namesakes in
// kZQSEI1 and are left out of the shorter text, as JPNFLG is.
constexpr SchemaColumn kZQSEI2[] = {
    T("DATAFLG", 1), T("RACECD", 12), T("UMACD", 7), I("NE"), I("GA"), I("HI"), T("KAI", 2),
    T("BASYOCD", 2), T("KAISAI", 2), T("RACE", 2), T("YOUBI", 2), T("KOURYU", 1), T("CYUTI", 1),
    T("IPNTOK", 1), T("HIRSYO", 1), T("BEBAHNCD", 2), T("BEBAHN", 18), T("JYOHUK1", 2),
    T("JYOHUK2", 2), T("NSEIGEN", 1), T("JYONS", 1), T("JYOKEN1", 5), T("KUMI1", 2),
    T("IJYOIKA", 1), T("JYOKEN2", 5), T("KUMI2", 2), T("TENKI", 1), T("BABA", 1), T("SEED", 1),
    I("JUKAIS"), T("TOKU15", 30), T("TOKU7", 14), T("GRADE", 1), T("SHIBADA", 1), T("USA", 1),
    T("UTISOTO", 1), T("COURSE", 1), I("KYORI"), I("TOSU"), I("TRITOS"), T("PACE", 1), I("WAKBAN"),
    I("UMABAN"), I("GATE"), T("KBAMEI", 30), T("UMAKICD", 2), T("SEIBET", 1), I("NENREI"),
    T("BANUSI", 40), T("BBANUSI", 20), T("BLINK", 1), I("KINRYO"), I("BATAI"), T("ZOUGEN", 3),
    T("BKISYCD", 5), T("KISYU", 32), T("BKISYU", 8), T("TOUZAI", 1), T("KISYOZOK", 2),
    T("BKKYUSCD", 5), T("MINARAI", 1), T("KAWARIF", 1), T("BKYUSCD", 5), T("KYUSYA", 32),
    T("BKYUSYA", 8), T("KYSYOZOK", 2), T("RTMKMM", 1), T("BYOSO", 1), T("YOSO", 1), T("TKKFLG", 1),
    T("TKKSKYCD", 8), I("TKNEGAHI"), T("TKBASYO", 6), T("TKCOURSE", 2), T("TKBABA", 2),
    T("TK8F", 6), T("TK7F", 6), T("TK6F", 6), T("TK5F", 6), T("TK4F", 6), T("TK3F", 6),
    T("TK1F", 6), T("TKNANBU", 1), T("TKASIRO", 6), T("TKYAJIR", 1), T("TKZF", 40), I("NINKI"),
    T("ODDS", 5), T("CYAKJUN", 2), T("CYAKFUK", 2), T("NYUCYAK", 2), T("TKESIF", 1), I("SPSISU"),
    T("RECNIN", 1), T("KTIME", 5), T("CYAKUS1", 2), T("CYAKUS2", 1), T("TIMESA", 3),
    T("UZENH3", 3), T("UKOUH3", 3), I("TUKA1"), I("TUKA2"), I("TUKA3"), I("TUKA4"), T("ITID4", 1),
    T("KBASYO", 20), T("BM1OR2", 30), T("BM1OR2TIME", 4), I("MKDATE"), T("SYUBOCD", 7),
    I("NEGAHI"), T("JPNFLG", 1, kStartup), T("MAEURIF", 1, kInferred), T("HASOU", 5, kInferred),
    T("STIMER", 4, kInferred), T("STIMEO", 4, kInferred),
};

// The race head of the race card and of the special registrations.
constexpr SchemaColumn kRaceHead[] = {
    T("RACECD", 12), I("NE"), I("GA"), I("HI"), T("KAI", 2), T("BASYOCD", 2), T("KAISAI", 2),
    T("RACE", 2), T("YOUBI", 2), T("CYUTI", 1), T("IPNTOK", 1), T("HIRSYO", 1), T("BEBAHNCD", 2),
    T("BEBAHN", 18), T("JYOHUK1", 2), T("JYOHUK2", 2), T("NSEIGEN", 1), T("JYONS", 1),
    T("JYOKEN1", 5), T("MAEURIF", 1), T("HASOU", 5), T("STIMER", 4), T("STIMEO", 4), I("JUKAIS"),
    T("TOKU15", 30), T("TOKU7", 14), T("CRECFLG", 1), I("CRNEGAHI"), T("CRTIME", 4),
    T("CRKBAMEI", 30), I("CRKINRYO"), T("CRKISYU", 8), I("KRNEGAHI"), T("KRTIME", 4),
    T("KRKBAMEI", 30), I("KRKINRYO"), T("KRKISYU", 8), T("KRBASYOCD", 2), I("RRNEGAHI"),
    T("RRTIME", 4), T("RRKBAMEI", 30), I("RRKINRYO"), T("RRKISYU", 8), T("RRBASYOCD", 2),
    T("GRADE", 1), T("SHIBADA", 1), T("USA", 1), T("UTISOTO", 1), T("COURSE", 1), I("KYORI"),
    I("TOSU"), I("TRITOS"), T("PACE", 1), I("SHOKIN1"), I("SHOKIN2"), I("SHOKIN3"), I("SHOKIN4"),
    I("SHOKIN5"), I("HUKASYO"),
};

// MKDATE comes before JPNFLG here, while kTok1Tail has them the other way round. ZQDEN1 and ZQTOK1
// share the head but not this order, so values given by position for one table would land in the
// wrong columns of the other.
constexpr SchemaColumn kDen1Tail[] = {
    I("MKDATE"), T("JPNFLG", 1, kStartup),
};
constexpr auto kZQDEN1 = join(kRaceHead, kDen1Tail);

// The runner rows of the race card and of the special registrations; the
// rating that ends both came to the race card later.
constexpr SchemaColumn kRunnerRow[] = {
    T("RACECD", 12), T("UMACD", 7), I("WAKBAN"), I("UMABAN"), T("KBAMEI", 30), T("UMAKICD", 2),
    T("SEIBET", 1), I("NENREI"), T("BANUSI", 40), T("BBANUSI", 20), T("BLINK", 1), I("KINRYO"),
    T("BKISYCD", 5), T("KISYU", 32), T("BKISYU", 8), T("TOUZAI", 1), T("KISYOZOK", 2),
    T("BKKYUSCD", 5), T("MINARAI", 1), T("KAWARIF", 1), T("BKYUSCD", 5), T("KYUSYA", 32),
    T("BKYUSYA", 8), T("KYSYOZOK", 2), T("RTMKMM", 1), T("BYOSO", 1), T("TKKFLG1", 1),
    T("TKKSKYCD1", 8), I("TKNEGAHI1"), T("TKBASYO1", 6), T("TKCOURSE1", 2), T("TKBABA1", 2),
    T("TK8F1", 6), T("TK7F1", 6), T("TK6F1", 6), T("TK5F1", 6), T("TK4F1", 6), T("TK3F1", 6),
    T("TK1F1", 6), T("TKNANBU1", 1), T("TKASIRO1", 6), T("TKYAJIR1", 1), T("TKZF1", 40),
    T("TKKFLG2", 1), T("TKKSKYCD2", 8), I("TKNEGAHI2"), T("TKBASYO2", 6), T("TKCOURSE2", 2),
    T("TKBABA2", 2), T("TK8F2", 6), T("TK7F2", 6), T("TK6F2", 6), T("TK5F2", 6), T("TK4F2", 6),
    T("TK3F2", 6), T("TK1F2", 6), T("TKNANBU2", 1), T("TKASIRO2", 6), T("TKYAJIR2", 1),
    T("TKZF2", 40), T("TKKFLG3", 1), T("TKKSKYCD3", 8), I("TKNEGAHI3"), T("TKBASYO3", 6),
    T("TKCOURSE3", 2), T("TKBABA3", 2), T("TK8F3", 6), T("TK7F3", 6), T("TK6F3", 6), T("TK5F3", 6),
    T("TK4F3", 6), T("TK3F3", 6), T("TK1F3", 6), T("TKNANBU3", 1), T("TKASIRO3", 6),
    T("TKYAJIR3", 1), T("TKZF3", 40), T("TKAF", 1), T("TKA", 86), I("MKDATE"), T("SYUBOCD", 7),
};

constexpr SchemaColumn kDen2Tail[] = {T("RATING", 3, kLater)};
constexpr auto kZQDEN2 = join(kRunnerRow, kDen2Tail);

// The forecast odds and the final odds of a race: one layout.
constexpr SchemaColumn kOddsRow[] = {
    T("RACECD", 12), T("TAN", 90), T("WAKU", 180), T("UMA01", 119), T("UMA02", 112),
    T("UMA03", 105), T("UMA04", 98), T("UMA05", 91), T("UMA06", 84), T("UMA07", 77),
    T("UMA08", 70), T("UMA09", 63), T("UMA10", 56), T("UMA11", 49), T("UMA12", 42), T("UMA13", 35),
    T("UMA14", 28), T("UMA15", 21), T("UMA16", 14), T("UMA17", 7), I("MKDATE"),
    T("YMFLG", 1, kLater), T("MTIME", 4, kLater), I("TOSU", kLater), T("JPNFLG", 1, kStartup),
};

// The two kConvert columns follow MKDATE, so MKDATE is the last column only in the shorter text.
// Code that counts columns from the end would get different ones in the two forms.
constexpr SchemaColumn kZQPED[] = {
    T("UMACD", 7), T("SEDCD", 1), T("KBAMEI", 34), T("EBAMEI", 34), T("YUNYUF", 1), I("SEINEN"),
    T("KEIROCD", 2), T("BKESYCD", 2), T("FCODE", 7), T("MCODE", 7), I("MKDATE"),
    T("FAMILYNO", 3, kConvert), T("SANCHI", 3, kConvert),
};

constexpr SchemaColumn kZQPHORSE[] = {
    T("UMACD", 7), T("FCODE", 7), T("MCODE", 7), I("MKDATE"), T("FAMILYNO", 3, kConvert),
};

constexpr SchemaColumn kZQKKCOM[] = {
    T("RACECD", 12), T("UMACD", 7), M("KKCOM"), I("MKDATE"),
};

constexpr SchemaColumn kZQJCOM[] = {
    T("RACECD", 12), T("UMACD", 7), M("JCOM"), I("MKDATE"),
};

// After RDATE and KCNT come three groups of nine columns with the same layout. The last digit of
// RACEKCODE, KAIHI, SEIRCNT and DENRCNT is the group. YOBI has two digits, first the group and
// then the place from 1 to 5, so YOBI23 is the third of group 2.
constexpr SchemaColumn kZQCALENDER[] = {
    I("RDATE"), I("KCNT"), T("RACEKCODE1", 10), T("KAIHI1", 4), I("SEIRCNT1"), I("DENRCNT1"),
    I("YOBI11"), I("YOBI12"), I("YOBI13"), I("YOBI14"), I("YOBI15"), T("RACEKCODE2", 10),
    T("KAIHI2", 4), I("SEIRCNT2"), I("DENRCNT2"), I("YOBI21"), I("YOBI22"), I("YOBI23"),
    I("YOBI24"), I("YOBI25"), T("RACEKCODE3", 10), T("KAIHI3", 4), I("SEIRCNT3"), I("DENRCNT3"),
    I("YOBI31"), I("YOBI32"), I("YOBI33"), I("YOBI34"), I("YOBI35"),
};

// The table has no key, so the database doesn't limit it to one row; code that writes it has to
// clear or update the old row itself if it wants just one.
constexpr SchemaColumn kZQYEAR[] = {
    I("MINYEARSEI"), I("MAXYEARSEI"), I("MINYEARDEN"), I("MAXYEARDEN"),
};

// The lists of dams, sires' sires and sires' dams: a horse and its name.
constexpr SchemaColumn kHorseNames[] = {
    T("UMACD", 7), T("BAMEI", 34),
};

// This list and the other name lists have a null key in kTrailTables, and their indexes are not
// unique. The database therefore accepts the same name twice, and keeping duplicates out is up to
// the code that fills the list.
constexpr SchemaColumn kZQBANUSILIST[] = {
    T("BANUSI", 40),
};

constexpr SchemaColumn kZQSEISANLIST[] = {
    T("SEISAN", 40),
};

constexpr SchemaColumn kTok1Tail[] = {
    T("JPNFLG", 1), I("MKDATE"),
};
constexpr auto kZQTOK1 = join(kRaceHead, kTok1Tail);

// RATING has the default origin here but kLater in kDen2Tail, because an origin is relative to the
// column's own table: ZQTOK2 has it in both creation texts, ZQDEN2 only in the complete one.
constexpr SchemaColumn kTok2Tail[] = {T("RATING", 3)};
constexpr auto kZQTOK2 = join(kRunnerRow, kTok2Tail);

// NAME alone is the key, so a file has one row whatever its TYPECD. MKDATE is text of eight
// characters here and in the other tables whose names begin with ZQ3, not the integer of the older
// tables. Written as yyyymmdd, it sorts by date when compared byte by byte, which is how
// ZQB_IsDownloadedZq3 compares it.
constexpr SchemaColumn kZQ3DLFILE[] = {
    T("NAME", 32), T("TYPECD", 4), T("MKDATE", 8),
};

constexpr SchemaColumn kZQ3SEI3[] = {
    T("RACECD", 12), M("SEISAI"), T("MKDATE", 8),
};

constexpr SchemaColumn kZQ3DEN1[] = {
    T("RACECD", 12), T("TANPYO", 8), T("TENKAI1", 12), T("TENKAI2", 12), T("TENKAI3", 12),
    T("TENKAI4", 12), T("YOSOU2", 12), T("MKDATE", 8),
};

// UMABAN is text here and part of the key, but an integer in kRunnerRow. As text, '1' and '01' are
// two different keys, so writers have to agree on one form, and a comparison with ZQDEN2 needs a
// conversion. YOSOU2 is 1 wide here and 12 in kZQ3DEN1.
constexpr SchemaColumn kZQ3DEN2[] = {
    T("RACECD", 12), T("UMABAN", 2), T("UMACD", 7), T("YOSOU2", 1), T("TANPYO", 24), T("HONSU", 9),
    T("SPINDEX", 25), T("ROTE", 16), T("KYUYO", 60), T("BBSEI", 12), T("MKDATE", 8),
};

// TOSU is text of two characters in this and the next two lists, whereas kOddsRow holds it as an
// integer. The odds themselves are memo columns, which have no width to outgrow.
constexpr SchemaColumn kZQ3YODDS2[] = {
    T("RACECD", 12), T("TOSU", 2), T("MKDATE", 8), M("EXACTA"), M("TRIO"),
};

constexpr SchemaColumn kZQ3KODDS2[] = {
    T("RACECD", 12), T("TOSU", 2), T("MKDATE", 8), M("SHOW"), M("WIDE"), M("EXACTA"), M("TRIO"),
};

constexpr SchemaColumn kZQ3KODDS3[] = {
    T("RACECD", 12), T("TOSU", 2), T("MKDATE", 8), M("TRIFECTA"),
};

constexpr SchemaColumn kZQ3DANWA[] = {
    T("RACECD", 12), T("UMACD", 7), T("MKDATE", 8), M("DANWA"),
};

// CHECK is a word of SQL, so its name is written through quoted. ZQB_mk_newDB inserts '1' without
// naming a column, which works only while the table has exactly one. As the column is also the
// key, a second insert of the same value is refused.
constexpr SchemaColumn kZQ3MAKE[] = {
    T("CHECK", 1),
};

// The two base-time tables: one layout.
constexpr SchemaColumn kBaseTime[] = {
    I("NE"), T("BASYOCD", 2), T("KAI", 2), T("SHIBADA", 1), I("KYORI"), I("BTIME"),
};

constexpr SchemaColumn kZQNEWINDEX[] = {
    T("RACECD", 12), T("UMANO", 2), I("ZQIDX"),
};

// YMD and PLC form the key, so there is at most one CV for each pair of them.
constexpr SchemaColumn kZQCVTIME[] = {
    I("YMD"), I("PLC"), I("CV"),
};

// The code tables, places 17 to 57 of the creation catalogue in its order:
// a code column (the key) and the text NAIYO of each code.
struct CodeTable {
    const char* name;
    // Serves twice: as the name of the first column in kCodeColumns and as the key in kTables.
    // Using one field for both is what makes schema_create_text find the key among the columns.
    const char* code;
    int code_width;
    int text_width;
};

// The order matters, because kTables numbers these entries by position: ZQBASYO gets 17, ZQJYOKEN
// 18 and, as the 41st, ZQYUNYUF 57. An entry put in the middle would shift the numbers after it,
// and the last would then collide with ZQCALENDER, which is fixed at 58.
constexpr CodeTable kCodeTables[] = {
    {"ZQBASYO", "BASYOCD", 2, 8},
    {"ZQJYOKEN", "JYOKEN", 5, 30},
    {"ZQJYOHUKA", "JYOHUK", 2, 30},
    {"ZQUMAKI", "UMAKICD", 2, 20},
    {"ZQKEIRO", "KEIROCD", 2, 4},
    {"ZQKESSYU", "BKESYCD", 2, 8},
    {"ZQSANTI", "SANTICD", 3, 6},
    {"ZQSEIBET", "SEIBET", 1, 4},
    {"ZQYOUBI1", "YOUBI1", 1, 16},
    {"ZQYOUBI2", "YOUBI2", 1, 2},
    {"ZQCYUTI", "CYUTI", 1, 16},
    {"ZQIPNTOK", "IPNTOK", 1, 6},
    {"ZQHIRSYO", "HIRSYO", 1, 4},
    {"ZQGRADE", "GRADE", 1, 3},
    {"ZQBEBAHN", "BEBAHNCD", 2, 10},
    {"ZQJYOHUKA2", "JYOHUK2", 1, 8},
    {"ZQNSEIGEN", "NSEIGEN", 1, 20},
    {"ZQJYONS", "JYONS", 1, 10},
    {"ZQIJYOIKA", "IJYOIKA", 1, 12},
    {"ZQDASHIBA", "DASHIBA", 1, 6},
    {"ZQUSA", "USA", 1, 4},
    {"ZQUTISOTO", "UTISOTO", 1, 6},
    {"ZQCOURSE", "COURSE", 1, 4},
    {"ZQPACE", "PACE", 1, 1},
    {"ZQTENKI", "TENKI", 1, 4},
    {"ZQBABA", "BABA", 1, 4},
    {"ZQKMID1", "KMID1", 1, 8},
    {"ZQKMID2", "KMID2", 2, 12},
    {"ZQBYOSO", "BYOSO", 1, 2},
    {"ZQCYAKFUK", "CYAKFUK", 2, 8},
    {"ZQTKESIF", "TKESIF", 1, 8},
    {"ZQCYAKUS2", "CYAKUS2", 1, 8},
    {"ZQITID4", "ITID4", 1, 4},
    {"ZQTKYAJIR", "TKYAJIR", 1, 8},
    {"ZQTOUZAI", "TOUZAI", 1, 4},
    {"ZQRTMKMM", "RTMKMM", 1, 6},
    {"ZQTKYO", "TKYO", 1, 2},
    {"ZQKOUSETU", "KOUSETU", 1, 2},
    {"ZQSHIKAKU", "SHIKAKU", 1, 8},
    {"ZQDELFLG", "DELFLG", 1, 4},
    {"ZQYUNYUF", "YUNYUF", 1, 6},
};

// Builds the two columns of each code table at compile time, index for index with kCodeTables. It
// has to stand before kTables, whose initializer reads it.
constexpr auto kCodeColumns = [] {
    std::array<std::array<SchemaColumn, 2>, std::size(kCodeTables)> out{};
    // Entry 1, for example, becomes JYOKEN with width 5 and NAIYO with width 30. Both take the
    // default origin, so a code table has the same text in both forms.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = {T(kCodeTables[i].code, kCodeTables[i].code_width), T("NAIYO", kCodeTables[i].text_width)};
    return out;
}();

// The tables before the code tables, and those after them.
constexpr SchemaTable kLeadTables[] = {
    {"ZQHORSE", 0, Origin::kCreated, "UMACD", kZQHORSE},
    {"ZQHORSEFM", 1, Origin::kCreated, "UMACD", kZQHORSEFM},
    {"ZQJOCKEY", 2, Origin::kCreated, "BKISYCD", kZQJOCKEY},
    {"ZQSTABLE", 3, Origin::kCreated, "BKYUSCD", kZQSTABLE},
    {"ZQSIRE", 4, Origin::kCreated, "SYUBOCD", kZQSIRE},
    {"ZQSEI1", 5, Origin::kCreated, "RACECD", kZQSEI1},
    {"ZQSEI1KEIKA", 6, Origin::kCreated, "RACECD", kZQSEI1KEIKA},
    {"ZQSEI1GCODE", 7, Origin::kCreated, "RACECD,GRADE,GCODE", kZQSEI1GCODE},
    {"ZQSEI2", 8, Origin::kCreated, "RACECD,UMACD", kZQSEI2},
    {"ZQDEN1", 9, Origin::kCreated, "RACECD", kZQDEN1},
    {"ZQDEN2", 10, Origin::kCreated, "RACECD,UMACD", kZQDEN2},
    {"ZQYODDS", 11, Origin::kCreated, "RACECD", kOddsRow},
    {"ZQKODDS", 12, Origin::kCreated, "RACECD", kOddsRow},
    {"ZQPED", 13, Origin::kCreated, "UMACD", kZQPED},
    {"ZQPHORSE", 14, Origin::kCreated, "UMACD", kZQPHORSE},
    {"ZQKKCOM", 15, Origin::kCreated, "RACECD,UMACD", kZQKKCOM},
    {"ZQJCOM", 16, Origin::kCreated, "RACECD,UMACD", kZQJCOM},
};

// A catalogue number of -1 makes ZQB_mk_table pass the table over; ZQB_mk_newDB ignores the number
// and creates these too. A null key means no primary key. ZQTOK2 has the runner columns of ZQDEN2
// but another key, WAKBAN and UMABAN in place of UMACD, so there the same UMACD may occur more
// than once in a race.
constexpr SchemaTable kTrailTables[] = {
    {"ZQCALENDER", 58, Origin::kCreated, "RDATE", kZQCALENDER},
    {"ZQYEAR", 59, Origin::kCreated, nullptr, kZQYEAR},
    {"ZQHMLIST", 60, Origin::kCreated, nullptr, kHorseNames},
    {"ZQBANUSILIST", 61, Origin::kCreated, nullptr, kZQBANUSILIST},
    {"ZQSEISANLIST", 62, Origin::kCreated, nullptr, kZQSEISANLIST},
    {"ZQSFLIST", 63, Origin::kCreated, nullptr, kHorseNames},
    {"ZQSMLIST", 64, Origin::kCreated, nullptr, kHorseNames},
    {"ZQTOK1", -1, Origin::kLater, "RACECD", kZQTOK1},
    {"ZQTOK2", -1, Origin::kLater, "RACECD,WAKBAN,UMABAN", kZQTOK2},
    {"ZQ3DLFILE", -1, Origin::kStartup, "NAME", kZQ3DLFILE},
    {"ZQ3SEI3", -1, Origin::kConvert, "RACECD", kZQ3SEI3},
    {"ZQ3DEN1", -1, Origin::kConvert, "RACECD", kZQ3DEN1},
    {"ZQ3DEN2", -1, Origin::kConvert, "RACECD,UMABAN", kZQ3DEN2},
    {"ZQ3YODDS2", -1, Origin::kConvert, "RACECD", kZQ3YODDS2},
    {"ZQ3KODDS2", -1, Origin::kConvert, "RACECD", kZQ3KODDS2},
    {"ZQ3KODDS3", -1, Origin::kConvert, "RACECD", kZQ3KODDS3},
    {"ZQ3DANWA", -1, Origin::kConvert, "RACECD,UMACD", kZQ3DANWA},
    {"ZQ3MAKE", -1, Origin::kConvert, "CHECK", kZQ3MAKE},
    {"ZQBASETIME1", -1, Origin::kLater, "NE,BASYOCD,KAI,SHIBADA,KYORI", kBaseTime},
    {"ZQBASETIME2", -1, Origin::kLater, "NE,BASYOCD,KAI,SHIBADA,KYORI", kBaseTime},
    {"ZQNEWINDEX", -1, Origin::kLater, "RACECD,UMANO", kZQNEWINDEX},
    {"ZQCVTIME", -1, Origin::kLater, "YMD,PLC", kZQCVTIME},
};

// Joins the three lists into one array of 17, 41 and 22 tables, 80 in all. The numbers in
// kLeadTables are written by hand and equal their places, which is why n stands at 17 when the
// code tables begin. A table added to kLeadTables would move the number of every code table.
constexpr auto kTables = [] {
    std::array<SchemaTable, std::size(kLeadTables) + std::size(kCodeTables) + std::size(kTrailTables)> out{};
    std::size_t n = 0;
    for (const SchemaTable& t : kLeadTables) out[n++] = t;
    // A code table's place in the catalogue is its place in the list.
    for (std::size_t i = 0; i < std::size(kCodeTables); ++i, ++n)
        out[n] = {kCodeTables[i].name, static_cast<int>(n), Origin::kCreated, kCodeTables[i].code, kCodeColumns[i]};
    // These tables keep the numbers written in kTrailTables, which are not derived from n. The
    // place in the array and the catalogue number therefore part at ZQTOK1, which stands at place
    // 65 and has the number -1.
    for (const SchemaTable& t : kTrailTables) out[n++] = t;
    return out;
}();

// ZQB_mk_newDB runs these after all tables exist. Plain create index fails if the index is already
// there, so the list suits a new database and not a repeated run. The indexed columns are of
// origin kCreated, so both forms of the tables have them. A key such as RACECD,UMACD is of little
// help in a search by UMACD alone, which ZQSEI2_I1 and ZQDEN2_I1 serve.
constexpr const char* kIndexTexts[] = {
    "create index ZQSEI2_I1 on ZQSEI2(UMACD)",
    "create index ZQSEI2_I2 on ZQSEI2(NEGAHI)",
    "create index ZQSEI2_I3 on ZQSEI2(SYUBOCD)",
    "create index ZQSEI2_I4 on ZQSEI2(BKISYCD)",
    "create index ZQSEI2_I5 on ZQSEI2(BKYUSCD)",
    "create index ZQSEI1_I1 on ZQSEI1(NEGAHI)",
    "create index ZQDEN2_I1 on ZQDEN2(UMACD)",
    "create index ZQDEN1_I1 on ZQDEN1(NE,GA,HI)",
    "create index ZQHORSE_I1 on ZQHORSE(MCODE)",
    "create index ZQHMLIST_I1 on ZQHMLIST(UMACD)",
    "create index ZQBANUSILIST_I1 on ZQBANUSILIST(BANUSI)",
    "create index ZQSEISANLIST_I1 on ZQSEISANLIST(SEISAN)",
    "create index ZQSFLIST_I1 on ZQSFLIST(UMACD)",
    "create index ZQSMLIST_I1 on ZQSMLIST(UMACD)",
};

// Column names that are words of SQLite's grammar are written in brackets,
// which both Access and SQLite read as a quoted name.
bool is_reserved(std::string_view name) { return name == "CHECK"; }

// CHECK becomes [CHECK], while UMACD is returned unchanged. A new column named with a reserved
// word must be added to is_reserved, or the creation text won't parse. Table names don't pass
// through here.
std::string quoted(std::string_view name) {
    return is_reserved(name) ? "[" + std::string(name) + "]" : std::string(name);
}

}  // namespace

// The span views a constant array of static lifetime, so it and pointers to its tables stay valid
// while the program runs. Its order is the order in which ZQB_mk_table and ZQB_mk_newDB create the
// tables.
std::span<const SchemaTable> schema_tables() { return kTables; }

// Searches from the front and compares exactly, so "zqhorse" is not found. The result points into
// kTables and must not be freed; an unknown name gives null.
const SchemaTable* schema_find(std::string_view table) {
    for (const auto& t : kTables)
        if (table == t.name) return &t;
    return nullptr;
}

// Looks at the whole list whatever the origin. A column found here, such as JPNFLG of ZQSEI1, may
// thus be absent from a database made with the shorter text.
const SchemaColumn* schema_find_column(const SchemaTable& t, std::string_view column) {
    for (const auto& c : t.columns)
        if (column == c.name) return &c;
    return nullptr;
}

std::string schema_type_text(const SchemaColumn& c) {
    switch (c.type) {
        case ColType::kInt:
            return "INTEGER";
        case ColType::kMemo:
            // A bare MEMO would get numeric affinity in SQLite and turn '0012'
            // into 12; LONGVARCHAR has text affinity and the driver reports it
            // as a long text, as the Access driver does a memo.
            return "LONGVARCHAR";
        case ColType::kText:
            break;
    }
    // Only text columns arrive here, as the other two types return inside the switch; a width of 7
    // gives TEXT(7).
    return "TEXT(" + std::to_string(c.width) + ")";
}

// With complete false the text has just the columns of origin kCreated, as ZQB_mk_table wants;
// with true it has them all, as ZQB_mk_newDB wants. A key of one column is written beside that
// column, a longer one as a clause at the end. ZQUSA gives "create table ZQUSA (USA TEXT(1)
// CONSTRAINT KEYDATA PRIMARY KEY,NAIYO TEXT(4))".
std::string schema_create_text(const SchemaTable& t, bool complete) {
    // A std::string must not be made from a null pointer, so a missing key becomes an empty
    // string. The tests below still ask t.key, and a table such as ZQYEAR then gets no constraint.
    std::string key = t.key ? t.key : "";
    bool single_key = t.key && key.find(',') == std::string::npos;
    std::string sql = "create table ";
    sql += t.name;
    sql += " (";
    bool first = true;
    for (const auto& c : t.columns) {
        // A key column has to be of origin kCreated. The clause for longer keys is written from
        // t.key without looking at the origin, so it would otherwise name a column that was
        // skipped here.
        if (!complete && c.origin != Origin::kCreated) continue;
        // The comma depends on what has been written, not on the place in the list, so skipped
        // columns leave no doubled or trailing comma.
        if (!first) sql += ",";
        first = false;
        sql += quoted(c.name);
        sql += " ";
        sql += schema_type_text(c);
        // The key is matched by its exact name. If it were spelled differently from the column, no
        // column would match and the table would be created without a primary key and without an
        // error.
        if (single_key && key == c.name) sql += " CONSTRAINT KEYDATA PRIMARY KEY";
    }
    if (t.key && !single_key) {
        sql += ",CONSTRAINT KEYDATA PRIMARY KEY(";
        // Views the characters of key, which has to stay unchanged while the loop runs. The parts
        // are cut at commas alone, so a blank in the key list would become part of a column name.
        std::string_view rest = key;
        bool first_key = true;
        while (!rest.empty()) {
            auto comma = rest.find(',');
            if (!first_key) sql += ", ";
            first_key = false;
            sql += quoted(rest.substr(0, comma));
            // For "YMD,PLC" the first round writes YMD and leaves "PLC". The second finds no
            // comma, so substr(0, npos) takes all of it and rest becomes empty, which ends the
            // loop with "YMD, PLC" between the brackets.
            rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        }
        sql += ")";
    }
    sql += ")";
    return sql;
}

std::span<const char* const> schema_index_texts() { return kIndexTexts; }

}  // namespace tfstore
