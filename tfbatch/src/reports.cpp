// The detailed and the tipster report: race header, runner rows with the
// theories' marks, and the bets with odds or with the tipster's combined
// ranking.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tfbase/fields.h"
#include "tfbatch/kinds.h"
#include "tfbatch/products.h"
#include "tfcore/KOdds.h"
#include "tfcore/KUtil.h"
#include "tflogic/denma.h"

namespace tfbatch {

namespace {

using uchar = unsigned char;

// The records are const, so KUtil must only read through the pointer this gives.
uchar* u(const char* p) { return reinterpret_cast<uchar*>(const_cast<char*>(p)); }

// Record fields stand side by side without terminators, so the digits are copied out, at most 15
// of them, before atoi reads them. A blank field gives 0.
int number_of(const char* field, int n) {
    char buf[16] = {};
    std::memcpy(buf, field, static_cast<std::size_t>(std::min(n, 15)));
    return std::atoi(buf);
}

// The headings have to match the widths written by runner_columns; the DT column belongs to the
// detailed report alone. The callers append one heading per theory.
const char* const detail_columns = "枠 馬     馬名　　　　　　　性齢 斤 騎手　厩舎　　　 DT";
const char* const tipster_columns = "枠 馬     馬名　　　　　　　性齢 斤 騎手　厩舎　　　";
const char* const tipster_labels[5] = {"Ａ", "Ｂ", "Ｃ", "Ｄ", "Ｅ"};
// Five full-width spaces take the ten columns of the two spaces and the kind label before the
// first bet, so that further lines of bets start below it.
const char* const continuation = "　　　　　";

// A block's race, when the reports can show it.
struct BlockRace {
    // A copy of the race record, independent of the loaded data, while runners points to the
    // loaded data itself and is released by the destructor. Copying this struct would therefore
    // release the runners twice.
    RecordBlock<_tagRACEDREC> race;
    void* runners = nullptr;
    int count = 0;  // runner rows written
    ~BlockRace() { release_data(runners); }
    const _tagRACEDHREC& runner(int i) const { return static_cast<const _tagRACEDHREC*>(runners)[i]; }
    const _tagRACEDREC& record() const { return race.data()[0]; }
};

// Exactly one race record and at least one runner; else nothing.
std::unique_ptr<BlockRace> load_race(const char* racecode) {
    // The loaders need a terminated code, while the result's race code is 12 bare characters.
    char code[13] = {};
    std::memcpy(code, racecode, 12);
    void* race = get_denma2code(code);
    if (get_rec_size(race) != 1) {
        release_data(race);
        return nullptr;
    }
    void* runners = get_denmah2code(code, "");
    const int records = get_rec_size(runners);
    if (records < 1) {
        release_data(race);
        release_data(runners);
        return nullptr;
    }
    auto b = std::make_unique<BlockRace>();
    b->race = RecordBlock<_tagRACEDREC>(1);
    if (b->race.empty()) {
        release_data(race);
        release_data(runners);
        return nullptr;
    }
    std::memcpy(b->race.data(), race, sizeof(_tagRACEDREC));
    release_data(race);
    // From here the struct owns the runners. The earlier exits release by hand whatever was loaded
    // up to that point, and a new exit must do the same.
    b->runners = runners;
    // The number of rows never exceeds the records loaded, since runner() does not check its
    // index. A count of 18 with 16 records gives 16 rows, and so does a count of 16 with 18
    // records.
    int tosu = number_of(b->record().TOSU, 2);
    // A blank runner count takes the records'.
    b->count = tosu > 0 ? std::min(tosu, records) : records;
    return b;
}

std::string bets_line(const PredictionResult& r, bool tipster, KOdds* odds) {
    const BatchKind& k = kind_row(r.kind);
    // The detailed report shows odds behind each bet and so fits fewer on a line than the tipster
    // report, which also takes the table's full-width separator instead of the plain one.
    const int per = tipster ? k.per_line_tipster : k.per_line_detail;
    const std::string sep = tipster ? std::string(k.tipster_sep) : std::string(1, k.sep);
    std::string s;
    const int n = r.count < 0 ? 0 : std::min(r.count, 128);
    for (int i = 0; i < n; ++i) {
        // Breaks before a bet, not after it, so a full last line is not followed by an empty one.
        // With five per line, the sixth bet, i = 5, opens the second line. The test for per comes
        // first because the remainder by 0 is undefined.
        if (i > 0 && per > 0 && i % per == 0) s += std::string("\r\n") + continuation;
        s += zen_numbers(r.kind, r.bets[i], sep.c_str());
        if (tipster) {
            s += " ";
            continue;
        }
        std::array<int, 3> num = bet_numbers(r.kind, r.bets[i]);
        std::string text;
        // Missing odds are filled with the kind's dashes, as wide as real odds of that kind, so
        // the columns stay in line.
        if (!odds_text(text, r.kind, num[0], num[1], num[2], odds)) text = k.placeholder;
        s += "(" + text + ") ";
    }
    return s;
}

// The value is in tenths: 25 gives " 2.5" and 123 gives "12.3". From 100.0 on the decimal is
// dropped, so 1234 gives " 123" and the text stays four columns wide up to 99999.
std::string odds_value(int v) {
    char buf[32];
    if (v >= 1000) std::snprintf(buf, sizeof buf, "%4d", v / 10);
    else std::snprintf(buf, sizeof buf, "%2d.%d", v / 10, v % 10);
    return buf;
}

}  // namespace

std::string horse_mark_text(const char* code) {
    static const struct {
        const char* code;
        const char* text;
    } marks[] = {{"05", "(地)"}, {"06", "(外)"}, {"09", "(地)"}, {"10", "(地)"}, {"11", "(外)"}, {"12", "(地)"},
                 {"16", "(外)"}, {"20", "(外)"}, {"21", "[地]"}, {"22", "[地]"}, {"23", "[地]"}, {"24", "[地]"},
                 {"25", "[地]"}, {"26", "[外]"}, {"27", "[外]"}};
    // Just two bytes are compared, as the code field has no terminator. A null or unlisted code
    // gives four spaces, the width of the marks.
    if (code)
        for (const auto& m : marks)
            if (std::memcmp(code, m.code, 2) == 0) return m.text;
    return "    ";
}

// An empty text means no odds and gives an empty result, which odds_text reports as 0. The two
// special texts are replaced by signs padded to the width of a price: nine columns for the kinds
// with a low and a high value, four for the others.
std::string odds_text_of(int kind, const std::string& text, int value, int low, int high) {
    if (text.empty()) return {};
    const bool range = kind == fukusho || kind == wide;
    // The special texts are tested before the numbers, so the values that come with them are not
    // printed.
    if (text == "☆") return range ? "    ※   " : " ※ ";
    if (text == "ﾄﾘｹｼ") return range ? "   取消  " : "取消";
    if (range) return odds_value(low) + "-" + odds_value(high);
    return odds_value(value);
}

// Returns 1 with the text in out, or 0 with out empty when there is no odds object, the kind is
// outside the table or the odds have no text. Numbers that the kind does not use are ignored.
int odds_text(std::string& out, int kind, int a, int b, int c, KOdds* odds) {
    out.clear();
    if (!odds || kind < 0 || kind >= kind_count) return 0;
    std::string text;
    int value = 0, low = 0, high = 0;
    // Each kind asks twice through overloads of one name, first for the text, which tells whether
    // a price can be shown, then for the value or the low and high pair.
    switch (kind) {
    case tansho: odds->tansho(a, text), odds->tansho(a, value); break;
    case fukusho: odds->fukusho(a, text), odds->fukusho(a, low, high); break;
    case wakuren: odds->wakuren(a, b, text), odds->wakuren(a, b, value); break;
    case umaren: odds->umaren(a, b, text), odds->umaren(a, b, value); break;
    case wide: odds->wide(a, b, text), odds->wide(a, b, low, high); break;
    case umatan: odds->umatan(a, b, text), odds->umatan(a, b, value); break;
    case sanren: odds->sanren(a, b, c, text), odds->sanren(a, b, c, value); break;
    case sanrentan: odds->sanrentan(a, b, c, text), odds->sanrentan(a, b, c, value); break;
    }
    out = odds_text_of(kind, text, value, low, high);
    return out.empty() ? 0 : 1;
}

std::string race_header(const _tagRACEDREC& r, bool tipster) {
    const std::string sep = std::string(tipster ? 75 : 70, '-') + "\r\n";
    // Exactly filled by place 2, year 4, KAI 2 and KAISAI 2, with no terminator; getkaisai gets
    // the parts joined in this order although they lie apart in the record.
    char meeting[10];
    std::memcpy(meeting, r.RACECD, 2);
    std::memcpy(meeting + 2, r.NE, 4);
    std::memcpy(meeting + 6, r.KAI, 2);
    std::memcpy(meeting + 8, r.KAISAI, 2);
    bool named = false;
    std::string title = KUtil::getracename(u(r.NE), static_cast<uchar>(r.NSEIGEN[0]), u(r.TOKU15), 30, false, &named);
    // A race without a name gets its class in the title of the tipster report, but only for a
    // class containing "万下" or for exactly "OPEN"; with other classes the title stays as it is.
    if (tipster && !named) {
        std::string name, grade;
        KUtil::setclass(name, grade, static_cast<uchar>(r.GRADE[0]), static_cast<uchar>(r.JPNFLG[0]), u(r.JYOKEN1), 5,
                        true);
        const std::string cls = name + grade;
        const auto man = cls.find("万下");
        if (man != std::string::npos) title += cls;
        else if (cls == "OPEN") title += "オープン";
    }
    std::string s = sep;
    s += "■" + KUtil::getkaisai(u(meeting), true) + KUtil::getzennum(u(r.RACECD + 10)) + "R " + title + "\r\n";
    s += sep;
    // Start time and distance are taken by fixed length, 5 and 4 bytes, because the fields are not
    // terminated.
    s += KUtil::getdate(u(r.RACECD + 2)) + " " + std::string(r.HASOU, 5) + "発走 " +
         KUtil::getsibada(static_cast<uchar>(r.SHIBADA[0]), static_cast<uchar>(r.NSEIGEN[0])) +
         KUtil::getlr(static_cast<uchar>(r.USA[0])) + KUtil::getuchi(static_cast<uchar>(r.UTISOTO[0])) +
         KUtil::getcourse(static_cast<uchar>(r.COURSE[0])) + " " + std::string(r.KYORI, 4) + "ｍ\r\n";
    const int year = number_of(r.NE, 4);
    s += KUtil::getjouken(static_cast<uchar>(r.NSEIGEN[0]), year) + KUtil::getclass(u(r.JYOKEN1), 5, true, nullptr);
    if (std::string g = KUtil::getgrade(static_cast<uchar>(r.GRADE[0]), static_cast<uchar>(r.JPNFLG[0])); !g.empty())
        s += "(" + g + ")";
    std::string f1 = KUtil::getjkfuka1(u(r.JYOHUK1)), f2 = KUtil::getjkfuka2(u(r.JYOHUK2));
    if (!f1.empty() || !f2.empty()) s += " " + f1 + f2;
    if (std::string remark = KUtil::delendspc(u(r.BEBAHN), 18); !remark.empty()) s += " " + remark;
    s += "\r\n\r\n";
    return s;
}

// Builds the fixed-width part of a runner's row, to which the reports add the marks. Names are cut
// or padded to a byte width, and missing values are replaced by blanks or a default so that the
// later columns do not shift.
std::string runner_columns(const _tagRACEDHREC& h, bool detailed) {
    char buf[64];
    // A bracket number that is not a digit is shown as 0.
    std::snprintf(buf, sizeof buf, "[%d]%2d", h.WAKBAN[0] >= '0' && h.WAKBAN[0] <= '9' ? h.WAKBAN[0] - '0' : 0,
                  number_of(h.UMABAN, 2));
    std::string s = buf;
    s += horse_mark_text(h.UMAKICD);
    s += h.BLINK[0] != ' ' && h.BLINK[0] != '\0' ? "B" : " ";
    s += pad_chars(std::string_view(h.KBAMEI, sizeof h.KBAMEI), 18);
    std::string sex = KUtil::getseibetu(static_cast<uchar>(h.SEIBET[0]));
    s += sex == "ｾﾝ" ? "セ" : sex;
    s += KUtil::getzennum(u(h.NENREI)) + " ";
    const int weight = number_of(h.KINRYO, 3);
    // The weight is in tenths. Whole values drop the last digit and get a space instead, 550
    // giving "55 ", while 545 is printed as "545"; both take three columns.
    if (weight % 10 == 0) std::snprintf(buf, sizeof buf, "%2d ", weight / 10);
    else std::snprintf(buf, sizeof buf, "%3d", weight);
    s += buf;
    s += pad_chars(std::string_view(h.BKISYU, sizeof h.BKISYU), 6);
    switch (h.RTMKMM[0]) {
    case '1': s += "(栗)"; break;
    case '2': s += "(南)"; break;
    case '3': s += "(北)"; break;
    // Any other value, a blank included, gets this mark.
    default: s += "(招)"; break;
    }
    s += pad_chars(std::string_view(h.BKYUSYA, sizeof h.BKYUSYA), 6);
    // Only the detailed report has this column, in line with the DT heading; an unlisted value
    // leaves three spaces.
    if (detailed) {
        switch (h.BYOSO[0]) {
        case '0': s += " ◎"; break;
        case '1': s += " ○"; break;
        case '2': s += " ▲"; break;
        case '3': s += " △"; break;
        case '4': s += " ×"; break;
        default: s += "   "; break;
        }
    }
    return s;
}

// Ranks beyond 6, and rank 0 or below, earn nothing.
int tipster_points(int rank) {
    static const int points[] = {20, 15, 12, 10, 8, 6};
    return rank >= 1 && rank <= 6 ? points[rank - 1] : 0;
}

// Adds up the points each runner gets from the block's theories and ranks the runners by the sum.
// Ranks 1 and 3 give 20 + 12 = 32 points, ahead of 2 and 2 with 30. The result stays in row order,
// and position, counted from 0, tells the place in the ranking.
std::vector<TipsterEntry> tipster_scores(const Block& block, int runners) {
    std::vector<TipsterEntry> e(static_cast<std::size_t>(std::clamp(runners, 0, 128)));
    for (std::size_t i = 0; i < e.size(); ++i) e[i].row = static_cast<int>(i);
    for (const PredictionResult* r : block)
        for (TipsterEntry& x : e) {
            const int rank = r->ranks[x.row];
            if (rank < 1 || rank > 128) continue;
            const int p = tipster_points(rank);
            x.points += p;
            // Counts the theories that gave points, so a runner ranked seventh or lower by a
            // theory gains nothing from it in a tie.
            if (p > 0) ++x.count;
        }
    // A copy is sorted, so that e can still be indexed by row when the places are written back.
    std::vector<TipsterEntry> order = e;
    std::stable_sort(order.begin(), order.end(), [](const TipsterEntry& a, const TipsterEntry& b) {
        if (a.points != b.points) return a.points > b.points;
        // Equal points go to the runner backed by more theories: ranks 3 and 5 give 12 + 8 = 20
        // from two and beat a single first place with 20. After that the earlier row wins, so no
        // two runners share a place.
        if (a.count != b.count) return a.count > b.count;
        return a.row < b.row;
    });
    for (std::size_t i = 0; i < order.size(); ++i) e[static_cast<std::size_t>(order[i].row)].position = static_cast<int>(i);
    return e;
}

std::string make_report(std::span<const PredictionResult> sorted, const Marks& marks, ZOrivuDI* db) {
    std::string s;
    // A race with more than five theories fills several blocks. Each is printed as a section of
    // its own with header and runners, and the numbering starts again at R1.
    for (const Block& block : make_blocks(sorted)) {
        auto race = load_race(block.front()->racecode);
        // A race that cannot be loaded is left out together with its bets; the other blocks still
        // appear.
        if (!race) continue;
        s += race_header(race->record(), false);
        s += detail_columns;
        char buf[32];
        for (std::size_t k = 0; k < block.size(); ++k) {
            std::snprintf(buf, sizeof buf, " R%d", static_cast<int>(k + 1));
            s += buf;
        }
        s += "\r\n";
        for (int row = 0; row < race->count; ++row) {
            s += runner_columns(race->runner(row), true);
            // The rank's own mark is used here, without the moving on to a free mark that
            // fill_print_record does for the print records.
            for (const PredictionResult* r : block) s += " " + marks.of_rank(r->ranks[row]);
            s += "\r\n";
        }
        s += "\r\n";
        const std::string code(block.front()->racecode, 12);
        std::unique_ptr<KOdds> odds;
        try {
            odds = std::make_unique<KOdds>(db, code, number_of(race->record().TOSU, 2), false, true);
        } catch (const std::bad_alloc&) {
            // Without memory for the odds the report is still made: bets_line then gets a null
            // pointer and prints the placeholders.
            odds.reset();
        }
        for (std::size_t k = 0; k < block.size(); ++k) {
            const PredictionResult& r = *block[k];
            std::snprintf(buf, sizeof buf, "【R%d : ", static_cast<int>(k + 1));
            // The name is cut to 30 bytes at a character border; the tipster report prints it
            // uncut.
            s += buf + cut_chars(field_text(r.theory_name, sizeof r.theory_name), 30) + "の買目】\r\n";
            s += std::string("  ") + kind_row(r.kind).label;
            s += bets_line(r, false, odds.get());
            s += "\r\n";
        }
        s += "\r\n";
    }
    return s;
}

std::string make_tipster_report(std::span<const PredictionResult> sorted, const Marks& marks) {
    std::string s;
    for (const Block& block : make_blocks(sorted)) {
        auto race = load_race(block.front()->racecode);
        if (!race) continue;
        s += race_header(race->record(), true);
        s += tipster_columns;
        // There are five labels, which is enough only because make_blocks puts at most five
        // results in a block.
        for (std::size_t k = 0; k < block.size(); ++k) s += std::string(" ") + tipster_labels[k];
        s += "  総 合\r\n";
        // The sum covers this block alone, so a race split over two blocks gets two separate
        // rankings.
        std::vector<TipsterEntry> scores = tipster_scores(block, race->count);
        char buf[32];
        for (int row = 0; row < race->count; ++row) {
            s += runner_columns(race->runner(row), false);
            for (const PredictionResult* r : block) s += " " + marks.of_rank(r->ranks[row]);
            const TipsterEntry& e = scores[static_cast<std::size_t>(row)];
            std::snprintf(buf, sizeof buf, "[%3d]", e.points);
            // The place counts from 0 and so picks the mark directly: the best total gets the
            // table's first mark, followed by the points in brackets.
            s += " " + marks.mark(e.position) + buf + "\r\n";
        }
        s += "\r\n";
        for (std::size_t k = 0; k < block.size(); ++k) {
            const PredictionResult& r = *block[k];
            s += std::string("【") + tipster_labels[k] + " : " + field_text(r.theory_name, sizeof r.theory_name) +
                 "の買目】\r\n";
            s += std::string("  ") + kind_row(r.kind).label;
            // No odds object is needed, because the tipster form of the line goes on to the next
            // bet before odds are looked up.
            s += bets_line(r, true, nullptr);
            s += "\r\n";
        }
        s += "\r\n";
    }
    return s;
}

}  // namespace tfbatch
