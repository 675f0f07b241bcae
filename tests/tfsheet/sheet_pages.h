// What the tests of the past-run blocks, the odds blocks and the pages of
// kinds 2 to 4 add to the sheet world: runs with every field the blocks
// print, forecast odds, comments and memos, betting-service odds from
// tfwager's loopback service, batch-result records, a probe of the
// layout's geometry, and the PDF's text runs with their fonts and colours.
#pragma once
#include <algorithm>
#include <climits>
#include <variant>

#include "../tflogic/wager_service.h"
#include "tflogic/odds.h"
#include "tflogic/race.h"
#include "sheet_world.h"
#include "tfsheet/blocks.h"
#include "tfsheet/driver.h"
#include "tfsheet/pages.h"

namespace sheettest {

// A field of a record block or record: a text (CP932, as the test's
// literals are; the record writer takes it as UTF-8) or a number.
struct F {
    std::string name;
    std::variant<std::string, long long> value;
    F(std::string n, const char* t) : name(std::move(n)), value(win::cp932_to_utf8(t)) {}
    F(std::string n, const std::string& t) : name(std::move(n)), value(win::cp932_to_utf8(t)) {}
    F(std::string n, long long v) : name(std::move(n)), value(v) {}
    F(std::string n, int v) : name(std::move(n)), value(static_cast<long long>(v)) {}
};
using Fields = std::vector<F>;

inline void set_all(recwriter::Record& r, const Fields& fields) {
    for (const F& f : fields) {
        if (auto* t = std::get_if<std::string>(&f.value)) r.set(f.name, *t);
        else r.set(f.name, std::get<long long>(f.value));
    }
}
inline void set_run(recwriter::Record& r, int i, const Fields& fields) {
    for (const F& f : fields) {
        if (auto* t = std::get_if<std::string>(&f.value)) r.set("pastrun", i, f.name, *t);
        else r.set("pastrun", i, f.name, std::get<long long>(f.value));
    }
}

// A run record in memory: blanks, the race code and the fields given (CP932
// bytes at their offsets in the record).
struct RunBytes {
    _tagRACERHREC r;
    RunBytes() {
        std::memset(&r, ' ', sizeof r);
        std::memcpy(r.RACECD, "052007120902", 12);
        std::memcpy(r.JYOKEN1, "00005", 5);
    }
    RunBytes& put(char* field, const std::string& cp932) {
        std::memcpy(field, cp932.data(), cp932.size());
        return *this;
    }
};

// A text run of a page as pdftohtml sees it: its box in points, its font
// family and colour.
struct TextRun {
    std::string text;  // UTF-8
    double x = 0, y = 0, w = 0, h = 0;
    std::string family, colour;
};
inline std::vector<TextRun> text_runs(const fs::path& pdf, int page) {
    std::string xml = guitest::run("pdftohtml -xml -i -zoom 1 -stdout -f " + std::to_string(page) + " -l " +
                                   std::to_string(page) + " '" + pdf.string() + "' 2>/dev/null");
    auto attr = [](const std::string& tag, const char* key) {
        std::string k = std::string(" ") + key + "=\"";
        size_t at = tag.find(k);
        if (at == std::string::npos) return std::string();
        at += k.size();
        return tag.substr(at, tag.find('"', at) - at);
    };
    std::map<std::string, std::pair<std::string, std::string>> fonts;
    std::vector<TextRun> out;
    size_t at = 0;
    while ((at = xml.find('<', at)) != std::string::npos) {
        size_t gt = xml.find('>', at);
        if (gt == std::string::npos) break;
        std::string tag = xml.substr(at, gt - at + 1);
        if (tag.rfind("<fontspec", 0) == 0) {
            // A subset's name begins with six capitals and a plus.
            std::string family = attr(tag, "family");
            if (family.size() > 7 && family[6] == '+' &&
                std::all_of(family.begin(), family.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
                family.erase(0, 7);
            fonts[attr(tag, "id")] = {family, attr(tag, "color")};
        } else if (tag.rfind("<text", 0) == 0) {
            size_t end = xml.find("</text>", gt);
            std::string body = xml.substr(gt + 1, end - gt - 1);
            // Inner markup (bold, italics) is not the text.
            std::string plain;
            bool in_tag = false;
            for (char c : body) {
                if (c == '<') in_tag = true;
                else if (c == '>') in_tag = false;
                else if (!in_tag) plain += c;
            }
            for (auto [from, to] : {std::pair<const char*, const char*>{"&amp;", "&"},
                                    {"&lt;", "<"},
                                    {"&gt;", ">"},
                                    {"&quot;", "\""},
                                    {"&#160;", " "}}) {
                size_t p = 0;
                while ((p = plain.find(from, p)) != std::string::npos) plain.replace(p, std::strlen(from), to);
            }
            TextRun r;
            r.text = plain;
            r.x = std::atof(attr(tag, "left").c_str());
            r.y = std::atof(attr(tag, "top").c_str());
            r.w = std::atof(attr(tag, "width").c_str());
            r.h = std::atof(attr(tag, "height").c_str());
            auto f = fonts[attr(tag, "font")];
            r.family = f.first;
            r.colour = f.second;
            out.push_back(r);
            at = end;
        }
        at = gt + 1;
    }
    return out;
}

// The loopback betting service, its odds fetched for a race of the world.
class BettingService {
public:
    explicit BettingService(const fs::path& dir) : service_(dir) {}
    // Odds of every kind but those masked out (0x20 the trifecta), for a race
    // whose card holds `runners` runners (meeting 01, day 02 as card() makes).
    void odds(const std::string& code, int runners, int kinds = 0x3B, const std::string& hhmm = "1000") {
        static const char course[] = "897a563412";
        const int place = std::stoi(code.substr(0, 2));
        const char* hex = "0123456789abcdef";
        std::string shortcode =
            std::string(1, course[place]) + code.substr(4, 2) + hex[1] + hex[2] + hex[std::stoi(code.substr(10, 2))];
        ASSERT_EQ(service_.cmd("RACE " + shortcode + " " + std::to_string(runners) + " - 0 " + hhmm), "OK");
        char n[3], key[20] = {};
        std::snprintf(n, sizeof n, "%02d", runners);
        ASSERT_EQ(TFWAGER_NordaCode2TFWAGERCode(key, code.c_str(), "01", "02", n), 1);
        int kinds_done = 0;
        for (int bit = 1; bit <= 0x20; bit <<= 1) kinds_done += (kinds & bit) != 0;
        // The client keeps its session per account: an account of this
        // service's own.
        static int services = 0;
        char account[16];
        std::snprintf(account, sizeof account, "SV%06d", ++services);
        const int got = TFWAGER_GetOdds(account, key, kinds) & 0xFFFF;
        char error[512] = "";
        if (got != kinds_done) TFWAGER_GetLastError(error);
        ASSERT_EQ(got, kinds_done) << win::cp932_to_utf8(error);
        void* a = get_patodds2code(code.c_str());
        ASSERT_EQ(get_rec_size(a), 1) << "the odds files are read";
        release_data(a);
    }
    logictest::WagerService& service() { return service_; }

private:
    logictest::WagerService service_;
};

// The loopback model in tenths (tests/tfwager/odds_model.h).
inline int model_trio(int a, int b, int c) { return 300 * a + 20 * b + c; }

// A batch-result record of the race with its theories.
struct Theory {
    std::string name, kind, bets;  // CP932
};
inline BatchResultRecord batch_record(const std::string& code, const std::vector<Theory>& theories,
                                      signed char count = -1) {
    BatchResultRecord r;
    std::memset(&r, 0, sizeof r);
    std::memcpy(r.RACECD, code.data(), 12);
    r.THEORIES = count >= 0 || theories.size() > 5 ? count : static_cast<signed char>(theories.size());
    for (size_t t = 0; t < theories.size() && t < 5; ++t) {
        std::memcpy(r.THNAME[t], theories[t].name.data(), std::min<size_t>(64, theories[t].name.size()));
        std::memcpy(r.KINDNAME[t], theories[t].kind.data(), std::min<size_t>(10, theories[t].kind.size()));
        std::memcpy(r.BETS[t], theories[t].bets.data(), std::min<size_t>(256, theories[t].bets.size()));
    }
    return r;
}

// The layout's geometry for the loaded race on the paper the tests print
// on (A4 at 600 dpi, 5 mm margins), and the page's points from pixels.
struct Probe {
    std::unique_ptr<ui::PrinterDC> dc;
    tfsheet::Layout* l = nullptr;
    static constexpr double margin = 5 / 25.4 * 72;
    Probe(const fs::path& dir, bool tate) {
        ui::PrintSettings s;
        s.pdf_path = (dir / "probe.pdf").string();
        s.landscape = tate;
        dc = std::make_unique<ui::PrinterDC>(s);
        l = &tfsheet::layout_of(tate);
        l->prepare_page_frame(*dc);
    }
    static double pt(int px) { return margin + px * 72.0 / 600; }
};

// The sheet world with forecast odds and comments of the test's own.
class SheetPagesWorld : public SheetWorld {
protected:
    // A page as a picture (and the whole PDF beside it) in artefacts/sheet/.
    QImage keep(int page, const std::string& name) const {
        fs::copy_file(pdf_, guitest::artefact_dir("sheet") / (name + ".pdf"), fs::copy_options::overwrite_existing);
        return page_image(page, 100, name);
    }
    using Cell = std::function<std::string(int, int)>;
    // Forecast odds (data kind 7): the quinella field (7 bytes) of horses
    // a < b and the bracket-quinella field (5 bytes) of brackets a <= b.
    void forecast_odds(const std::string& code, int runners, char ymflg, const std::string& mtime, const Cell& quinella,
                       const Cell& bracket) {
        recwriter::Record r("odds");
        r.set("place", code.substr(0, 2)).set("year", code.substr(2, 4)).set("kai", "01").set("nichi", "02");
        r.set("race", code.substr(10, 2)).set("date", code.substr(2, 8));
        r.set("YMFLG", std::string(1, ymflg)).set("MTIME", mtime).set("TOSU", runners);
        r.set("MKDATE", std::stoll(code.substr(2, 8)));
        std::string tan;
        for (int h = 1; h <= 18; ++h) tan += h <= runners ? "00" + std::to_string(100 + h) : "-----";
        r.set("TAN", tan);
        std::string waku;
        for (int a = 1; a <= 8; ++a)
            for (int b = a; b <= 8; ++b) waku += bracket(a, b);
        r.set("WAKU", waku);
        for (int a = 1; a <= 17; ++a) {
            std::string row;
            for (int b = a + 1; b <= 18; ++b) row += quinella(a, b);
            char name[8];
            std::snprintf(name, sizeof name, "UMA%02d", a);
            r.set(name, row);
        }
        reg(7, {r});
    }
    // A runner's comment and memo (CP932 bytes as they stand) for the race
    // of its newest run.
    void comments(const std::string& run_race, const std::string& umacd, const std::string& comment,
                  const std::string& memo) {
        recwriter::Record r("comments");
        r.set("place", run_race.substr(0, 2)).set("year", run_race.substr(2, 4)).set("kai", "01");
        r.set("nichi", "01").set("race", run_race.substr(10, 2)).set("date", run_race.substr(2, 8));
        r.set("UMACD", umacd).set("MKDATE", std::stoll(run_race.substr(2, 8)));
        r.bytes(91, comment.substr(0, 960));
        r.bytes(1051, memo.substr(0, 960));
        reg(13, {r});
    }
};

// The same with the loopback betting service answering from the test's
// wager folder.
class SheetServiceWorld : public SheetPagesWorld {
protected:
    void SetUp() override {
        SheetPagesWorld::SetUp();
        service_ = std::make_unique<BettingService>(root_ / "wager");
    }
    void TearDown() override {
        service_.reset();
        SheetPagesWorld::TearDown();
    }
    std::unique_ptr<BettingService> service_;
};

inline bool contains(const std::string& hay, const std::string& needle) {
    return hay.find(needle) != std::string::npos;
}

}  // namespace sheettest
