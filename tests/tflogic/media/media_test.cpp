// Video addresses, the paddock-photo index and tipster lines against a
// loopback web server.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "media_peer.h"
#include "peer_process.h"
#include "sample_data.h"
#include "tflogic/media.h"
#include "tfwager.h"
#include "tfwire.h"
#include "win/clock.h"
#include "win/path.h"
#include "zq_odbc.h"
#include "zq_query.h"

namespace fs = std::filesystem;

namespace {

// The photo index and the data folder are held by the library, not by the fixture, so TearDown
// resets them before the next test.
class LogicMedia : public ::testing::Test {
protected:
    void SetUp() override { dir_ = testsupport::scratch_dir("media"); }
    void TearDown() override {
        release_photoindex();
        TFWAGER_SetDataSavePath("");
    }
    fs::path dir_;
};

// A failed ASSERT leaves this helper but not the test that called it, which goes on without the
// row.
void exec(const std::string& sql) {
    SQLHSTMT st = ZQB_sqldirect_nofetch(sql.c_str());
    ASSERT_NE(st, nullptr) << sql;
    ZQB_freehstmt(st);
}

// Joins the return value and the buffer into one string to compare. The buffer starts as
// "unchanged", so a refused race code must give "0 unchanged": the function may not write to it
// before refusing.
std::string url(int (*make)(const char*, const char*, const char*, char*), const char* racecode,
                const char* kai = "02", const char* day = "04") {
    char buffer[256] = "unchanged";
    int r = make(racecode, kai, day, buffer);
    return std::to_string(r) + " " + buffer;
}

TEST_F(LogicMedia, VideoAddressesAndWeeksFromTheCalendar) {
    // The address ends in a slash here, and the expected ones still have a single slash after the
    // host.
    logictest::MediaPeer::server("VideoServer", "http://video.example/");
    fs::path data = logictest::sample_data_copy("media-world");
    ASSERT_EQ(ZQB_start_c(win::from_fs_path(data.parent_path().parent_path() / "dbf" / "zq3db.mdb").c_str()), 1);
    // Days of 2031 with two or more meetings: 5 up to 1 March.
    const char* days[][2] = {{"20301228", "3"}, {"20310105", "2"}, {"20310112", "3"}, {"20310119", "2"},
                             {"20310126", "1"}, {"20310202", "2"}, {"20310209", "2"}, {"20310302", "2"}};
    for (auto& d : days) exec(std::string("insert into ZQCALENDER (RDATE, KCNT) values (") + d[0] + ", " + d[1] + ")");
    ZQB_commit(1);

    // A race code is two digits, the race day and the race number. The week is half the counted
    // days, rounded up: 20310119 has 5, 12 and 19 January, three days, so "02"; 28 December is of
    // another year and 26 January has one meeting. The file name ends in kai, day and the race
    // number as one hex digit: 02, 04 and 11 give "24b".
    struct Case {
        const char* racecode;
        const char* want;
    } cases[] = {
        // Three such days up to the race day: week 2; four: 2; five: 3.
        {"032031011911", "1 http://video.example/jraracingviewer/contents/311/02/meta/31a24b.wvx"},
        {"042031020201", "1 http://video.example/jraracingviewer/contents/311/02/meta/315241.wvx"},
        {"052031030112", "1 http://video.example/jraracingviewer/contents/311/03/meta/31624c.wvx"},
        {"092031080110", "1 http://video.example/jraracingviewer/contents/312/03/meta/31224a.wvx"},
        {"102031030112", "0 unchanged"},
        {"032001030112", "0 unchanged"},
        {"0320310301", "0 unchanged"},
    };
    for (const auto& c : cases) EXPECT_EQ(url(make_jraviewer_url, c.racecode), c.want) << c.racecode;
    // The g1 form has no week in its path and takes years the other refuses: 1998 passes here,
    // while 2001 was refused above. 1997 and a code starting with 11 are refused.
    EXPECT_EQ(url(make_jraviewer_url_g1, "031998030112"),
              "1 http://video.example/jraracingviewer/contents/g1/meta/s/98a24c.wvx");
    EXPECT_EQ(url(make_jraviewer_url_g1, "031997030112"), "0 unchanged");
    EXPECT_EQ(url(make_jraviewer_url_g1, "112005030112"), "0 unchanged");
    ZQB_end();
    // Without a database the week is 0.
    EXPECT_EQ(url(make_jraviewer_url, "032031030112"),
              "1 http://video.example/jraracingviewer/contents/311/00/meta/31a24c.wvx");
}

// An entry is 15 bytes, seven of UMACD and eight of DATE. The first reply has 31 bytes: 2001104
// with 20150503, 2000103 with 20140412, and a last "9" that belongs to no entry.
TEST_F(LogicMedia, IndexRepliesAndLookups) {
    logictest::MediaPeer peer(dir_ / "peer");
    // Two entries given out of order and a remainder of one byte.
    ASSERT_EQ(peer.cmd("INDEX 200 " + logictest::MediaPeer::hex("2001104201505032000103201404129")), "OK");
    read_photoindex();
    const _tagPHOTOINDEXREC* a = get_photoindex("2000103", "20140412");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->UMACD, "2000103");
    EXPECT_STREQ(a->DATE, "20140412");
    EXPECT_NE(get_photoindex("2001104", "20150503"), nullptr);
    // Both parts must match within one entry: each code and each date here exists, but not
    // together. A date one character short finds nothing either.
    EXPECT_EQ(get_photoindex("2001104", "20140412"), nullptr);
    EXPECT_EQ(get_photoindex("2000103", "20150503"), nullptr);
    EXPECT_EQ(get_photoindex("2000103", "2014041"), nullptr);
    auto reqs = peer.requests();
    // One load makes one request; the lookups above made none.
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method + " " + reqs[0].path + "?" + reqs[0].query, "GET /cgi-bin/zb5/pp.cgi?cmd=list&h=&d=&n=");

    // 14 bytes, or a status other than 200: no index.
    ASSERT_EQ(peer.cmd("INDEX 200 " + logictest::MediaPeer::hex("20001032014041")), "OK");
    read_photoindex();
    EXPECT_EQ(get_photoindex("2000103", "20140412"), nullptr);
    // Exactly 15 bytes is the smallest reply that gives an index. It also puts an entry in place,
    // so that the lookup after the 500 shows the old index was dropped and not kept.
    ASSERT_EQ(peer.cmd("INDEX 200 " + logictest::MediaPeer::hex("200010320140412")), "OK");
    read_photoindex();
    EXPECT_NE(get_photoindex("2000103", "20140412"), nullptr);
    ASSERT_EQ(peer.cmd("INDEX 500 " + logictest::MediaPeer::hex("200010320140412")), "OK");
    read_photoindex();
    EXPECT_EQ(get_photoindex("2000103", "20140412"), nullptr);
}

// A reader keeps its entry while a reload runs; a release during the load
// waits for it, and afterwards no index is held.
TEST_F(LogicMedia, ReaderAndReleaseRacingAReload) {
    logictest::MediaPeer peer(dir_ / "peer");
    ASSERT_EQ(peer.cmd("INDEX 200 " + logictest::MediaPeer::hex("200010320140412")), "OK");
    read_photoindex();
    const _tagPHOTOINDEXREC* held = get_photoindex("2000103", "20140412");
    ASSERT_NE(held, nullptr);

    ASSERT_EQ(peer.cmd("INDEX 200 " + logictest::MediaPeer::hex("200220320160101")), "OK");
    // HOLD has to be set before the loader starts, or its reply could be sent at once. WAITHELD
    // then answers when the request has reached the server, which fixes the moment of the checks
    // below without any sleep.
    ASSERT_EQ(peer.cmd("HOLD"), "OK");
    std::thread loader(read_photoindex);
    ASSERT_EQ(peer.cmd("WAITHELD"), "OK");
    // The loader is inside its request: the old index is still the one read.
    EXPECT_STREQ(held->UMACD, "2000103");
    // The same pointer, not just an equal entry: the load has not yet replaced the index.
    EXPECT_EQ(get_photoindex("2000103", "20140412"), held);
    std::atomic<bool> released{false};
    std::thread releaser([&] {
        release_photoindex();
        released = true;
    });
    // GO must come before the joins: the loader waits for its reply, and a release that has begun
    // waits for the loader. Whether the releaser starts before or after the load ends is left
    // open; both orders must end with no index.
    ASSERT_EQ(peer.cmd("GO"), "OK");
    loader.join();
    releaser.join();
    EXPECT_TRUE(released);
    EXPECT_EQ(get_photoindex("2002203", "20160101"), nullptr);
    EXPECT_EQ(get_photoindex("2000103", "20140412"), nullptr);

    // A reload over a held index: the entry read before stays readable.
    ASSERT_EQ(peer.cmd("INDEX 200 " + logictest::MediaPeer::hex("200010320140412")), "OK");
    read_photoindex();
    held = get_photoindex("2000103", "20140412");
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(peer.cmd("INDEX 404 "), "OK");
    // Joined at once, so nothing overlaps here. The 404 leaves no index to look in, yet the
    // pointer taken earlier must still be readable.
    std::thread again(read_photoindex);
    again.join();
    EXPECT_EQ(get_photoindex("2000103", "20140412"), nullptr);
    EXPECT_STREQ(held->DATE, "20140412");
}

// The main program loads the index on a thread of its own while its
// window's thread may make requests of the same family: neither thread's
// last error is the other's. The window's thread fails its request while
// the loader waits in its own, which then fails its own way.
TEST_F(LogicMedia, TheLoadersLastErrorIsItsOwn) {
    logictest::MediaPeer peer(dir_ / "peer");
    ASSERT_EQ(peer.cmd("INDEX 404 "), "OK");
    ASSERT_EQ(peer.cmd("HOLD"), "OK");
    // Neither of the two errors expected below, so a loader that stored nothing would show.
    int loaders = -1;
    std::thread loader([&] {
        read_photoindex();
        // Read on the loader's own thread, since the last error belongs to the thread that asks.
        loaders = HTTP_GetLastError(nullptr, 0);
    });
    ASSERT_EQ(peer.cmd("WAITHELD"), "OK");
    char other[] = "gopher://127.0.0.1/index";
    // The scheme is refused with error 5 while the loader is still held. The loader's later 404
    // gives 6, so a shared value would show as 6 in the last check.
    EXPECT_EQ(HTTP_OpenResource("GET", other, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(HTTP_GetLastError(nullptr, 0), 5);
    ASSERT_EQ(peer.cmd("GO"), "OK");
    loader.join();
    EXPECT_EQ(loaders, 6) << "the loader's 404";
    EXPECT_EQ(HTTP_GetLastError(nullptr, 0), 5) << "the window's thread's own";
}

TEST_F(LogicMedia, PhotoAddressEscapesTheName) {
    logictest::MediaPeer::server("MediaServer", "http://media.example");
    char buffer[1024];
    // A space becomes %20 and not a plus sign. The Japanese name is expected as its Shift_JIS
    // bytes, two for each character, and the second byte is escaped even where it equals an ASCII
    // letter: 0x75 is "u" but appears as %75.
    struct Case {
        const char* name;
        const char* want;
    } cases[] = {
        {"A&B C", "A%26B%20C"},
        {"Blue_Sekina-2.~", "Blue_Sekina-2.~"},
        {"ブルーセキナ", "%83%75%83%8B%81%5B%83%5A%83%4C%83%69"},
        {"a=b+c%", "a%3Db%2Bc%25"},
    };
    for (const auto& c : cases) {
        std::string want = std::string("http://media.example/cgi-bin/zb5/pp.cgi?cmd=show&h=2000103&d=20140412&n=") + c.want;
        // The return value is the length of the address without the terminating zero.
        EXPECT_EQ(get_photopadock_url(buffer, "2000103", "20140412", c.name), static_cast<int>(want.size()));
        EXPECT_EQ(std::string(buffer), want) << c.name;
    }
}

// The tipster file in the betting client's folder, at a fixed clock.
class LogicMediaTipster : public LogicMedia {
protected:
    void SetUp() override {
        LogicMedia::SetUp();
        folder_ = dir_ / "patdata";
        fs::create_directories(folder_);
        TFWAGER_SetDataSavePath(win::from_fs_path(folder_).c_str());
    }
    // Binary here and in file(), so that line ends reach the library as given and the contents
    // compare byte for byte.
    void write(const std::string& text) { std::ofstream(folder_ / "tipster.txt", std::ios::binary) << text; }
    std::string file() {
        std::ifstream in(folder_ / "tipster.txt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path folder_;
};

// Twelve characters of race code and 36 digits, 48 in all; with the terminating zero this is why
// the callers' buffers hold 49.
const std::string line05 = "052031030111" "010203040506070809101112131415161718";

TEST_F(LogicMediaTipster, ExpiryAtSixInTheEvening) {
    // The first line that is no comment is the expiry. The 20-character line has the right race
    // code but is too short to be taken, so the search must go on to the full line. The result
    // comes back without its CR LF.
    write("# tipster\r\n20310301\r\n#\r\n05203103011101020304\r\n" + line05 + "\r\n");
    char line[49] = "";
    {
        // A date alone lasts to 18:00 of that day, that minute included; 18:01 is too late.
        win::FixedClock clock(2031, 3, 1, 18, 0);
        EXPECT_EQ(get_ysenddat2code(0, "052031030111", line), 1);
        EXPECT_EQ(std::string(line), line05);
        // The file is valid but has no line for race 12.
        EXPECT_EQ(get_ysenddat2code(0, "052031030112", line), 0);
    }
    {
        win::FixedClock clock(2031, 3, 1, 18, 1);
        EXPECT_EQ(get_ysenddat2code(0, "052031030111", line), 0);
    }
    {
        win::FixedClock clock(2031, 3, 2, 9, 0);
        EXPECT_EQ(get_ysenddat2code(0, "052031030111", line), 0);
    }
    // A time of its own; ten characters count as expired.
    write("203103011230\n" + line05 + "\n");
    {
        // Twelve characters give the minute as well, and again the minute itself still counts.
        win::FixedClock clock(2031, 3, 1, 12, 30);
        EXPECT_EQ(get_ysenddat2code(0, "052031030111", line), 1);
    }
    {
        win::FixedClock clock(2031, 3, 1, 12, 31);
        EXPECT_EQ(get_ysenddat2code(0, "052031030111", line), 0);
    }
    write("2031030112\n" + line05 + "\n");
    // A month before the date in the file, so only the length of the expiry line can make it
    // expired.
    win::FixedClock clock(2031, 2, 1, 0, 0);
    EXPECT_EQ(get_ysenddat2code(0, "052031030111", line), 0);
    fs::remove(folder_ / "tipster.txt");
    EXPECT_EQ(get_ysenddat2code(0, "052031030111", line), 0);
}

// With 1 as first argument an expired file is fetched anew; with 0, as in the test above, it just
// gives 0. The old file ran out at 18:00 and the clock stands at 19:00, so the first three calls
// all go to the server.
TEST_F(LogicMediaTipster, DownloadReplacesOnlyAfterAWholeReply) {
    logictest::MediaPeer peer(dir_ / "peer");
    win::FixedClock clock(2031, 3, 1, 19, 0);
    const std::string old = "20310301\n" + line05 + "\n";
    write(old);
    char line[49] = "";
    ASSERT_EQ(peer.cmd("TIPSTER 404 full " + logictest::MediaPeer::hex("x")), "OK");
    // An HTTP failure comes back as the negated status, and the old file stays as it was.
    EXPECT_EQ(get_ysenddat2code(1, "052031030111", line), -404);
    EXPECT_EQ(file(), old);
    // Valid until 18:00 on 2 March. The line of 1100 characters before the wanted one must be
    // passed over whole.
    const std::string fresh = "20310302\n" + std::string(1100, 'z') + "\n" + line05 + "\n";
    ASSERT_EQ(peer.cmd("TIPSTER 200 cut " + logictest::MediaPeer::hex(fresh)), "OK");
    // A reply that breaks off gives -1. Neither the old file may change nor the partial one
    // remain.
    EXPECT_EQ(get_ysenddat2code(1, "052031030111", line), -1);
    EXPECT_EQ(file(), old);
    EXPECT_FALSE(fs::exists(folder_ / "tipster.txt.part"));
    ASSERT_EQ(peer.cmd("TIPSTER 200 full " + logictest::MediaPeer::hex(fresh)), "OK");
    EXPECT_EQ(get_ysenddat2code(1, "052031030111", line), 1);
    EXPECT_EQ(std::string(line), line05);
    EXPECT_EQ(file(), fresh);
    int fetched = 0;
    for (auto& r : peer.requests()) fetched += r.path == "/cd-rom/zb5/yosou/tipster.txt" && r.method == "GET";
    // The 404, the cut reply and the whole one.
    EXPECT_EQ(fetched, 3);
    // Now valid: read without a download.
    EXPECT_EQ(get_ysenddat2code(1, "052031030111", line), 1);
    // Reading the list does not empty it on the server, so a fourth download would make this 4.
    EXPECT_EQ(peer.requests().size(), 3u);
}

}  // namespace
