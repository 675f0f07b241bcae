// Memos and the user's files on a data folder of the test's own: the file
// helpers, the first-use seeding of memox, memo writes, reads and searches,
// the second instance's refusal, and zqidx.dat.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <string>

#include "tfbase/records.h"
#include "tflogic/coord.h"
#include "user_env.h"

namespace fs = std::filesystem;

namespace {

// Checks the memo calls and the index-file calls against real files, comparing stored bytes with
// records built in memory. A test fills the data folder first and then calls open(), because the
// user's copies are made from that folder on the first call that needs them. From then on the
// calls work on the user's folder, and the tests inspect both folders directly. Blocks handed back
// by the library are counted with get_rec_size and given back with release_data.
class LogicMemo : public logictest::UserDataTest {
protected:
    static _tagMEMOREC memo(char kind, const std::string& code, const std::string& title, const std::string& body) {
        _tagMEMOREC m;
        // Fields are padded with spaces and carry no terminator, so a record read back can be
        // compared byte for byte with the one written.
        std::memset(&m, ' ', sizeof m);
        m.KIND = kind;
        std::memcpy(m.CODE, code.data(), std::min(code.size(), sizeof m.CODE));
        std::memcpy(m.TITLE, title.data(), std::min(title.size(), sizeof m.TITLE));
        std::memcpy(m.BODY, body.data(), std::min(body.size(), sizeof m.BODY));
        // A NUL in the first body byte is what set_memo takes as an empty body. Spaces alone would
        // be an ordinary blank text.
        if (body.empty()) m.BODY[0] = '\0';
        return m;
    }
    // Starts at KIND, the first field, and spans the whole record, which is exactly what a memo
    // file holds.
    static std::string bytes(const _tagMEMOREC& m) { return std::string(&m.KIND, sizeof m); }
};

TEST_F(LogicMemo, DatanameJoinsOnceAndStepsOverDoubleByteTrails) {
    EXPECT_STREQ(make_dataname("C:\\data", "kbet.dat"), "C:\\data\\kbet.dat");
    EXPECT_STREQ(make_dataname("C:\\data\\", "kbet.dat"), "C:\\data\\kbet.dat");
    EXPECT_STREQ(make_dataname("/srv/data/", "kbet.dat"), "/srv/data/kbet.dat");
    // 表 ends in the byte 0x5C, which is not a separator.
    EXPECT_STREQ(make_dataname("C:\\表", "a"), "C:\\表\\a");
}

TEST_F(LogicMemo, CopyFileNeverReplacesAndLeavesNoTemporary) {
    put(root_ / "src.txt", "new bytes");
    put(root_ / "dst" / "t.txt", "old");
    std::string src = win::from_fs_path(root_ / "src.txt");
    // An existing target counts as success: the result is 1 although the old content stays.
    EXPECT_EQ(copy_file(src.c_str(), win::from_fs_path(root_ / "dst" / "t.txt").c_str()), 1);
    EXPECT_EQ(slurp(root_ / "dst" / "t.txt"), "old");
    // Into a folder that does not exist yet.
    EXPECT_EQ(copy_file(src.c_str(), win::from_fs_path(root_ / "a" / "b" / "c.txt").c_str()), 1);
    EXPECT_EQ(slurp(root_ / "a" / "b" / "c.txt"), "new bytes");
    // Exactly one file in the new folder shows that no temporary was left beside the copy.
    EXPECT_EQ(files_in(root_ / "a" / "b"), 1);
    // A missing source is the failing case: the result is 0 and no empty target appears.
    EXPECT_EQ(copy_file(win::from_fs_path(root_ / "none").c_str(), win::from_fs_path(root_ / "x").c_str()), 0);
    EXPECT_FALSE(fs::exists(root_ / "x"));
    FILE* f = fopen_with_folder(win::from_fs_path(root_ / "p" / "q" / "r.dat").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(fs::exists(root_ / "p" / "q" / "r.dat"));
}

TEST_F(LogicMemo, FirstUseSeedsTheSharedMemosOnceAndWhole) {
    _tagMEMOREC shared = memo('0', "1234567", "shared", "from the data folder");
    put(data_ / "memox" / "1234567.0", bytes(shared));
    put(data_ / "memox" / "54321.2", bytes(memo('2', "54321", "jockey", "x")));
    open();
    // Opening alone creates nothing for the user; the seeding waits for the first memo call below.
    EXPECT_FALSE(fs::exists(user()));
    void* got = get_memo2code("1234567", '0');
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(get_rec_size(got), 1);
    EXPECT_EQ(std::string(static_cast<char*>(got), sizeof shared), bytes(shared));
    release_data(got);
    // Both shared memos arrive although only one was asked for, so the folder is seeded as a unit
    // and not memo by memo.
    EXPECT_EQ(files_in(user() / "memox"), 2);
    // Nothing but memox in the user's folder: the seed was renamed into place.
    int entries = 0;
    for (auto& e : fs::directory_iterator(user())) {
        ++entries;
        EXPECT_EQ(e.path().filename(), "memox");
    }
    EXPECT_EQ(entries, 1);

    // Later changes of the shared folder never reach the user.
    put(data_ / "memox" / "7654321.0", bytes(memo('0', "7654321", "late", "late")));
    // The shared folder still holds this memo, so finding it gone afterwards proves that a deleted
    // memo is not seeded again.
    fs::remove(user() / "memox" / "54321.2");
    EXPECT_EQ(is_memo("7654321", '0'), 0);
    EXPECT_EQ(is_memo("54321", '2'), 0);
    EXPECT_EQ(is_memo("1234567", '0'), 1);
}

TEST_F(LogicMemo, WriteReadDeleteAndCodesThatCannotNameAFile) {
    open();
    _tagMEMOREC m = memo('4', "052026010111", "title", "body text");
    ASSERT_EQ(set_memo(&m), 0);
    // The file is named code, dot, kind: kind 4 with its twelve-digit code gives 052026010111.4.
    EXPECT_EQ(slurp(user() / "memox" / "052026010111.4"), bytes(m));
    void* got = get_memo2code("052026010111", '4');
    ASSERT_EQ(get_rec_size(got), 1);
    EXPECT_EQ(std::memcmp(got, &m, sizeof m), 0);
    release_data(got);

    // An empty body deletes; a second delete finds nothing.
    _tagMEMOREC empty = memo('4', "052026010111", "title", "");
    EXPECT_EQ(set_memo(&empty), 0);
    EXPECT_FALSE(fs::exists(user() / "memox" / "052026010111.4"));
    EXPECT_EQ(set_memo(&empty), -1);
    got = get_memo2code("052026010111", '4');
    // A valid code without a memo yields a block of zero records, while a code that cannot name a
    // file yields null. Callers have to tell the two apart.
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(get_rec_size(got), 0);
    release_data(got);

    // Codes that are not digits of the kind's length name no file anywhere.
    for (const char* code : {"12/4567", "../1234", "..\\1234", "12345", "abcdefg"}) {
        SCOPED_TRACE(code);
        // Kind 0 wants seven digits. "12/4567" and both dotted codes are seven characters long, so
        // their length alone does not rule them out; "12345" would suit kind 2 but is too short
        // here.
        _tagMEMOREC bad = memo('0', code, "t", "b");
        EXPECT_EQ(set_memo(&bad), -1);
        EXPECT_EQ(get_memo2code(code, '0'), nullptr);
        EXPECT_EQ(is_memo(code, '0'), 0);
        EXPECT_EQ(del_memo(&bad), -1);
    }
    // The code is good for kind 0, so the refusal comes from the kind alone.
    _tagMEMOREC badkind = memo('6', "1234567", "t", "b");
    EXPECT_EQ(set_memo(&badkind), -1);
    EXPECT_EQ(files_in(user() / "memox"), 0);
    EXPECT_EQ(files_in(user()), 0);
}

TEST_F(LogicMemo, ShortFilesReadWithSpacesAndOlderFilesConvert) {
    open();
    ASSERT_EQ(is_memo("1234567", '0'), 0);  // seeds the folder
    put(user() / "memox" / "1234567.0", std::string("01234567") + std::string(13, ' ') + "short");
    void* got = get_memo2code("1234567", '0');
    ASSERT_EQ(get_rec_size(got), 1);
    auto* rec = static_cast<_tagMEMOREC*>(got);
    // The file stops after 21 bytes of kind and code and 5 bytes of title. The rest of the title
    // and the whole body must come back as spaces, not as leftover memory.
    EXPECT_EQ(std::string(rec->TITLE, 6), "short ");
    EXPECT_EQ(std::string(rec->BODY, 1024), std::string(1024, ' '));
    release_data(got);

    // The older form: a 12-character code field.
    std::string old = std::string("5") + "052026010111" + std::string(128, 'T') + std::string(1024, 'B');
    ASSERT_EQ(old.size(), 1165u);
    put(root_ / "old" / "052026010111.5", old);
    put(root_ / "old" / "052026010112.5", old);
    std::string folder = win::from_fs_path(root_ / "old");
    got = get_memo2code_old(folder.c_str(), "052026010111", '5');
    ASSERT_EQ(get_rec_size(got), 1);
    rec = static_cast<_tagMEMOREC*>(got);
    // Conversion widens the code from 12 to 20 characters with spaces, and title and body move
    // along unchanged.
    EXPECT_EQ(std::string(rec->CODE, 20), "052026010111        ");
    EXPECT_EQ(std::string(rec->TITLE, 128), std::string(128, 'T'));
    EXPECT_EQ(std::string(rec->BODY, 1024), std::string(1024, 'B'));
    release_data(got);
    void* heads = get_memo_old_all(folder.c_str());
    ASSERT_EQ(get_rec_size(heads), 2);
    // A head is a record without its body: 1 + 20 + 128 = 149 bytes. Offset 149 is therefore the
    // second head, where the lower code ...111 is expected after ...112.
    EXPECT_EQ(std::string(static_cast<char*>(heads) + 149, 21), "5052026010111        ");
    release_data(heads);
    heads = get_memo_all(win::from_fs_path(root_ / "none").c_str());
    ASSERT_NE(heads, nullptr);
    EXPECT_EQ(get_rec_size(heads), 0);
    release_data(heads);
}

TEST_F(LogicMemo, SearchTestsCodeTitleAndBodyByFlags) {
    open();
    _tagMEMOREC a = memo('0', "1112223", "alpha title", "first body");
    _tagMEMOREC b = memo('2', "99999", "beta", "has alpha inside");
    // A title word past the 30 characters searched.
    _tagMEMOREC c = memo('3', "12345", std::string(30, 'x') + "alpha", "none");
    for (auto* m : {&a, &b, &c}) ASSERT_EQ(set_memo(m), 0);
    struct Case {
        const char* text;
        int flags;
        int hits;
    } cases[] = {{"alpha", 1, 0}, {"alpha", 2, 1}, {"alpha", 4, 1}, {"alpha", 6, 2}, {"222", 3, 1},
                 {"beta", 3, 1},  {"999", 1, 1},   {"alpha", 0, 0}, {"none", 7, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.text) + " " + std::to_string(k.flags));
        // Flag 1 searches the code, 2 the title and 4 the body, and they add up. "alpha" with 2
        // finds only the first memo, since the third has the word from offset 30 on; with 4 it
        // finds the second by its body, and with 6 both.
        void* heads = get_memo(k.text, k.flags);
        ASSERT_NE(heads, nullptr);
        EXPECT_EQ(get_rec_size(heads), k.hits);
        release_data(heads);
    }
    void* heads = get_memo("beta", 3);
    ASSERT_EQ(get_rec_size(heads), 1);
    EXPECT_EQ(std::string(static_cast<char*>(heads), 149), bytes(b).substr(0, 149));
    release_data(heads);
}

TEST_F(LogicMemo, TheThousandAndFirstHitStopsTheSearch) {
    open();
    // Lets the first-use seeding happen before files are put into the folder by hand.
    ASSERT_EQ(is_memo("1234567", '0'), 0);
    _tagMEMOREC m = memo('0', "0000000", "hit", "b");
    for (int i = 0; i < 1001; ++i) {
        std::snprintf(m.CODE, 8, "%07d", i);
        // snprintf ends the seven digits with a NUL in CODE[7]; the space restores the padding a
        // stored code has.
        m.CODE[7] = ' ';
        put(user() / "memox" / (std::string(m.CODE, 7) + ".0"), bytes(m));
    }
    void* heads = get_memo("hit", 2);
    ASSERT_NE(heads, nullptr);
    // With 1001 matching files the result is cut to 1000 and is not an error.
    EXPECT_EQ(get_rec_size(heads), 1000);
    release_data(heads);
    fs::remove(user() / "memox" / "0000500.0");
    fs::remove(user() / "memox" / "0000501.0");
    heads = get_memo("hit", 2);
    // Two files fewer leave 1001 - 2 = 999 matches, below the limit, so all are returned.
    EXPECT_EQ(get_rec_size(heads), 999);
    release_data(heads);
}

TEST_F(LogicMemo, ASecondInstanceReadsButNeverWrites) {
    testsupport::PeerProcess first({(fs::path(TURFORA_BINARY_DIR) / "bin" / "tflogic_peer").string()});
    first.write_line("init_db 0 " + data());
    // Waiting for the answer makes sure the other process has finished its init before this one
    // opens the same folder.
    ASSERT_EQ(first.read_line(), "= 0");
    open();
    ASSERT_EQ(is_1stinstance(), 0);
    _tagMEMOREC m = memo('1', "7777777", "t", "b");
    EXPECT_EQ(set_memo(&m), -1);
    EXPECT_EQ(del_memo(&m), -1);
    EXPECT_EQ(is_memo("7777777", '1'), 0);
    // The file is put there by hand so that the refused delete below cannot be explained by a
    // missing memo.
    put(user() / "memox" / "7777777.1", bytes(m));
    EXPECT_EQ(is_memo("7777777", '1'), 1);
    EXPECT_EQ(del_memo(&m), -1);
    EXPECT_TRUE(fs::exists(user() / "memox" / "7777777.1"));
}

TEST_F(LogicMemo, IndexFileSeededReadWholeAndReplacedWhole) {
    std::string shared(3 * 96, 'S');
    put(data_ / "zqidx.dat", shared);
    open();
    char buf[3 * 96 + 1];
    // The filler shows whether a refused read touched the buffer, and the one extra byte shows an
    // overrun.
    std::memset(buf, '?', sizeof buf);
    // The count is the buffer's room in 96-byte records. Three records do not fit in two, so
    // nothing is copied, not even the part that would fit.
    EXPECT_EQ(get_zqidx(buf, 2), -1);  // one record short
    EXPECT_EQ(std::string(buf, sizeof buf), std::string(sizeof buf, '?'));
    ASSERT_EQ(get_zqidx(buf, 3), 0);
    EXPECT_EQ(std::string(buf, 3 * 96), shared);
    EXPECT_EQ(slurp(user() / "zqidx.dat"), shared);

    std::string mine(2 * 96, 'M');
    ASSERT_EQ(write_zqidx(mine.data(), 2), 0);
    EXPECT_EQ(slurp(user() / "zqidx.dat"), mine);
    EXPECT_EQ(slurp(data_ / "zqidx.dat"), shared);
    EXPECT_EQ(write_zqidx(nullptr, 1), -1);

    // A write that the file-size limit stops leaves the old file whole.
    std::string big(200 * 96, 'B');
    // The size limit is set in a child because it could not be raised again and would bind the
    // later tests too.
    pid_t pid = fork();
    if (pid == 0) {
        // Unless ignored, the signal would kill the child at the limit; ignored, the write fails
        // with an error that write_zqidx can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // 200 records are 19200 bytes, well over the 4096 allowed, so the write is bound to stop
        // partway.
        rlimit lim{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &lim);
        _exit(write_zqidx(big.data(), 200) == -1 ? 0 : 1);
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
    EXPECT_EQ(slurp(user() / "zqidx.dat"), mine);
    // The index file is the only one left, so the failed write has removed its partial output.
    EXPECT_EQ(files_in(user()), 1);
}

TEST_F(LogicMemo, IndexFileMadeWhenNoneExistsAnywhere) {
    open();
    char buf[96];
    // With no file in either folder there is nothing to seed from, and the read fails until a
    // write creates the file.
    EXPECT_EQ(get_zqidx(buf, 1), -1);
    std::string one(96, '1');
    ASSERT_EQ(write_zqidx(one.data(), 1), 0);
    ASSERT_EQ(get_zqidx(buf, 1), 0);
    EXPECT_EQ(std::string(buf, 96), one);
}

}  // namespace
