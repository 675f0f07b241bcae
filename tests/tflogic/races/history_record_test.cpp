// Race-history records against the same rows read column by column (each
// field bound on its own and written into the record with its pad and
// alignment), on a copy of the sample world with odd rows added: NULL
// columns, CP932 texts cut inside a character, negative and too-wide
// numbers.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "query_env.h"
#include "tfbase/fields.h"
#include "tflogic/uma.h"

namespace {

using History = testsupport::Records<_tagRACERHYREC>;

// The record's forty columns with their fields; integer ones are bound as
// 32-bit numbers, the rest as texts of the field's width.
struct Column {
    const char* name;
    ColumnLayout field;
    // Says how the column is bound, not how it is aligned: an integer column passes through a
    // 32-bit number and is printed again before it is laid out.
    bool integer;
};
#define T(n, f) Column{n, TEXT_COLUMN(_tagRACERHYREC, f), false}
// For a column laid out like a number but read as text. KYORI is the one that uses it, so its
// digits are cut as text before they are aligned.
#define TN(n, f) Column{n, NUM_COLUMN(_tagRACERHYREC, f), false}
#define I(n, f) Column{n, NUM_COLUMN(_tagRACERHYREC, f), true}
// The order runs along with the bit numbers of history_field: RACECD is first and bit 0, UMACD is
// eighteenth and bit 17, ITID4 is last and bit 39.
const Column kColumns[40] = {
    T("RACECD", RACECD),   I("NE", NE),           I("KAI", KAI),         I("KAISAI", KAISAI),
    T("HIRSYO", HIRSYO),   T("GRADE", GRADE),     T("JYOKEN1", JYOKEN1), T("SHIBADA", SHIBADA),
    T("USA", USA),         T("UTISOTO", UTISOTO), T("COURSE", COURSE),   TN("KYORI", KYORI),
    I("TOSU", TOSU),       T("BABA", BABA),       I("WAKBAN", WAKBAN),   I("UMABAN", UMABAN),
    I("GATE", GATE),       T("UMACD", UMACD),     I("KINRYO", KINRYO),   I("BATAI", BATAI),
    I("SPSISU", SPSISU),   T("BKISYCD", BKISYCD), T("BKYUSCD", BKYUSCD), T("YOSO", YOSO),
    I("NINKI", NINKI),     T("ODDS", ODDS),       T("CYAKJUN", CYAKJUN), T("CYAKFUK", CYAKFUK),
    T("NYUCYAK", NYUCYAK), T("KTIME", KTIME),     T("TIMESA", TIMESA),   T("UZENH3", UZENH3),
    T("UKOUH3", UKOUH3),   T("TKYAJIR", TKYAJIR), T("SYUBOCD", SYUBOCD), I("TUKA1", TUKA[0]),
    I("TUKA2", TUKA[1]),   I("TUKA3", TUKA[2]),   I("TUKA4", TUKA[3]),   T("ITID4", ITID4),
};
#undef T
#undef TN
#undef I

// Race code from the start of the record and the horse code at offset 43. The pair tells the
// runners of one race apart and works on any full record, whichever reader made it.
std::string key(const char* rec) { return std::string(rec, 12) + std::string(rec + 43, 7); }

// Every row of ZQSEI2 read column by column, by race and horse code.
std::map<std::string, std::string> rows_by_column() {
    std::string sql = "select ";
    std::vector<zqb_bind_item> items;
    int at = 0;
    for (const Column& c : kColumns) {
        sql += std::string(items.empty() ? "" : ",") + c.name;
        // Text columns get one byte more than the field for the terminating zero. A longer value
        // is therefore already cut to the field's width when it is fetched.
        int size = c.integer ? 4 : c.field.width + 1;
        // Rounds the offset up to a multiple of four so that the integers lie aligned. RACECD
        // takes bytes 0 to 12, and NE then starts at 16 instead of 13.
        at = (at + 3) & ~3;
        items.push_back({c.integer ? 2 : 1, at, size});
        at += size;
    }
    sql += " from ZQSEI2";
    // An all-zero item closes the list. It is added after the last column, so the loop below runs
    // to 40 and not to the size of the list.
    items.push_back({0, 0, 0});
    std::vector<char> bytes(static_cast<size_t>(at));
    std::vector<SQLLEN> ind(items.size());
    std::map<std::string, std::string> out;
    SQLHSTMT st = ZQB_sqldirect_nofetch(sql.c_str());
    // A failed statement leaves the map empty, which the callers notice through their size check
    // or through at().
    if (!st) return out;
    ZQB_bind(st, items.data(), bytes.data(), ind.data());
    for (;;) {
        // Buffers and indicators are cleared before every fetch, so nothing of the previous row
        // can show through in the next one.
        std::fill(bytes.begin(), bytes.end(), 0);
        std::fill(ind.begin(), ind.end(), 0);
        if (!ZQB_Fetch(st)) break;
        std::string rec(sizeof(_tagRACERHYREC), ' ');
        for (size_t j = 0; j < 40; ++j) {
            const Column& c = kColumns[j];
            const char* p = bytes.data() + items[j].offset;
            char text[32] = "";
            // For NULL the text stays empty and the field consists of its pad alone: blanks for a
            // text, zeros for a number.
            if (ind[j] != SQL_NULL_DATA) {
                if (c.integer) {
                    int v;
                    std::memcpy(&v, p, 4);
                    std::snprintf(text, sizeof text, "%d", v);
                } else {
                    std::snprintf(text, sizeof text, "%s", p);
                }
            }
            // Pads, cuts and aligns the text into its place. The record began as blanks, so bytes
            // that belong to none of the forty fields stay blank and take part in the comparison.
            str2buf_ex(rec.data() + c.field.offset, text, static_cast<char>(c.field.pad), c.field.right,
                       c.field.width);
        }
        out[key(rec.data())] = rec;
    }
    ZQB_freehstmt(st);
    return out;
}

// Cuts one field out of a record by its column name. An unknown name gives a text that matches no
// real field, so a misspelt name fails the test.
std::string field(const std::string& rec, const char* name) {
    for (const Column& c : kColumns)
        if (std::strcmp(c.name, name) == 0)
            return rec.substr(static_cast<size_t>(c.field.offset), static_cast<size_t>(c.field.width));
    return "<no field>";
}

}  // namespace

class LogicHistoryRecord : public logictest::QueryWorld {
protected:
    void SetUp() override {
        QueryWorld::SetUp();
        // The setting belongs to the library and not to the fixture, so it is put to a known value
        // before each test.
        set_racey2_param(0);
        // The odd rows are given to a horse that already has runs, so they are read among ordinary
        // rows as well as alone.
        horse_ = value("select min(UMACD) from ZQSEI2");
        ASSERT_EQ(horse_.size(), 7u);
        // Every other column of the first is NULL.
        exec("insert into ZQSEI2 (RACECD, UMACD) values ('091990010101', '" + horse_ + "')");
        // Each value strains one rule: texts of more bytes than the field, negative numbers, a
        // number with too many digits, a leading blank and an empty text.
        exec("insert into ZQSEI2 (RACECD, UMACD, NE, KAI, ODDS, JYOKEN1, KYORI, TOSU, NINKI, BATAI, KINRYO, KTIME, "
             "TIMESA, GRADE, SYUBOCD, TUKA1, BKISYCD) values ('091990010102', '" +
             horse_ + "', 1990, 7, '一二三', 'ab', -5, -12, -5, 12345, 7, '1234567', ' 1', '', '血統名前', 0, 'ｱｲｳｴｵｶ')");
        exec("insert into ZQSEI2 (RACECD, UMACD, KYORI, NE, SPSISU, KAISAI) values ('091990010103', '" + horse_ +
             "', 123456, 20081, -100, 3)");
    }
    std::string horse_;
};

TEST_F(LogicHistoryRecord, EveryHorsesHistoryIsTheRowsReadColumnByColumn) {
    const std::map<std::string, std::string> expected = rows_by_column();
    ASSERT_GT(expected.size(), 100u);
    // Collects the rows met through the horses. Comparing records alone would not notice a reader
    // that leaves runs out; the sizes compared at the end do.
    std::set<std::string> seen;
    for (const auto& row : rows("select distinct UMACD from ZQSEI2")) {
        const std::string umacd = row[0].value_or("");
        // The reader takes codes of exactly seven characters. A row skipped here would be missing
        // from the set, and the final size check would show it.
        if (umacd.size() != 7) continue;
        History h(get_uma_racey2code(umacd.c_str()));
        ASSERT_TRUE(h) << umacd;
        for (int i = 0; i < h.size(); ++i) {
            const char* rec = reinterpret_cast<const char*>(&h[i]);
            auto it = expected.find(key(rec));
            ASSERT_NE(it, expected.end()) << std::string(rec, 12);
            EXPECT_EQ(std::string(rec, sizeof(_tagRACERHYREC)), it->second) << umacd << " " << std::string(rec, 12);
            seen.insert(it->first);
        }
    }
    EXPECT_EQ(seen.size(), expected.size());
}

TEST_F(LogicHistoryRecord, OddColumnsKeepTheirPadsCutsAndSigns) {
    const std::map<std::string, std::string> expected = rows_by_column();
    // The race reader (its own select terms and order) gives the same
    // records as the horse reader.
    std::map<std::string, std::string> got;
    // Each of these races holds one runner, so the array must have exactly one record.
    for (const auto& code : {"091990010101", "091990010102", "091990010103"}) {
        History one(get_raceh_racey2codec(code));
        ASSERT_EQ(one.size(), 1) << code;
        got[code] = std::string(reinterpret_cast<const char*>(&one[0]), sizeof(_tagRACERHYREC));
        EXPECT_EQ(got[code], expected.at(key(got[code].c_str()))) << code;
    }
    const std::string& nulls = got["091990010101"];
    // NULL in a text column is blanks, in a number column zeros. A record therefore does not tell
    // a NULL number from a stored 0.
    EXPECT_EQ(field(nulls, "ODDS"), "     ");
    EXPECT_EQ(field(nulls, "NE"), "0000");
    EXPECT_EQ(field(nulls, "KYORI"), "0000");
    EXPECT_EQ(field(nulls, "TUKA4"), "00");
    const std::string& odd = got["091990010102"];
    // Cuts go by bytes. Three double-byte characters are six bytes and the field keeps five, which
    // leaves half of the last character. The half-width text on the next line loses one whole
    // character instead.
    EXPECT_EQ(field(odd, "ODDS"), std::string("一二三").substr(0, 5));
    EXPECT_EQ(field(odd, "BKISYCD"), std::string("ｱｲｳｴｵｶ").substr(0, 5));
    EXPECT_EQ(field(odd, "SYUBOCD"), std::string("血統名前").substr(0, 7));
    EXPECT_EQ(field(odd, "JYOKEN1"), "ab   ");
    // Zeros are put in front of the finished text, sign included, so -5 in four places becomes
    // "00-5" and not "-005".
    EXPECT_EQ(field(odd, "KYORI"), "00-5");
    // A number that is too wide keeps its leading characters, the sign among them: -12 in two
    // places is "-1", and 12345 in three is "123".
    EXPECT_EQ(field(odd, "TOSU"), "-1");
    EXPECT_EQ(field(odd, "NINKI"), "-5");
    EXPECT_EQ(field(odd, "BATAI"), "123");
    EXPECT_EQ(field(odd, "KINRYO"), "007");
    EXPECT_EQ(field(odd, "KTIME"), "1234");
    // The leading blank of the stored text is kept and a pad blank is added behind it, so the text
    // is aligned left without being trimmed.
    EXPECT_EQ(field(odd, "TIMESA"), " 1 ");
    EXPECT_EQ(field(odd, "GRADE"), " ");
    EXPECT_EQ(field(odd, "KAI"), "07");
    const std::string& wide = got["091990010103"];
    // The same cut applies on both ways of binding: KYORI is read as text and NE as an integer,
    // and both keep their first four digits.
    EXPECT_EQ(field(wide, "KYORI"), "1234");
    EXPECT_EQ(field(wide, "NE"), "2008");
    EXPECT_EQ(field(wide, "SPSISU"), "-10");
    EXPECT_EQ(field(wide, "KAISAI"), "03");
}

TEST_F(LogicHistoryRecord, SeveralHorsesReadTogetherAsEachAlone) {
    std::vector<std::string> codes;
    for (const auto& row : rows("select distinct UMACD from ZQSEI2 order by UMACD desc"))
        if (row[0].value_or("").size() == 7) codes.push_back(row[0].value_or(""));
    // More than one statement's worth, a horse asked twice and one that
    // never ran.
    ASSERT_GT(codes.size(), 64u);
    codes.push_back(horse_);
    // Placed among the first codes, so an empty result in the middle would shift the later ones if
    // the arrays were not matched to their codes by position.
    codes.insert(codes.begin() + 3, "0000000");
    // Both values of the setting are tried, since it must affect the joint reader and the single
    // reader alike.
    for (int central : {0, 1}) {
        set_racey2_param(central);
        std::vector<void*> got;
        ASSERT_TRUE(get_uma_racey2codes(codes, kAllHistoryFields, got));
        ASSERT_EQ(got.size(), codes.size());
        // Array k belongs to code k, also for the horse named twice. The horse that never ran has
        // an array too, a valid one of size 0, so the pointers are checked apart from the sizes.
        for (size_t k = 0; k < codes.size(); ++k) {
            History alone(get_uma_racey2code(codes[k].c_str()));
            History together(got[k]);
            ASSERT_TRUE(alone);
            ASSERT_TRUE(together) << codes[k];
            ASSERT_EQ(together.size(), alone.size()) << codes[k];
            for (int i = 0; i < alone.size(); ++i)
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(&together[i]), sizeof(_tagRACERHYREC)),
                          std::string(reinterpret_cast<const char*>(&alone[i]), sizeof(_tagRACERHYREC)))
                    << codes[k] << " " << i;
        }
        EXPECT_EQ(History(get_uma_racey2code("0000000")).size(), 0);
    }
    // Put back because the setting would otherwise outlast this test.
    set_racey2_param(0);
}

TEST_F(LogicHistoryRecord, AFewFieldsReadLeaveTheOthersBlank) {
    EXPECT_EQ(history_field("RACECD"), HistoryFields{1});
    EXPECT_EQ(history_field("UMACD"), HistoryFields{1} << 17);
    EXPECT_EQ(history_field("TUKA4"), HistoryFields{1} << 38);
    EXPECT_EQ(history_field("ITID4"), HistoryFields{1} << 39);
    // TUKA is the name of the record's array and not of a column; the columns are TUKA1 to TUKA4.
    // Unknown names and a null pointer give no bit at all, so they can be joined into a mask
    // without effect.
    EXPECT_EQ(history_field("TUKA"), 0u);
    EXPECT_EQ(history_field(nullptr), 0u);
    // The first horse has the odd rows, so NULL and cut values are compared as well.
    const std::vector<std::string> codes{horse_, value("select max(UMACD) from ZQSEI2")};
    const HistoryFields asked = history_field("KTIME") | history_field("KINRYO") | history_field("ODDS");
    std::vector<void*> got;
    ASSERT_TRUE(get_uma_racey2codes(codes, asked, got));
    ASSERT_EQ(got.size(), 2u);
    for (size_t k = 0; k < codes.size(); ++k) {
        History alone(get_uma_racey2code(codes[k].c_str()));
        History narrow(got[k]);
        ASSERT_GT(alone.size(), 0) << codes[k];
        // Asking for fewer columns must not change which runs are found or their order, as the
        // records are compared by index.
        ASSERT_EQ(narrow.size(), alone.size());
        for (int i = 0; i < alone.size(); ++i) {
            const std::string full(reinterpret_cast<const char*>(&alone[i]), sizeof(_tagRACERHYREC));
            const std::string part(reinterpret_cast<const char*>(&narrow[i]), sizeof(_tagRACERHYREC));
            for (const Column& c : kColumns) {
                // What was asked, and what orders and parts the runs.
                const bool read = (asked | history_field("RACECD") | history_field("UMACD") |
                                   history_field("CYAKJUN") | history_field("CYAKFUK")) &
                                  history_field(c.name);
                // A column that was not read is blank even if it is a number, while a number read
                // as NULL is zeros. So "    " in NE means not read, and "0000" means NULL or 0.
                EXPECT_EQ(field(part, c.name), read ? field(full, c.name) : std::string(c.field.width, ' '))
                    << codes[k] << " " << i << " " << c.name;
            }
        }
    }
}

TEST_F(LogicHistoryRecord, AMalformedCodeReadsNothing) {
    std::vector<void*> got;
    // Fills the vector with a real array first, so that the failing calls below have something to
    // clear away.
    ASSERT_TRUE(get_uma_racey2codes({horse_}, kAllHistoryFields, got));
    ASSERT_EQ(got.size(), 1u);
    // The arrays of an earlier call are released, not kept.
    for (const char* bad : {"12345", "12345678", ""}) {
        // One bad code fails the whole call, although the code before it is good, and no partial
        // result is left in the vector. Too short, too long and empty are all refused.
        EXPECT_FALSE(get_uma_racey2codes({horse_, bad}, kAllHistoryFields, got)) << bad;
        EXPECT_TRUE(got.empty()) << bad;
    }
    // An empty list is not an error: the call succeeds and gives no arrays.
    EXPECT_TRUE(get_uma_racey2codes({}, kAllHistoryFields, got));
    EXPECT_TRUE(got.empty());
}
