// The outside betting program's bet files, written byte for byte into a
// folder of the test's own: the list, batches of both forms with wheels and
// boxes as one table, and lines turned into tickets.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "peer_process.h"
#include "tfbase/records.h"
#include "tflogic/patbuy.h"
#include "tflogic/ticket.h"

namespace fs = std::filesystem;

namespace {

// One long-form entry: method, kind, numbers at 10/12/14, partner bits or
// more box numbers at 20, byte 26.
std::string entry(char method, char kind, const std::string& nums, const std::string& at20 = "000000",
                  char b26 = '0', const std::string& key = "00000511", const std::string& flag = "01") {
    // An entry is 54 bytes, and positions not set below stay '0', which reads as an unused number.
    std::string e(54, '0');
    e.replace(0, 8, key);
    e[8] = method, e[9] = kind;
    e.replace(10, nums.size(), nums);
    e.replace(16, 4, "0002");
    e.replace(20, at20.size(), at20);
    e[26] = b26;
    // These two digits decide whether the entry becomes a ticket: "01" does, while "00" gives a
    // zeroed one.
    e.replace(40, 2, flag);
    return e;
}

// Builds a 22-byte head of date, filler and count, then room for 50 entries of 54 bytes, which
// ends at 22 + 2700 = 2722, then a 38-byte trailer: 2760 in all.
std::string long_file(const std::string& date, const std::vector<std::string>& entries, size_t size = 2760,
                      const std::string& count = "") {
    std::string f = date + std::string(12, 'H');
    char n[3];
    std::snprintf(n, sizeof n, "%02zu", entries.size());
    // A count given by the caller replaces the true one, so a test can declare more entries than
    // the file has room for.
    f += count.empty() ? n : count;
    for (const auto& e : entries) f += e;
    f.resize(2722, '0');
    std::string trailer(38, 'T');
    // The trailer has a date of its own, which can differ from the one at the head; tickets take
    // their first eight digits from here.
    trailer.replace(24, 8, "20261230");
    f += trailer;
    f.resize(size);
    return f;
}

class LogicPatBuy : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testsupport::scratch_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void put(const std::string& name, const std::string& bytes) {
        // The stream is a temporary, closed at the end of the statement, so the bytes are on disk
        // before the next call reads them.
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }
    std::string folder() const { return dir_.string() + "/"; }
    // The lines of a batch as "first-second-third".
    std::vector<std::string> lines(const std::string& name) {
        std::vector<std::string> out;
        void* rec = get_pat_buy(folder().c_str(), name.c_str());
        if (get_rec_size(rec) != 1) {
            release_data(rec);
            return {"<none>"};
        }
        const char* r = static_cast<const char*>(rec);
        // The table starts with 24 bytes, the last four being the line count, followed by lines of
        // 21 bytes.
        int n = std::stoi(std::string(r + 20, 4));
        for (int i = 0; i < n; ++i) {
            const char* l = r + 24 + i * 21;
            // The first two numbers lie together at 9 and 11, but the third is at the end of the
            // line, at 19.
            out.push_back(std::string(l + 9, 2) + "-" + std::string(l + 11, 2) + "-" + std::string(l + 19, 2));
        }
        release_data(rec);
        return out;
    }
    fs::path dir_;
};

TEST_F(LogicPatBuy, WheelsAndBoxesExpandIntoSingleLines) {
    using V = std::vector<std::string>;
    struct Case {
        const char* name;
        std::string entry;
        V lines;
    } cases[] = {
        {"win", entry('0', '1', "000007"), {"00-07-00"}},
        {"quinella", entry('0', '4', "000307"), {"03-07-00"}},
        {"trio", entry('0', '7', "010203"), {"01-02-03"}},
        {"kind 8", entry('0', '8', "010203"), {}},
        {"quinella box of 4", entry('2', '4', "040206", "08"),
         {"02-04-00", "04-06-00", "04-08-00", "02-06-00", "02-08-00", "06-08-00"}},
        {"exacta box of 3", entry('2', '6', "010203"),
         {"01-02-00", "02-01-00", "01-03-00", "03-01-00", "02-03-00", "03-02-00"}},
        {"trio box of 5", entry('2', '7', "010203", "0405"), V(10, "")},
        {"win box", entry('2', '1', "010203"), {}},
        {"exacta wheel, second", entry('1', '6', "000005", "133120", '2'), {"01-05-00", "07-05-00"}},
        {"exacta wheel, first", entry('1', '6', "000005", "133120"), {"05-01-00", "05-07-00"}},
        {"bracket wheel", entry('1', '3', "000003", "160"), {"01-03-00", "03-03-00"}},
        {"trio wheel", entry('1', '7', "000209", "131073"), {"01-02-09", "02-09-18"}},
        {"wide wheel", entry('1', '5', "000009", "000003"), {"09-17-00", "09-18-00"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // In wheels the partners are bits, with number n at bit 18 - n: 133120 = 2^17 + 2^11 means
        // 1 and 7, and 131073 = 2^17 + 1 means 1 and 18. The bracket wheel has three digits and
        // eight bits, so 160 = 128 + 32 means 1 and 3.
        put("B.jra", long_file("20261230", {k.entry}));
        V got = lines("B");
        // Five numbers taken three at a time make 10 lines; the table holds only placeholders for
        // them, so the size and both ends are checked instead.
        if (std::string(k.name) == "trio box of 5") {
            EXPECT_EQ(got.size(), 10u);
            EXPECT_EQ(got.front(), "01-02-03");
            EXPECT_EQ(got.back(), "03-04-05");
        } else {
            // Order matters as well as content: the quinella box of 4 has to give its six pairs in
            // the listed sequence. Kind 8 and the win box give no lines.
            EXPECT_EQ(got, k.lines);
        }
    }
    // Several entries follow one another.
    put("M.jra", long_file("20261230", {entry('0', '1', "000007"), entry('2', '4', "0102")}));
    EXPECT_EQ(lines("M"), (V{"00-07-00", "01-02-00"}));
}

TEST_F(LogicPatBuy, BatchesOfForeignShapeAndNamesThatAreNotNames) {
    // 99 entries cannot fit in a file with room for 50, so the batch is refused instead of being
    // cut.
    put("C.jra", long_file("20261230", {entry('0', '1', "000007")}, 2760, "99"));
    EXPECT_EQ(get_pat_buy(folder().c_str(), "C"), nullptr);
    // One byte too many is enough for the size to match no known form.
    put("D.jra", long_file("20261230", {entry('0', '1', "000007")}, 2761));
    EXPECT_EQ(get_pat_buy(folder().c_str(), "D"), nullptr);
    fs::create_directories(dir_ / "sub");
    put("x.jra", long_file("20261230", {entry('0', '1', "000007")}));
    std::string inner = folder() + "sub/";
    // x.jra does exist one folder up, so null here means the name was refused and not that the
    // file was missing.
    EXPECT_EQ(get_pat_buy(inner.c_str(), "../x"), nullptr);
    EXPECT_EQ(get_pat_buy(folder().c_str(), nullptr), nullptr);
    EXPECT_EQ(get_pat_buy(folder().c_str(), "        "), nullptr);
    // Names may arrive padded with spaces. A proper name without a file gives an empty block,
    // unlike the null for a bad name.
    void* none = get_pat_buy(folder().c_str(), "NOFILE  ");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(get_rec_size(none), 0);
    release_data(none);

    // The shorter forms: nothing read past the file.
    std::string s = std::string(20, 'S') + "02" + std::string(19, 'a') + std::string(19, 'b');
    s.resize(1004, '0');
    put("S.jra", s);
    void* rec = get_pat_buy(folder().c_str(), "S       ");
    ASSERT_EQ(get_rec_size(rec), 1);
    const char* r = static_cast<const char*>(rec);
    // The two-digit count of the short form is widened to the four digits of the common table.
    EXPECT_EQ(std::string(r, 24), std::string(20, 'S') + "0002");
    // Short entries have 19 bytes, and the line gains "00" as its third number to reach 21.
    EXPECT_EQ(std::string(r + 24 + 21, 21), std::string(19, 'b') + "00");
    // 126024 is 24 + 6000 * 21, the end of the line area, so this looks at the part behind the
    // table, which must read as zeros.
    EXPECT_EQ(std::string(r + 126024 + 32, 6), "000000");
    release_data(rec);
}

TEST_F(LogicPatBuy, LinesBecomeTicketsAndTheNextDayCrossesTheYear) {
    // The head says 20261231 while the trailer says 20261230, so the expected tickets show which
    // date goes where.
    put("Y.jra", long_file("20261231", {entry('0', '7', "010203", "000000", '0', "00020511"),
                                        entry('0', '1', "000007", "000000", '0', "00001001"),
                                        entry('0', '4', "0102", "000000", '0', "00000511", "00")}));
    void* rec = get_pat_buy(folder().c_str(), "Y");
    ASSERT_EQ(get_rec_size(rec), 1);
    auto* t = static_cast<_tagBUYTICKETREC*>(conv_buy_pat2kv(rec, 0));
    ASSERT_EQ(get_rec_size(t), 1);
    // The ticket opens with the trailer's date, then the race code, whose day has moved from 31
    // December to 20270101. The key's last two digits, 11, end that code, and kind 7 becomes 6.
    EXPECT_EQ(std::string(t->NEGAHI, 31), "20261230042027010111" "6" "010203" "0002");
    release_data(t);
    t = static_cast<_tagBUYTICKETREC*>(conv_buy_pat2kv(rec, 1));
    // This entry stays on the head's own date. Its single number, third in the entry as 000007,
    // moves to the front as 070000.
    EXPECT_EQ(std::string(t->NEGAHI, 31), "20261230032026123101" "0" "070000" "0002");
    release_data(t);
    t = static_cast<_tagBUYTICKETREC*>(conv_buy_pat2kv(rec, 2));
    ASSERT_EQ(get_rec_size(t), 1);
    // An entry flagged "00" still returns one record, but with zeros throughout, so a caller has
    // to look at the content and not only at the count.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t), 36), std::string(36, '\0'));
    release_data(t);
    t = static_cast<_tagBUYTICKETREC*>(conv_buy_pat2kv(rec, 3));
    ASSERT_NE(t, nullptr);
    // Index 3 is past the three lines and gives an empty block, not null.
    EXPECT_EQ(get_rec_size(t), 0);
    release_data(t);
    release_data(rec);
}

TEST_F(LogicPatBuy, TheListIsSortedAndCutToWhatTheFileHolds) {
    // The head is 23 bytes with the count 003 after the filler, and each entry has 26: name, date
    // and ten more digits.
    std::string list = std::string(16, 'h') + "003" + "02" + "hh";
    list += std::string("BBBBBBBB") + "20261231" + std::string(10, '1');
    list += std::string("AAAAAAAA") + "20261231" + std::string(10, '2');
    list += std::string("CCCCCCCC") + "20261230" + std::string(5, '3');  // not whole
    put("lg-file.jra", list);
    void* l = get_pat_betinfo(folder().c_str());
    // The head promises three entries but the last has only 21 of its 26 bytes, so two are
    // returned, sorted by name although B was written first.
    ASSERT_EQ(get_rec_size(l), 2);
    EXPECT_EQ(std::string(static_cast<char*>(l), 8), "AAAAAAAA");
    release_data(l);
    put("lg-file.jra", "short");
    // A file too short for its head gives null, whereas a missing file, checked next, counts as an
    // empty list.
    EXPECT_EQ(get_pat_betinfo(folder().c_str()), nullptr);
    fs::remove(dir_ / "lg-file.jra");
    l = get_pat_betinfo(folder().c_str());
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(get_rec_size(l), 0);
    release_data(l);
}

}  // namespace
