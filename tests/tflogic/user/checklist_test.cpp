// Watch lists: kcheckdt.dat and the condition files on a data folder of the
// test's own, the runner check as one table of result bits, and the
// race-card test on a copy of the sample world.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lock_holder.h"
#include "query_env.h"
#include "tflogic/checklist.h"
#include "tflogic/denma.h"
#include "user_env.h"
#include "win/text.h"
#include "zq_storage.h"

namespace fs = std::filesystem;

namespace {

// One list line of 25 bytes: a space, the kind, "1", the code padded with spaces up to 23, then
// CRLF. A seven-digit code gets 13 spaces, a five-digit one 15.
std::string list_rec(char kind, const std::string& code) {
    std::string r = std::string(" ") + kind + "1" + code;
    r.resize(23, ' ');
    return r + "\r\n";
}

// A condition of 128 characters, '0' where nothing is set, with the active flag first. Each pair
// overwrites from its position on: {36, "01234"} fills 36 to 40. A text must end within the 128,
// or the string grows and no longer fits the record.
std::string cond(std::initializer_list<std::pair<int, std::string>> sets, char active = '1') {
    std::string c(128, '0');
    c[0] = active;
    for (auto& [pos, text] : sets) c.replace(static_cast<size_t>(pos), text.size(), text);
    return c;
}

// A condition file is five CRLF lines: kind, level, code and the two conditions.
std::string cjk_file(char kind, char level, const std::string& code, const std::string& c1, const std::string& c2) {
    return std::string(1, kind) + "\r\n" + level + "\r\n" + code + "\r\n" + c1 + "\r\n" + c2 + "\r\n";
}

class LogicWatch : public logictest::UserDataTest {};

TEST_F(LogicWatch, FirstUseSeedsListAndConditionsOnce) {
    // Both files go into the data folder before open(), so that the list and the condition file
    // have something to be copied from into the user folder.
    put(data_ / "kcheckdt.dat", list_rec('1', "1234567"));
    put(data_ / "cjk" / "11234567.cjk", cjk_file('1', '5', "1234567", cond({}), cond({})));
    open();
    void* all = get_checkhj_all();
    ASSERT_EQ(get_rec_size(all), 1);
    // A record in memory is the line of the file with its CRLF, which is why all 25 bytes are
    // compared.
    EXPECT_EQ(std::string(static_cast<char*>(all), 25), list_rec('1', "1234567"));
    release_data(all);
    EXPECT_TRUE(fs::exists(user() / "cjk" / "11234567.cjk"));

    // A removed list is not copied again.
    fs::remove(user() / "kcheckdt.dat");
    // The data folder still holds 1234567, so a second copy would show up here as one record. A
    // missing list reads as an empty result, not as null.
    all = get_checkhj_all();
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(get_rec_size(all), 0);
    release_data(all);
    EXPECT_EQ(is_code2checkhj("1234567", 1), 0);
}

TEST_F(LogicWatch, AddRemoveAndCodesThatCannotBeListed) {
    open();
    ASSERT_EQ(set_checkhj("1234567", 1), 0);
    ASSERT_EQ(set_checkhj("54321", 2), 0);
    // New entries go to the end, so the file keeps the order of the calls.
    EXPECT_EQ(slurp(user() / "kcheckdt.dat"), list_rec('1', "1234567") + list_rec('2', "54321"));
    // Already listed: nothing written.
    struct stat before {}, after {};
    ::stat((user() / "kcheckdt.dat").c_str(), &before);
    EXPECT_EQ(set_checkhj("1234567", 1), 0);
    ::stat((user() / "kcheckdt.dat").c_str(), &after);
    // The inode number stays the same only if no new file took the place of the list.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(is_code2checkhj("1234567", 1), 1);
    // The kind is part of the key: the same digits under kind 4 are another entry.
    EXPECT_EQ(is_code2checkhj("1234567", 4), 0);
    void* one = get_checkhj2code("54321", 2);
    ASSERT_EQ(get_rec_size(one), 1);
    release_data(one);
    EXPECT_EQ(get_checkhj2code("54321", 5), nullptr);

    // Kind 1 takes exactly seven digits. The code becomes part of a condition file's name, so a
    // slash or dots would lead to another path; "12345" has the length of a jockey code.
    for (const char* bad : {"12/4567", "../1234", "12345", "abcdefg"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(set_checkhj(bad, 1), -1);
        EXPECT_EQ(get_checkjk2code(bad, '1'), nullptr);
    }
    // Kinds run from 1 to 4; 0 and 5 lie just outside.
    EXPECT_EQ(set_checkhj("1234567", 0), -1);
    EXPECT_EQ(del_checkhj("1234567", 5), -1);

    EXPECT_EQ(del_checkhj("1234567", 1), 0);
    // Removing what is not listed counts as done, so a repeated call succeeds as well.
    EXPECT_EQ(del_checkhj("1234567", 1), 0);
    EXPECT_EQ(del_checkhj("54321", 2), 0);
    // Removing the last entry leaves a file of zero bytes rather than no file.
    EXPECT_TRUE(fs::exists(user() / "kcheckdt.dat"));
    EXPECT_EQ(fs::file_size(user() / "kcheckdt.dat"), 0u);
    void* all = get_checkhj_all();
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(get_rec_size(all), 0);
    release_data(all);
}

TEST_F(LogicWatch, SeveralEntitiesGoInOneWriteOrNoneDoes) {
    open();
    ASSERT_EQ(set_checkhj("1234567", 1), 0);
    ASSERT_EQ(set_checkhj("54321", 2), 0);
    ASSERT_EQ(set_checkhj("7654321", 3), 0);
    ASSERT_EQ(set_checkhj("11111", 4), 0);
    // Builds a record from the bytes of a list line, which works because both have the same
    // layout.
    auto entry = [](char kind, const std::string& code) {
        _tagCHECKHJREC r;
        std::string bytes = list_rec(kind, code);
        std::memcpy(&r, bytes.data(), sizeof r);
        return r;
    };
    const std::string before = slurp(user() / "kcheckdt.dat");
    // A record of no kind: nothing is written.
    std::vector<_tagCHECKHJREC> bad = {entry('1', "1234567"), entry('9', "54321")};
    EXPECT_EQ(del_checkhj_all(bad.data(), 2), -1);
    EXPECT_EQ(slurp(user() / "kcheckdt.dat"), before);
    EXPECT_EQ(del_checkhj_all(nullptr, 1), -1);
    // The same code of another kind is not removed; an entity not listed is
    // passed over.
    std::vector<_tagCHECKHJREC> some = {entry('1', "1234567"), entry('3', "7654321"), entry('2', "99999"),
                                        entry('4', "54321")};
    // Of the five-digit codes, 99999 is not listed and 54321 is listed under kind 2, not 4. Only
    // the first two entries go, and the rest keep their order.
    EXPECT_EQ(del_checkhj_all(some.data(), 4), 0);
    EXPECT_EQ(slurp(user() / "kcheckdt.dat"), list_rec('2', "54321") + list_rec('4', "11111"));
    // Nothing listed of them: nothing written.
    struct stat a {}, b {};
    ::stat((user() / "kcheckdt.dat").c_str(), &a);
    // These two were removed by the call before, so the list needs no new file and the result is
    // still success.
    EXPECT_EQ(del_checkhj_all(some.data(), 2), 0);
    ::stat((user() / "kcheckdt.dat").c_str(), &b);
    EXPECT_EQ(a.st_ino, b.st_ino);
    // Null is accepted with a count of 0 only; with a count of 1 it fails above.
    EXPECT_EQ(del_checkhj_all(nullptr, 0), 0);
}

// Whether this process has the lock file of fd open other than by fd: a writer
// about to take the lock, which asks for it without blocking until its wait
// is over.
bool someone_opened(int fd) {
    struct stat lock {};
    if (::fstat(fd, &lock) != 0) return false;
    // Each entry here is a link for one open descriptor of this process, and stat follows it to
    // the open file.
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        struct stat st {};
        // Skips fd itself, and descriptors closed between the listing and the stat.
        if (e.path().filename() == std::to_string(fd) || ::stat(e.path().c_str(), &st) != 0) continue;
        // Device and inode together identify a file, whatever path it was opened by.
        if (st.st_dev == lock.st_dev && st.st_ino == lock.st_ino) return true;
    }
    return false;
}

// A change reads the list, edits it and writes it back. If the read came before the lock, the
// entry another holder adds meanwhile would be lost; each case compares the whole list to show
// that both changes survive.
TEST_F(LogicWatch, ListWritesWaitForAnotherHolderOfTheListsLock) {
    open();
    ASSERT_EQ(set_checkhj("1234567", 1), 0);
    const fs::path lock = user() / "kcheckdt.lck";
    ASSERT_TRUE(fs::exists(lock));
    struct Case {
        const char* what;
        std::function<int()> write;
        std::string after;  // the list once the other holder has added 11111
    };
    // The cases run in order on one list. The second starts with 1234567, 11111 and 54321 as the
    // first left them, and removes 54321 again.
    const Case cases[] = {
        {"set_checkhj", [] { return set_checkhj("54321", 2); },
         list_rec('1', "1234567") + list_rec('4', "11111") + list_rec('2', "54321")},
        {"del_checkhj", [] { return del_checkhj("54321", 2); },
         list_rec('1', "1234567") + list_rec('4', "11111")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Another holder (an open file of its own) reads the list, ...
        int fd = ::open(lock.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        // flock belongs to the open file, not to the process, so this descriptor shuts out the
        // writer thread although both are in one process.
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        // Read before the writer starts, so this copy cannot contain the writer's change.
        const std::string read = slurp(user() / "kcheckdt.dat");
        std::atomic<bool> done = false;
        // A plain int is enough: it is read after the join, which orders it behind the thread's
        // write.
        int result = -2;
        std::thread writer([&] {
            result = c.write();
            done = true;
        });
        // ... waits until the write comes for it (or has written without
        // it), then replaces the list with what it read and its own entry.
        while (!someone_opened(fd) && !done) std::this_thread::yield();
        // In the second case 11111 is already listed. It is taken out before being added at the
        // end, so that it does not stand there twice.
        std::string mine = read;
        for (size_t at = 0; at + 25 <= mine.size(); at += 25)
            if (mine.compare(at, 25, list_rec('4', "11111")) == 0) mine.erase(at, 25);
        // Puts back a list made from the earlier copy. A writer that had not waited would lose its
        // change here, and the last comparison would fail.
        put(user() / "kcheckdt.dat", mine + list_rec('4', "11111"));
        ::close(fd);
        // Closing fd gave up the lock. Joining before that would wait for a writer that is itself
        // waiting for this thread.
        writer.join();
        EXPECT_EQ(result, 0);
        EXPECT_EQ(slurp(user() / "kcheckdt.dat"), c.after);
    }
}

// Another program holding the list's lock past the wait: the change
// returns and fails, the reason is that another program uses the list (the
// storage text names it), and the list is as it was; once the hold ends the
// same change is made.
TEST_F(LogicWatch, AChangeBehindAnotherProgramsHoldGivesUpAndSaysWhichFile) {
    open();
    ASSERT_EQ(set_checkhj("1234567", 1), 0);
    const fs::path file = user() / "kcheckdt.dat";
    const std::string before = slurp(file);
    const testsupport::ShortLockWaits short_waits;
    testsupport::LockHolder other(user() / "kcheckdt.lck");
    ASSERT_TRUE(other.held());
    // Taken before the change, so that the error read below is one that arose after this point.
    const unsigned long long mark = zqb_storage_mark();
    // Runs the change while the other holder keeps the lock. No value means that it did not return
    // during the hold.
    const std::optional<int> made = testsupport::while_held<int>([] { return set_checkhj("54321", 2); }, {&other});
    ASSERT_TRUE(made.has_value()) << "the change waited for the holder";
    EXPECT_EQ(*made, -1);
    const StorageError e = zqb_storage_error_since(mark);
    EXPECT_EQ(e.trouble, StorageTrouble::busy);
    // The text names the list the user knows, kcheckdt.dat, although the lock is held on
    // kcheckdt.lck.
    EXPECT_EQ(storage_error_text(e), win::from_fs_path(file) +
                                         " は他のプログラムが使用中のため、書き込めません。\n"
                                         "他のプログラムの処理が終わってから、もう一度実行してください。");
    // Compared before the release, while the failed change is the only one tried.
    EXPECT_EQ(slurp(file), before);
    other.release();
    ASSERT_EQ(set_checkhj("54321", 2), 0);
    EXPECT_EQ(slurp(file), before + list_rec('2', "54321"));
}

TEST_F(LogicWatch, ConditionFilesReadSkipCommentsAndKeepTheWholeCode) {
    open();
    _tagCHECKJKREC rec;
    // Filling the whole record with '0' gives every byte a known value, so the memcmp below can
    // compare all of it.
    std::memset(&rec, '0', sizeof rec);
    rec.KIND = '1', rec.LEVEL = '4';
    std::memcpy(rec.CODE, "1234567", 7);
    // The second condition is inactive and must still be written and read back like the first.
    std::string c1 = cond({{36, "01234"}}), c2 = cond({{1, "1"}}, '0');
    std::memcpy(rec.COND1, c1.data(), 128);
    std::memcpy(rec.COND2, c2.data(), 128);
    ASSERT_EQ(write_checkjk(&rec), 1);
    // The file name is the kind followed by the code.
    EXPECT_EQ(slurp(user() / "cjk" / "11234567.cjk"), cjk_file('1', '4', "1234567", c1, c2));
    void* got = get_checkjk2code("1234567", '1');
    ASSERT_EQ(get_rec_size(got), 1);
    EXPECT_EQ(std::memcmp(got, &rec, sizeof rec), 0);
    release_data(got);

    // Comment and empty lines change nothing.
    put(user() / "cjk" / "11234567.cjk", "# mine\r\n\r\n" + cjk_file('1', '4', "1234567", c1, c2));
    got = get_checkjk2code("1234567", '1');
    ASSERT_EQ(get_rec_size(got), 1);
    EXPECT_EQ(std::memcmp(got, &rec, sizeof rec), 0);
    release_data(got);

    // Two lines only: the asked code, at level 0.
    put(user() / "cjk" / "212345.cjk", "2\r\n");
    got = get_checkjk2code("12345", '2');
    ASSERT_EQ(get_rec_size(got), 1);
    auto* r = static_cast<_tagCHECKJKREC*>(got);
    // Reads on from KIND over the fields after it: kind 2, level 0, the asked code 12345 and 15
    // filler zeros, 22 characters in all.
    EXPECT_EQ(std::string(&r->KIND, 22), "2012345" + std::string(15, '0'));
    release_data(got);

    // A valid code without a file gives an empty result; null is kept for codes that cannot be
    // listed.
    got = get_checkjk2code("7654321", '3');
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(get_rec_size(got), 0);
    release_data(got);
    EXPECT_EQ(del_checkjk(&rec), 0);
    // The file is gone after the first call, and this function reports that as a failure.
    EXPECT_EQ(del_checkjk(&rec), -1);
    EXPECT_EQ(del_checkjk2code("12345", '2'), 0);
    // Unlike del_checkjk, this one returns 0 here even for a kind that does not exist. That the
    // file of 12345 is really gone is shown by the empty folder.
    EXPECT_EQ(del_checkjk2code("12345", '7'), 0);
    EXPECT_EQ(fs::is_empty(user() / "cjk"), true);
    EXPECT_EQ(win::to_fs_path(get_checkjk_path("1234567", '1')), user() / "cjk" / "11234567.cjk");
    EXPECT_EQ(get_checkjk_path("12/4567", '1'), "");
    EXPECT_EQ(get_checkjk_path("1234567", '5'), "");
}

// The result adds up bits: 1 listed, 2 first condition met, 4 second condition met, 8 a memo
// exists, and 0x30 when there is a condition file, even if its conditions are inactive or unmet.
TEST_F(LogicWatch, RunnerCheckBits) {
    open();
    _tagRACEDREC race;
    std::memset(&race, ' ', sizeof race);
    std::memcpy(race.RACECD, "052026010111", 12);
    race.HIRSYO[0] = '0', race.SHIBADA[0] = '1', race.USA[0] = '1', race.GRADE[0] = ' ';
    std::memcpy(race.KYORI, "1600", 4);
    std::memcpy(race.JYOKEN1, "00500", 5);  // no listed class
    _tagRACEDHREC runner;
    std::memset(&runner, ' ', sizeof runner);
    runner.WAKBAN[0] = '3', runner.SEIBET[0] = '1';
    std::memcpy(runner.UMACD, "1234567", 7);
    std::memcpy(runner.KINRYO, "560", 3);
    std::memcpy(runner.BKISYCD, "01234", 5);
    std::memcpy(runner.BKYUSCD, "05555", 5);
    // The weight text has the body weight at 22 and its change at 25: 480, up 12. With a range of
    // 470 to 490, a change limit of 12 still matches and one of 08 does not.
    std::string weight(28, ' ');
    weight.replace(22, 6, "480+12");
    // The same race with grade 3. The class flags start at position 49, so class 7 is position 56.
    _tagRACEDREC graded = race;
    graded.GRADE[0] = '3';

    // Sets all eight class flags, 49 to 56. The plain race belongs to none of these classes, so
    // even this must not match.
    std::string any_class = cond({{49, "11111111"}});
    // One runner check: what is stored for the entity, the race and weight passed in, and the
    // expected bits. Ranges need both ends: 560 carried lies within 550 to 570, but 550 with the
    // upper bound left at 000 does not match.
    struct Case {
        const char* name;
        int kind;
        bool listed, memo;
        std::string c1, c2;  // empty: no condition file
        const _tagRACEDREC* race;
        bool weight;
        int bits;
    } cases[] = {
        {"not listed", 1, false, false, "", "", &race, true, 0},
        {"memo only", 1, false, true, "", "", &race, true, 8},
        {"listed without conditions", 1, true, false, "", "", &race, true, 1},
        {"listed with memo", 1, true, true, "", "", &race, true, 9},
        {"jockey rides", 1, true, false, cond({{36, "01234"}}), cond({{36, "09999"}}), &race, true, 1 | 2 | 0x30},
        {"inactive", 1, true, false, cond({{36, "01234"}}, '0'), cond({}), &race, true, 1 | 0x30},
        {"no criterion", 1, true, false, cond({}), cond({}), &race, true, 1 | 0x30},
        {"course and distance", 1, true, false, cond({{6, "1"}, {14, "1400"}, {65, "1800"}}),
         cond({{6, "1"}, {14, "2000"}}), &race, true, 1 | 2 | 0x30},
        {"other course", 1, true, false, cond({{1, "1"}, {14, "1600"}}), cond({{11, "1"}}), &race, true,
         1 | 4 | 0x30},
        {"weight carried, bracket", 1, true, false, cond({{22, "550"}, {25, "570"}}), cond({{30, "1"}}), &race, true,
         1 | 2 | 4 | 0x30},
        {"upper bound 0", 1, true, false, cond({{22, "550"}}), cond({{29, "1"}}), &race, true, 1 | 0x30},
        {"body weight both", 1, true, false, cond({{41, "470"}, {44, "490"}, {47, "12"}}),
         cond({{41, "470"}, {44, "490"}, {47, "08"}}), &race, true, 1 | 2 | 0x30},
        {"body weight unannounced", 1, true, false, cond({{41, "470"}, {44, "490"}}), cond({}), &race, false,
         1 | 0x30},
        {"grade 3 is class 7", 2, true, false, cond({{56, "1"}}), cond({{55, "1"}}), &graded, true, 1 | 2 | 0x30},
        {"no class matches no flag", 2, true, false, any_class, cond({{57, "05555"}}), &race, true, 1 | 4 | 0x30},
        {"stable by sex", 4, true, true, cond({{63, "1"}}), cond({{62, "1"}, {64, "1"}}), &race, true,
         1 | 2 | 8 | 0x30},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Drops the list, conditions and memo of the case before, so that no bit carries over.
        fs::remove_all(user());
        // Each code is the runner's own for that kind: its horse, jockey or stable.
        std::string code = k.kind == 1 ? "1234567" : k.kind == 2 ? "01234" : "05555";
        // Memo files number the kinds differently: 1 to 4 become 0, 2, 1 and 3, so the stable
        // 05555 has its memo in 05555.3.
        char memo_kind = "0213"[k.kind - 1];
        char kind = static_cast<char>('0' + k.kind);
        // Must come before the files are put, since the user folder was just removed.
        ASSERT_EQ(is_code2checkhj(code.c_str(), k.kind), 0);  // seeds the folders
        if (k.listed) {
            ASSERT_EQ(set_checkhj(code.c_str(), k.kind), 0);
        }
        if (k.memo) put(user() / "memox" / (code + "." + memo_kind), std::string(1173, 'm'));
        if (!k.c1.empty()) put(user() / "cjk" / (kind + code + ".cjk"), cjk_file(kind, '3', code, k.c1, k.c2));
        // A null weight stands for one not announced; a condition on body weight then fails.
        EXPECT_EQ(is_checkdh(k.kind, k.race, &runner, k.weight ? weight.data() : nullptr), k.bits);
    }
    EXPECT_EQ(is_checkdh(5, &race, &runner, nullptr), 0);
}

class LogicWatchCard : public logictest::QueryWorld {
protected:
    std::filesystem::path user() const { return win::to_fs_path(get_user_folder()); }
};

// The bits for a whole race are 1 horse, 2 jockey, 4 sire and 8 stable, so kind k sets 1 << (k -
// 1) and all four give 15.
TEST_F(LogicWatchCard, RaceCardBitsAndTheSireOfAHorse) {
    std::string race = value("select min(RACECD) from ZQDEN2");
    std::string horse = value("select min(UMACD) from ZQDEN2 where RACECD='" + race + "'");
    // The lowest jockey and stable codes may belong to other runners than the horse. That is
    // enough, because the result gathers the bits of all runners in the race.
    std::string jockey = value("select min(BKISYCD) from ZQDEN2 where RACECD='" + race + "'");
    std::string stable = value("select min(BKYUSCD) from ZQDEN2 where RACECD='" + race + "'");
    std::string sire = value("select SYUBOCD from ZQHORSE where UMACD='" + horse + "'");
    // An empty or short code could not be listed as a sire, and the steps after this would fail
    // for the wrong reason.
    ASSERT_EQ(sire.size(), 7u);
    EXPECT_EQ(is_checkhj(race.c_str()), 0);
    ASSERT_EQ(set_checkhj(jockey.c_str(), 2), 0);
    EXPECT_EQ(is_checkhj(race.c_str()), 2);
    ASSERT_EQ(set_checkhj(sire.c_str(), 3), 0);
    ASSERT_EQ(set_checkhj(stable.c_str(), 4), 0);
    EXPECT_EQ(is_checkhj(race.c_str()), 2 | 4 | 8);
    ASSERT_EQ(set_checkhj(horse.c_str(), 1), 0);
    EXPECT_EQ(is_checkhj(race.c_str()), 15);
    EXPECT_EQ(is_checkhj("000000000000"), 0);

    // A horse code stands for its sire; with "0" after it, it does not.
    EXPECT_EQ(is_code2checkhj(horse.c_str(), 3), 1);
    // With the extra "0" the horse's own code is looked up as a sire, which is listed only if the
    // horse is its own sire in the data.
    EXPECT_EQ(is_code2checkhj((horse + "0").c_str(), 3), sire == horse ? 1 : 0);
    // No sire for a horse the master lacks, nor for horse 0000000 even with
    // a row of its own.
    exec("insert into ZQHORSE (UMACD, SYUBOCD) values ('0000000', '" + sire + "')");
    // The row just added names a listed sire, so an ordinary lookup in the master would return 1
    // here.
    EXPECT_EQ(is_code2checkhj("0000000", 3), 0);
    EXPECT_EQ(is_code2checkhj("0999999", 3), 0);

    logictest::Records<_tagRACEDREC> card(get_denma2code(race.c_str()));
    logictest::Records<_tagRACEDHREC> runners(get_denmah2code(race.c_str()));
    ASSERT_EQ(card.size(), 1);
    for (int i = 0; i < runners.size(); ++i) {
        if (FIELD(runners[i], UMACD) != horse) continue;
        // The runner record carries the horse, and its sire is what kind 3 checks. Only bit 1 is
        // expected, as there is neither a memo nor a condition file.
        EXPECT_EQ(is_checkdh(3, &card[0], &runners[i], nullptr), 1);
        // The same runner is checked again without the entry, which shows that the 1 came from the
        // list.
        ASSERT_EQ(del_checkhj(sire.c_str(), 3), 0);
        EXPECT_EQ(is_checkdh(3, &card[0], &runners[i], nullptr), 0);
        return;
    }
    // Reached only if no runner matched, so the test cannot pass without having made the checks in
    // the loop.
    FAIL() << "the horse is not on its race card";
}

}  // namespace
