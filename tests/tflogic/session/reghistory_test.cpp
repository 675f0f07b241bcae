// Registration dispatch and the registration and download histories, on a
// copy of the sample world and data folders of the tests' own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "peer_process.h"
#include "query_env.h"
#include "recwriter.h"
#include "tflogic/reghistory.h"
#include "win/path.h"
#include "zq_register.h"

namespace fs = std::filesystem;
using logictest::Records;

namespace {

// Checks what registering race files leaves behind in a per-day history and in a list of
// downloads. The helpers build fixed-width calendar days and race records, the fixture writes them
// below in/ and passes them to register_zol, and the effect is read back through get_history or
// straight from dtrghist.cal. The name given to set_arcfilename stays in force for later
// registrations, so it is set before the files it should mark. The history module is global state:
// the fixture opens and closes it around each test, and a test that closes it in between opens it
// again before it ends.
std::string bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }
// A file that cannot be opened reads as an empty string, so a comparison with expected content
// also catches a missing file.
std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// A race calendar day: date, courses by key ("011": place 0, meeting 1, day 1).
std::string calendar_day(const std::string& date, std::vector<std::string> keys) {
    // 164 bytes are 8 for the date, 1 for the count, three courses of 51 and 2 at the end, left
    // blank here. Course e starts at 9 + 51 * e, so at 9, 60 and 111; more than three keys would
    // not fit the record.
    std::string r(164, ' ');
    r.replace(0, 8, date);
    r[8] = static_cast<char>('0' + keys.size());
    for (size_t e = 0; e < keys.size(); ++e) r.replace(9 + 51 * e, 3, keys[e]);
    return r;
}

// A record of a race-day kind: place, year, meeting, day, race, date.
recwriter::Record race_record(const char* layout, const std::string& place, const std::string& date,
                              const std::string& kai = "01", const std::string& nichi = "01") {
    // The first 20 bytes are place, year, meeting, day, race "01" and date. The history's course
    // key comes from them: place "05", meeting "02" and day "03" make "523", and the defaults with
    // place "00" make "011".
    recwriter::Record r(layout);
    r.bytes(0, place + date.substr(0, 4) + kai + nichi + "01" + date);
    r.set("MKDATE", 20991231);
    if (std::string(layout) == "comments") r.set("UMACD", "0400032");
    return r;
}

int progress_calls = 0;
// The answer is nonzero from the first call on, and the registrations given this callback are
// still expected to return 0.
int count_progress(int, int, const char*) { return ++progress_calls; }

class LogicRegHistory : public logictest::QueryWorld {
protected:
    // The base class goes first because it prepares the data folder that the history is opened on;
    // TearDown undoes the two in reverse.
    void SetUp() override {
        QueryWorld::SetUp();
        ASSERT_EQ(init_history_data(data_path().c_str()), 0);
    }
    void TearDown() override {
        term_history_data();
        QueryWorld::TearDown();
    }
    // Input goes to in/ so that the data folder itself holds only what the module writes; the
    // failing-write test counts the entries there. A second write under the same name replaces the
    // first.
    std::string write(const std::string& name, const std::string& content) {
        auto p = data_ / "in" / name;
        fs::create_directories(p.parent_path());
        recwriter::write_file(p, content);
        return win::from_fs_path(p);
    }
    // Days are joined in the order given, without sorting, so tests can pass them out of order.
    // Kind 11 is the calendar.
    int calendar(std::initializer_list<std::string> days) {
        std::string all;
        for (const auto& d : days) all += d;
        return register_zol(11, write("calendar.dat", all).c_str(), count_progress);
    }
    int reg(int kind, const std::vector<recwriter::Record>& recs) {
        return register_zol(kind, write("kind.dat", recwriter::join(recs)).c_str(), nullptr);
    }
    // Returns a copy, so a snapshot taken before a registration can be compared with one taken
    // after it.
    std::vector<_tagHISTORYREC> history() {
        Records<_tagHISTORYREC> h(get_history());
        EXPECT_TRUE(h);
        return std::vector<_tagHISTORYREC>(h.p, h.p + h.size());
    }
    _tagHISTORYREC day(const std::string& date) {
        for (const auto& d : history())
            if (bytes(d.DATE, 8) == date) return d;
        // The failure is not fatal: the caller goes on with a zero-filled record, so further
        // mismatches may follow this message.
        ADD_FAILURE() << "no day " << date;
        return {};
    }
};

// A slot is 12 bytes: the name without extension, filled with NULs to 8, then four blanks.
// "j080105" has seven characters and gets one NUL. Names longer than 8 would make the fill length
// wrap around.
std::string stamp(const char* s) {
    std::string v(12, ' ');
    std::string n(s);
    v.replace(0, 8, n + std::string(8 - n.size(), '\0'));
    return v;
}

TEST_F(LogicRegHistory, EachKindStampsItsSlotByArchiveFamily) {
    ASSERT_EQ(calendar({calendar_day("20080105", {"011"})}), 0);
    struct Case {
        int kind;
        const char* layout;
        const char* archive;
        int slot;  // -1: nothing stamped
    };
    // The slot needs both the right kind and the right archive family: an "hb" archive fills slot
    // 3 with kind 5 but nothing with kind 13. The names also cover a folder prefix and upper case,
    // neither of which shows in the stamp.
    const Case cases[] = {
        {4, "results1", "C:\\dl\\ib080105.lzh", 0}, {10, "odds", "zq080105.lzh", 1},
        {13, "comments", "LB080105.LZH", 2},        {13, "comments", "hb080105.lzh", -1},
        {5, "racecard1", "hb080105.lzh", 3},        {7, "odds", "j080105.lzh", 4},
        {3, "stable", "mb080105.lzh", -1},
    };
    for (const Case& c : cases) {
        // Read again for every case, because the stamps of earlier cases stay in the same course.
        _tagHISTORYREC before = day("20080105");
        set_arcfilename(c.archive);
        // Kind 3 gets a record with nothing filled in, since race_record would write the race key
        // over its first bytes.
        recwriter::Record r = c.kind == 3 ? recwriter::Record(c.layout) : race_record(c.layout, "00", "20080105");
        ASSERT_EQ(reg(c.kind, {r}), 0) << c.archive << " kind " << c.kind;
        _tagHISTORYREC after = day("20080105");
        for (int k = 0; k < 10; ++k) {
            // Only the case's slot may change, and it must hold the lower-case name without folder
            // or extension. The other nine must equal their earlier bytes; with slot -1 that holds
            // for all ten.
            std::string want = k == c.slot ? stamp(c.archive[0] == 'C' ? "ib080105"
                                                   : c.archive[0] == 'L' ? "lb080105"
                                                                         : std::string(c.archive).substr(0, std::string(c.archive).find('.')).c_str())
                                           : bytes(before.COURSE[0].SLOT[k], 12);
            EXPECT_EQ(bytes(after.COURSE[0].SLOT[k], 12), want) << c.archive << " kind " << c.kind << " slot " << k;
        }
    }
    EXPECT_EQ(register_zol(11 + 100, "x", nullptr), -1);
    EXPECT_EQ(register_zol(16 + 100, "x", nullptr), -1);
}

TEST_F(LogicRegHistory, WhatIsNotStamped) {
    // Three days for three situations: one before 2001, one whose three courses are all taken, and
    // one with room for more.
    ASSERT_EQ(calendar({calendar_day("20000108", {"011"}), calendar_day("20080105", {"011", "512", "723"}),
                        calendar_day("20080106", {"011"})}), 0);
    set_arcfilename("zq080105.lzh");
    const auto before = history();
    // Place 10, a year before 2001, and a file rolled back for a record
    // without its CR LF.
    ASSERT_EQ(reg(10, {race_record("odds", "10", "20080105")}), 0);
    ASSERT_EQ(reg(10, {race_record("odds", "00", "20000108")}), 0);
    // The first record in the file is good and would stamp 20080106 by itself, so the unchanged
    // history shows that the whole file was undone.
    recwriter::Record bad = race_record("odds", "00", "20080106");
    bad.bytes(bad.length() - 2, "  ");
    EXPECT_EQ(reg(10, {race_record("odds", "00", "20080106"), bad}), -1);
    const auto after = history();
    ASSERT_EQ(after.size(), before.size());
    // 380 bytes are the whole day: 8 for the date, 1 for the count, three courses of 3 + 120, and
    // CR LF.
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(bytes(&after[i], 380), bytes(&before[i], 380)) << i;
    // A fourth course is not recorded; a second one is.
    ASSERT_EQ(reg(10, {race_record("odds", "09", "20080105")}), 0);
    // The registration itself succeeds, but the day already has its three courses, so the count
    // and the last key stay as they were.
    EXPECT_EQ(day("20080105").COUNT[0], '3');
    EXPECT_EQ(bytes(day("20080105").COURSE[2].KEY, 3), "723");
    ASSERT_EQ(reg(10, {race_record("odds", "05", "20080106", "02", "03")}), 0);
    _tagHISTORYREC d = day("20080106");
    EXPECT_EQ(d.COUNT[0], '2');
    EXPECT_EQ(bytes(d.COURSE[1].KEY, 3), "523");
    // The archive is named for the 5th but the record is dated the 6th: the day is chosen by the
    // record, and the name is only what gets written.
    EXPECT_EQ(bytes(d.COURSE[1].SLOT[1], 12), stamp("zq080105"));
}

TEST_F(LogicRegHistory, TheCalendarTwiceAndItsFile) {
    // Given in reverse order on purpose; the reads further down expect the days sorted by date.
    ASSERT_EQ(calendar({calendar_day("20080112", {"011"}), calendar_day("20080105", {"011"})}), 0);
    set_arcfilename("zq080105.lzh");
    ASSERT_EQ(reg(10, {race_record("odds", "00", "20080105")}), 0);
    progress_calls = 0;
    // Stamped days keep their courses; the others take the new ones; a new
    // day goes in date order.
    ASSERT_EQ(calendar({calendar_day("20080105", {"512"}), calendar_day("20080112", {"512", "613"}),
                        calendar_day("20080106", {"723"})}), 0);
    EXPECT_GT(progress_calls, 3);
    // The 5th carries a stamp and keeps "011" although the second calendar says "512". The 12th
    // has none and goes from one course to two, and the 6th is put between them.
    auto h = history();
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(bytes(h[0].DATE, 8), "20080105");
    EXPECT_EQ(bytes(h[0].COURSE[0].KEY, 3), "011");
    EXPECT_EQ(bytes(h[1].DATE, 8), "20080106");
    EXPECT_EQ(bytes(h[2].DATE, 8), "20080112");
    EXPECT_EQ(h[2].COUNT[0], '2');
    EXPECT_EQ(bytes(h[2].COURSE[1].KEY, 3), "613");
    EXPECT_EQ(bytes(h[2].COURSE[1].SLOT, 120), std::string(120, ' '));
    EXPECT_EQ(bytes(h[2].CRLF, 2), "\r\n");
    // The file holds what is held.
    EXPECT_EQ(slurp(data_ / "dtrghist.cal"), bytes(h.data(), h.size() * 380));
    // A calendar with a cut record changes nothing.
    std::string cut = calendar_day("20080119", {"011"}).substr(0, 100);
    // The 13th comes first and is complete, yet it must not be added: one record of 100 bytes
    // instead of 164 refuses the whole file.
    EXPECT_EQ(register_zol(11, write("cut.dat", calendar_day("20080113", {"011"}) + cut).c_str(), nullptr), -1);
    EXPECT_EQ(history().size(), 3u);
    EXPECT_EQ(slurp(data_ / "dtrghist.cal"), bytes(h.data(), h.size() * 380));
}

TEST_F(LogicRegHistory, ArchiveNamesAndMissingData) {
    ASSERT_EQ(calendar({calendar_day("20080112", {"011", "512"}), calendar_day("20080113", {}),
                        calendar_day("20080119", {"011"}), calendar_day("20080120", {"011"})}), 0);
    // "ab" counts as "ib": the stamp read back below is "ib080112", and a later question under
    // either name is answered with 1.
    set_arcfilename("C:\\dl\\AB080112.LZH");
    ASSERT_EQ(reg(4, {race_record("results1", "00", "20080112")}), 0);
    set_arcfilename("hb080112.lzh");
    // Place 05, meeting 01, day 02 is the key "512", so this stamp lands in the day's second
    // course; the "hb" question below has to look beyond the first.
    ASSERT_EQ(reg(5, {race_record("racecard1", "05", "20080112", "01", "02")}), 0);
    EXPECT_EQ(bytes(day("20080112").COURSE[0].SLOT[0], 12), stamp("ib080112"));

    // The answers are 1 when the archive is held or the day has no meeting, 0 when the day is
    // known but the archive is not held, and -1 when the day is unknown or the name yields no
    // date.
    EXPECT_EQ(is_history_exist_file("ab080112.lzh"), 1);
    EXPECT_EQ(is_history_exist_file("IB080112.LZH"), 1);
    EXPECT_EQ(is_history_exist_file("hb080112.lzh"), 1);
    EXPECT_EQ(is_history_exist_file("hz080112.lzh"), 0);  // slot 3 holds another archive
    EXPECT_EQ(is_history_exist_file("zq080112.lzh"), 0);
    EXPECT_EQ(is_history_exist_file("ib080113.lzh"), 1);  // no meeting that day
    EXPECT_EQ(is_history_exist_file("ib080114.lzh"), -1);
    for (const char* bad : {"", "ib", "ib0801", "ib08011x.lzh", "x1.lzh", "j", ".lzh", "ibabcdef.lzh"})
        EXPECT_EQ(is_history_exist_file(bad), -1) << bad;

    char out[32];
    _tagNOUPDATEREC rec{};
    std::memcpy(rec.DATE, "20080112", 8);
    // The name is built from the third character of the date on, with trailing blanks dropped:
    // "20080112" with index 3 gives "ib080112.lzh", and "  0801  " with index 2 gives "j0801.lzh".
    // An index outside the range gives an empty string, not a failure.
    EXPECT_STREQ(make_zol_filename(out, &rec, 3), "ib080112.lzh");
    EXPECT_STREQ(make_zol_filename(out, "  0801  ", 2), "j0801.lzh");
    EXPECT_STREQ(make_zol_filename(out, &rec, 13), "");
    EXPECT_STREQ(make_zol_filename(out, &rec, -1), "");

    // Slots 0 and 1 asked on the 20th: the 19th and 20th lack results;
    // the 12th has them, the 13th has no meeting.
    const char flags[3] = {1, 1, 0};
    Records<_tagNOUPDATEREC> no(check_no_updatefile("20080120", flags, 3));
    ASSERT_TRUE(no);
    ASSERT_EQ(no.size(), 2);
    // The newest day comes first, the reverse of the history's own order.
    EXPECT_EQ(bytes(no[0].DATE, 8), "20080120");
    EXPECT_EQ(bytes(no[1].DATE, 8), "20080119");
    // One byte per slot, 1 where an asked slot is empty; slots not asked stay 0.
    EXPECT_EQ(bytes(no[0].FLAG, 10), std::string("\1\1") + std::string(8, '\0'));
    // A later day of the course with the highest asked slot filled drops it.
    set_arcfilename("zq080120.lzh");
    ASSERT_EQ(reg(10, {race_record("odds", "00", "20080120")}), 0);
    // The 20th now has slot 1, the highest one asked, so it no longer counts, and neither does the
    // 19th before it.
    Records<_tagNOUPDATEREC> fewer(check_no_updatefile("20080120", flags, 3));
    ASSERT_EQ(fewer.size(), 0);
    // With only slot 0 asked, slot 0 is also the highest, and it is still empty on both days, so
    // both are back in the list.
    Records<_tagNOUPDATEREC> results_only(check_no_updatefile("20080120", flags, 1));
    ASSERT_EQ(results_only.size(), 2);
}

TEST_F(LogicRegHistory, DownloadHistoryCountsAndPrices) {
    // The item is one full record: date 8, kind 1, digit 1, text 10, name 13, count 2, price 5, CR
    // LF. It has no terminating NUL, so it is read by field lengths only.
    char item[42];
    get_dl_histitem(item, "hb080112.lzh", "TEXT", 3, 0, 240);
    // A view of the same buffer, so it shows each new item that get_dl_histitem builds further
    // down.
    const _tagDLHISTREC* r = reinterpret_cast<const _tagDLHISTREC*>(item);
    EXPECT_EQ(r->KIND[0], '1');  // an "hb" archive is kind 1
    EXPECT_EQ(r->DIGIT[0], '3');
    EXPECT_EQ(bytes(r->TEXT, 10), "TEXT      ");
    EXPECT_EQ(bytes(r->NAME, 13), "hb080112.lzh ");
    EXPECT_EQ(bytes(r->PRICE, 5), "00240");
    EXPECT_EQ(bytes(r->CRLF, 2), "\r\n");
    ASSERT_EQ(set_dl_hist(item), 0);
    // Setting the same item again does not add a record; it raises the count of the one already
    // there to "02".
    ASSERT_EQ(set_dl_hist(item), 0);
    Records<_tagDLHISTREC> all(get_dl_hist(nullptr));
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(bytes(all[0].COUNT, 2), "02");
    // A name is found by its beginning. The empty string begins every name, but has to be answered
    // with 0.
    EXPECT_EQ(is_dl_hist("hb0801"), 1);
    EXPECT_EQ(is_dl_hist("hz"), 0);
    EXPECT_EQ(is_dl_hist(""), 0);
    get_dl_histitem(item, "hz080112.lzh", "A very long text", 0, 1, 123456);
    EXPECT_EQ(r->KIND[0], '0');
    EXPECT_EQ(bytes(r->TEXT, 10), "A very lon");
    // A price with more than five digits becomes the largest that fits, instead of losing digits.
    EXPECT_EQ(bytes(r->PRICE, 5), "99999");
    // The date is overwritten with one that has a letter in it, which makes the otherwise complete
    // item unacceptable.
    std::memcpy(item, "2001x101", 8);
    EXPECT_EQ(set_dl_hist(item), -1);

    // Items of 2001 and before take the table's price; the row is the
    // second when an "hb" or "ib" item has the price 00240.
    term_history_data();
    // Builds a record by offset: name at 20, count at 33, price at 35, line end at 40. The price
    // must have exactly five characters, or everything after it shifts.
    auto line = [](const char* date, char kind, const char* name, const char* price) {
        std::string s(42, ' ');
        s.replace(0, 8, date);
        s[8] = kind;
        s[9] = '0';
        s.replace(20, std::strlen(name), name);
        s.replace(33, 2, "01");
        s.replace(35, 5, price);
        s.replace(40, 2, "\r\n");
        return s;
    };
    // Four complete records and a tail of three bytes. The last record is the "hb" item priced
    // 00240 that selects the second price row, although its own date is after 2001.
    recwriter::write_file(data_ / "ddinfo.hst", line("20000101", '0', "hz000101.lzh", "00001") +
                                                    line("20011231", 'B', "x.lzh", "00002") +
                                                    line("20011231", 'C', "y.lzh", "00003") +
                                                    line("20020105", '1', "hb020105.lzh", "00240") + "cut");
    ASSERT_EQ(init_history_data(data_path().c_str()), 0);
    // The argument selects by the beginning of the date, so "2001" finds both records of 20011231
    // and "20000101" a single day.
    Records<_tagDLHISTREC> fixed(get_dl_hist("2001"));
    ASSERT_EQ(fixed.size(), 2);
    EXPECT_EQ(bytes(fixed[0].PRICE, 5), "00050");  // row 1, kind 11
    // The letters continue the kinds after '9', so 'B' is 11 and 'C' is 12. Kind 11 still has a
    // table entry; kind 12 does not, and keeps the price from the file.
    EXPECT_EQ(bytes(fixed[1].PRICE, 5), "00003");  // kind 12: beyond the table
    Records<_tagDLHISTREC> first(get_dl_hist("20000101"));
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(bytes(first[0].PRICE, 5), "00280");
    Records<_tagDLHISTREC> none(get_dl_hist("1999"));
    // Finding nothing gives a valid result of size 0, not a null one.
    ASSERT_TRUE(none);
    EXPECT_EQ(none.size(), 0);
    // Written back whole when allowed.
    set_history_write();
    get_dl_histitem(item, "ib080112.lzh", "", 0, 3, 300);
    ASSERT_EQ(set_dl_hist(item), 0);
    term_history_data();
    // The four complete records and the new one: 210 bytes, with the three-byte tail dropped.
    EXPECT_EQ(slurp(data_ / "ddinfo.hst").size(), 5u * 42);
    ASSERT_EQ(init_history_data(data_path().c_str()), 0);
    EXPECT_EQ(is_dl_hist("ib080112"), 1);
}

TEST_F(LogicRegHistory, NewAndOldDataFolders) {
    // SetUp opened the module on the sample data, so it is closed before another folder is used.
    term_history_data();
    // A new user: no files at all.
    fs::path fresh = data_ / "fresh";
    fs::create_directories(fresh);
    // Missing files are no error: the module opens and hands out empty, non-null results.
    ASSERT_EQ(init_history_data(win::from_fs_path(fresh).c_str()), 0);
    Records<_tagHISTORYREC> h(get_history());
    ASSERT_TRUE(h);
    EXPECT_EQ(h.size(), 0);
    Records<_tagDLHISTREC> dl(get_dl_hist(nullptr));
    ASSERT_TRUE(dl);
    EXPECT_EQ(dl.size(), 0);
    EXPECT_EQ(is_history_exist_file("ib080112.lzh"), -1);
    // The calendar takes every day into an empty history.
    ASSERT_EQ(register_zol(11, write("c.dat", calendar_day("20080112", {"011"}) + calendar_day("20080105", {"011"})).c_str(), nullptr), 0);
    Records<_tagHISTORYREC> two(get_history());
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(bytes(two[0].DATE, 8), "20080105");
    const std::string two_days = slurp(fresh / "dtrghist.cal");
    // The input lay in in/, but the history is written to the folder the module was opened on: two
    // days of 380 bytes.
    ASSERT_EQ(two_days.size(), 760u);
    term_history_data();
    // An empty file, and a file with a cut last record.
    recwriter::write_file(fresh / "dtrghist.cal", "");
    ASSERT_EQ(init_history_data(win::from_fs_path(fresh).c_str()), 0);
    EXPECT_EQ(Records<_tagHISTORYREC>(get_history()).size(), 0);
    term_history_data();
    // One complete day followed by 8 bytes of another; only the complete one may be loaded.
    recwriter::write_file(fresh / "dtrghist.cal", two_days.substr(0, 380) + "20080106");
    ASSERT_EQ(init_history_data(win::from_fs_path(fresh).c_str()), 0);
    EXPECT_EQ(Records<_tagHISTORYREC>(get_history()).size(), 1);
    term_history_data();

    // The older "history.cal" is converted and written when allowed.
    fs::remove(fresh / "dtrghist.cal");
    // The old file has 34 bytes in front of its days.
    std::string old(34, 'H');
    std::string day(164, ' ');
    day.replace(0, 9, "200801051");
    day.replace(9, 3, "011");
    // The old course holds four names of 12 bytes, at 12, 24, 36 and 48, in the order ib, hb, j,
    // zq. In the new record they go to slots 0, 3, 4 and 1.
    day.replace(12, 8, "ib080105");
    day.replace(24, 8, "hb080105");
    day.replace(36, 8, "j0801050");
    day.replace(48, 8, "zq080105");
    recwriter::write_file(fresh / "history.cal", old + day);
    ASSERT_EQ(init_history_data(win::from_fs_path(fresh).c_str()), 0);
    set_history_write();
    Records<_tagHISTORYREC> c(get_history());
    ASSERT_EQ(c.size(), 1);
    EXPECT_EQ(bytes(c[0].COURSE[0].SLOT[0], 8), "ib080105");
    // The old day holds no "lb" name, yet slot 2 comes out filled with one for the same date.
    EXPECT_EQ(bytes(c[0].COURSE[0].SLOT[2], 8), "lb080105");
    EXPECT_EQ(bytes(c[0].COURSE[0].SLOT[3], 8), "hb080105");
    EXPECT_EQ(bytes(c[0].COURSE[0].SLOT[4], 8), "j0801050");
    EXPECT_EQ(bytes(c[0].COURSE[0].SLOT[1], 8), "zq080105");
    term_history_data();
    // The result of get_history is still readable after the module was closed, so it can be
    // compared with the file; the old file is left in place.
    EXPECT_EQ(slurp(fresh / "dtrghist.cal"), bytes(c.p, 380));
    EXPECT_TRUE(fs::exists(fresh / "history.cal"));

    // A folder in place of the history file cannot be read: the module
    // fails instead of ending the program.
    fs::path odd = data_ / "odd";
    fs::create_directories(odd / "dtrghist.cal");
    EXPECT_EQ(init_history_data(win::from_fs_path(odd).c_str()), -1);
    // Opened again so that TearDown closes a module that is open.
    ASSERT_EQ(init_history_data(data_path().c_str()), 0);
}

TEST_F(LogicRegHistory, AWriteFailingPartWayKeepsTheOldFile) {
    // Twelve days: more than the child's file size limit of 4 KiB.
    auto days = [](int year, int months) {
        std::string all;
        // The inner loop takes the 1st and the 28th, two days a month: six months give the twelve
        // days registered first, twelve months the 24 days the child adds.
        for (int m = 1; m <= months; ++m)
            for (int d = 1; d <= 28; d += 27) {
                char date[32];
                std::snprintf(date, sizeof date, "%04d%02d%02d", year, m, d);
                all += calendar_day(date, {"011"});
            }
        return all;
    };
    ASSERT_EQ(register_zol(11, write("twelve.dat", days(2008, 6)).c_str(), nullptr), 0);
    const std::string before = slurp(data_ / "dtrghist.cal");
    // 12 * 380 is 4560 bytes, already above the 4096 set below, so even writing the same days
    // again cannot finish.
    ASSERT_EQ(before.size(), 12u * 380);
    const std::string more = write("more.dat", days(2009, 12));
    const std::string odds = write("odds.dat", race_record("odds", "00", "20080101").str());
    // The size limit holds for a whole process, and a lowered hard limit cannot normally be raised
    // again, so it is set in a child.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int code = 0;
        // A stamp while the database may still grow, so the history changed.
        set_history_write();
        set_arcfilename("zq080101.lzh");
        if (register_zol(10, odds.c_str(), nullptr) != 0) code |= 1;
        // Exceeding the limit raises SIGXFSZ, which ends the process by default; when it is
        // ignored, the write fails with an error that the module can handle.
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &lim);
        // 36 days would need 13680 bytes. The call has to report the failed write, and the history
        // in memory has to go back to twelve days.
        if (register_zol(11, more.c_str(), nullptr) != -1) code |= 2;
        if (Records<_tagHISTORYREC>(get_history()).size() != 12) code |= 4;
        term_history_data();
        // Each check has its own bit in the exit code, since assertions made in the child would
        // not reach the parent's results. _exit skips the test framework's cleanup and the exit
        // handlers inherited from the parent.
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(slurp(data_ / "dtrghist.cal"), before);
    auto left = std::distance(fs::directory_iterator(data_), fs::directory_iterator{});
    EXPECT_EQ(left, 2) << "dtrghist.cal and in/, no temporary left";
}

// Inside a batch a file stamps its days and a calendar merges its own at
// once, as file by file; both stay only when the batch commits. Rolled back,
// the history is the one before the batch and the calendar's file is not
// written; committed, the file is written then, with the stamp made before
// the calendar.
TEST_F(LogicRegHistory, ABatchKeepsItsStampsAndItsCalendarOnlyWhenItCommits) {
    ASSERT_EQ(calendar({calendar_day("20080105", {"011"})}), 0);
    const std::string file_before = slurp(data_ / "dtrghist.cal");
    ASSERT_EQ(file_before.size(), 380u);
    const std::string blank(12, ' ');
    // Rolling back comes first: it must restore the starting state, so the committing pass begins
    // from the same history and file.
    for (int commit : {0, 1}) {
        SCOPED_TRACE(commit);
        ASSERT_EQ(begin_zol_batch(), 1);
        EXPECT_EQ(begin_zol_batch(), 1) << "the open batch goes on";
        set_arcfilename("ib080105.lzh");
        ASSERT_EQ(reg(4, {race_record("results1", "00", "20080105")}), 0);
        EXPECT_EQ(bytes(day("20080105").COURSE[0].SLOT[0], 12), stamp("ib080105"));
        ASSERT_EQ(calendar({calendar_day("20080112", {"011"})}), 0);
        // Inside the batch, reads already show the merged calendar although the file has not
        // changed.
        EXPECT_EQ(history().size(), 2u);
        EXPECT_EQ(slurp(data_ / "dtrghist.cal"), file_before) << "nothing written before the commit";
        EXPECT_EQ(end_zol_batch(commit), commit);
        const std::string now = slurp(data_ / "dtrghist.cal");
        if (commit == 0) {
            EXPECT_EQ(history().size(), 1u);
            EXPECT_EQ(bytes(day("20080105").COURSE[0].SLOT[0], 12), blank);
            EXPECT_EQ(now, file_before);
        } else {
            EXPECT_EQ(history().size(), 2u);
            EXPECT_EQ(bytes(day("20080105").COURSE[0].SLOT[0], 12), stamp("ib080105"));
            // Two days; the first's first course, slot 0, at 8 + 1 + 3.
            ASSERT_EQ(now.size(), 2u * 380);
            EXPECT_EQ(now.substr(0, 8), "20080105");
            EXPECT_EQ(now.substr(12, 12), stamp("ib080105"));
            EXPECT_EQ(now.substr(380, 8), "20080112");
        }
    }
    EXPECT_EQ(end_zol_batch(1), 1) << "none open: nothing to lose";
}

// The download program's batches are due by tfstore's one rule: the
// length set here is the one the sample's registration holds to, and the
// batch opened here is the one that rule times.
TEST_F(LogicRegHistory, ABatchIsDueByTheOneRuleOfTheStore) {
    const double before = zqb_batch_seconds();
    // The batch length outlives the test, so a destructor puts it back even when an ASSERT leaves
    // the function early.
    struct Restore {
        double seconds;
        ~Restore() { zqb_set_batch_seconds(seconds); }
    } restore{before};
    EXPECT_EQ(before, 8.0) << "eight seconds unless set";
    // Set through one interface and read through the other, here and in the opposite direction
    // below, to show that both use a single value.
    set_zol_batch_seconds(1e9);
    EXPECT_EQ(zqb_batch_seconds(), 1e9);
    EXPECT_EQ(zol_batch_due(), 0) << "no batch open";
    ASSERT_EQ(begin_zol_batch(), 1);
    EXPECT_EQ(zol_batch_due(), 0);
    EXPECT_EQ(ZQB_BatchDue(), 0);
    // With a length of zero, the batch that is already open becomes due at once; the new length
    // does not wait for the next batch.
    zqb_set_batch_seconds(0);
    EXPECT_EQ(zol_batch_seconds(), 0.0);
    EXPECT_EQ(zol_batch_due(), 1) << "the store's batch, timed by the store";
    EXPECT_EQ(ZQB_BatchDue(), 1);
    EXPECT_EQ(end_zol_batch(1), 1);
    EXPECT_EQ(zol_batch_due(), 0);
    EXPECT_EQ(ZQB_BatchDue(), 0) << "none open once it ended";
}

TEST_F(LogicRegHistory, TheCoursePairTable) {
    Records<DirIdxRow> t(get_diridx());
    ASSERT_TRUE(t);
    ASSERT_EQ(t.size(), 6);
    EXPECT_EQ(t[0].first, 120);
    EXPECT_EQ(t[0].second, 120);
    EXPECT_EQ(t[0].value, 375);
    EXPECT_EQ(t[5].first, 91260);
    EXPECT_EQ(t[5].value, 601);
    // The order is by first, then second, and strict, so no pair may occur twice.
    for (int i = 1; i < t.size(); ++i)
        EXPECT_TRUE(t[i - 1].first < t[i].first || (t[i - 1].first == t[i].first && t[i - 1].second < t[i].second));
}

}  // namespace
