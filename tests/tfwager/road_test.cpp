// Request road, errors, parameters, cache folder and sessions, against the
// loopback betting service.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "betting_service.h"
#include "fresh_process.h"
#include "tfbase.h"
#include "win/clock.h"
#include "win/msgbox.h"

using wagertest::Service;
namespace fs = std::filesystem;

namespace {

std::string get(Service& s, const std::string& path, int* ok = nullptr) {
    void* reply = nullptr;
    int rc = TFWAGER_GetData(1, (s.base() + path).c_str(), &reply);
    if (ok) *ok = rc;
    if (!rc) return {};
    std::string text(static_cast<char*>(reply));
    EXPECT_EQ(get_rec_size(reply), static_cast<int>(text.size()) + 1);
    TFWAGER_GetDataFree(reply);
    return text;
}

}  // namespace

TEST(WagerRoad, RepliesComeBackInShiftJis) {
    Service s;
    EXPECT_EQ(get(s, "/raw/sjis"), "<html><body>\n東京　晴れ　表示\n</body>\n</html>");
    EXPECT_EQ(TFWAGER_GetLastError(nullptr), 0);
    EXPECT_EQ(wagertest::last_error_text(), "");
    // EUC-JP arrives in Shift-JIS with CR LF line ends.
    EXPECT_EQ(get(s, "/raw/euc"), "<html><body>\r\n東京　晴れ\r\n</body>\r\n</html>");
}

TEST(WagerRoad, FailuresMapToTheClientsCodes) {
    Service s;
    int ok = 1;
    get(s, "/status/404", &ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(TFWAGER_GetLastError(nullptr), 10404);
    EXPECT_EQ(wagertest::last_error_text().rfind("TFWAGERサーバエラー [CODE=404]\ngetdata(", 0), 0u);
    EXPECT_EQ(s.requests_to("/status/404").size(), 1u) << "a status is not retried";

    const int codes[] = {1070, 1080, 1090, 1075, 1100, 1080, 1160, 1070};
    for (int i = 0; i < 8; ++i) {
        get(s, "/raw/phrase" + std::to_string(i), &ok);
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(TFWAGER_GetLastError(nullptr), codes[i]) << i;
    }
    get(s, "/raw/both", &ok);
    EXPECT_EQ(TFWAGER_GetLastError(nullptr), 1070) << "table order, not text order";
    EXPECT_EQ(wagertest::last_error_text().rfind("不正なINET-IDです。\ngetdata(", 0), 0u);
}

TEST(WagerRoad, AReplyInNoCodeSetIsOfferedForSavingMasked) {
    Service s;
    std::string asked;
    auto old = win::set_message_box_hook([&](void*, std::string_view text, std::string_view caption, unsigned) {
        asked = std::string(caption) + "|" + std::string(text);
        return win::id_yes;
    });
    auto file = s.dir() / "saved.dat";
    tfwager::set_save_name_hook([&] { return file.string(); });
    int ok = 1;
    get(s, "/raw/binary", &ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(TFWAGER_GetLastError(nullptr), 1020);
    EXPECT_EQ(asked.rfind("tfwager.dll|想定外のデータをTFWAGERサーバより受信しました。", 0), 0u);
    std::string saved = wagertest::slurp(file);
    EXPECT_NE(saved.find("value=*******"), std::string::npos);
    EXPECT_EQ(saved.find("SECRETU"), std::string::npos);
    tfwager::set_save_name_hook({});
    win::set_message_box_hook(old);
}

// A request that failed on the way says what happened in the network's
// words, as every other wait of the suite does, after the client's text
// and its code: a service that never answers, one that speaks no TLS
// (its plain HTTP port), and none at all.
TEST(WagerRoad, ATransportFailureSaysWhatHappenedInTheNetworksWords) {
    Service s;
    Service::setting("TimeoutLadder", "300");
    // A loopback port bound and let go: nobody listens there.
    int closed_port = 0;
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        closed_port = ntohs(a.sin_port);
        ::close(fd);
    }
    struct Case {
        std::string url;
        const char* stall;  // the service's path held, or null
        int code;
        const char* words;
    };
    const Case cases[] = {
        {s.base() + "/raw/sjis", "STALL /raw/sjis", 112002, "操作がタイムアウトしました。"},
        {"https" + s.http_base().substr(4) + "/raw/sjis", nullptr, 112157, "安全な通信路を確立できませんでした。"},
        {"https://127.0.0.1:" + std::to_string(closed_port) + "/raw/sjis", nullptr, 112029,
         "サーバへの接続を確立できませんでした。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        if (c.stall) s.cmd(c.stall);
        void* reply = nullptr;
        EXPECT_EQ(TFWAGER_GetData(1, c.url.c_str(), &reply), 0);
        EXPECT_EQ(TFWAGER_GetLastError(nullptr), c.code);
        const std::string want = "TFWAGERサーバとの通信に失敗しました [CODE=" + std::to_string(c.code - 100000) +
                                 "]\n【" + c.words + "】\ngetdata(";
        EXPECT_EQ(wagertest::last_error_text().rfind(want, 0), 0u) << wagertest::last_error_text();
    }
}

TEST(WagerRoad, ATimeOutClimbsTheLadder) {
    Service s;
    // The service stalls the first request it reads. On a loaded machine the
    // short rung can run out before that request even reaches the service
    // (the handshake alone); then the stall falls on the second rung's
    // request and the third answers. Either way the ladder has to be climbed
    // past a stalled request, and the long rungs leave room for the answer.
    Service::setting("TimeoutLadder", "300,15000,15000");
    Service::setting("RetryPause", "0");
    s.cmd("STALL /p/s");
    char session[128];
    EXPECT_EQ(TFWAGER_Login("TIMEOUT1", session), 1) << "a later rung gets the answer";
    EXPECT_GE(s.requests_to("/p/s").size(), 2u);
    s.cmd("STALL /raw/sjis");
    void* reply = nullptr;
    int ok = TFWAGER_GetData(1, (s.base() + "/raw/sjis").c_str(), &reply);
    EXPECT_EQ(ok, 1);
    TFWAGER_GetDataFree(reply);
    EXPECT_GE(s.requests_to("/raw/sjis").size(), 2u);
}

// The store is the process's for its life: sixteen names fit in a store as
// the library starts it, so the count is taken in a new process (earlier
// cases of this one have stored the servers' values).
TEST(WagerParameters, SixteenSlotsCaseInsensitive) {
    if (!testsupport::in_fresh_process()) return;
    for (int i = 0; i < 16; ++i) {
        std::string n = "name" + std::to_string(i);
        ASSERT_EQ(TFWAGER_SetParameter(n.c_str(), "v"), 1);
    }
    EXPECT_EQ(TFWAGER_SetParameter("seventeenth", "x"), 0);
    EXPECT_STREQ(TFWAGER_GetParameter("seventeenth"), "");
    EXPECT_EQ(TFWAGER_SetParameter("NAME3", "new"), 1);
    EXPECT_STREQ(TFWAGER_GetParameter("name3"), "new");
}

TEST(WagerCache, FolderSettingAndRefusalWhileUnset) {
    EXPECT_EQ(TFWAGER_SetDataSavePath("abcd"), 5);
    char buf[1024];
    EXPECT_STREQ(TFWAGER_GetDataSavePath(buf), "abcd");
    TFWAGER_SetDataSavePath("");
    EXPECT_EQ(TFWAGER_ClearCache(-1), -1) << "no folder, nothing is touched";
    EXPECT_EQ(TFWAGER_GetBetRaces(0, 2008, "", "", "", "", nullptr, 0), 0);
    EXPECT_EQ(TFWAGER_GetLastError(nullptr), 1040);
    EXPECT_EQ(TFWAGER_SetDataSavePath(nullptr), 0);
    EXPECT_NE(std::string(TFWAGER_GetDataSavePath(buf)).find("patdata"), std::string::npos);
}

TEST(WagerCache, ClearCacheByLocalDaysFollowingNoLink) {
    win::FixedClock clock(2008, 1, 14, 0, 30);
    auto dir = fs::path(TURFORA_BINARY_DIR) / "scratch" / ("wagerclear." + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    auto outside = dir.string() + ".outside";
    { std::FILE* f = std::fopen(outside.c_str(), "w"); std::fclose(f); }
    auto touch = [&](const fs::path& p, int y, int m, int d, int h) {
        std::FILE* f = std::fopen(p.c_str(), "w");
        std::fclose(f);
        std::tm tm{};
        tm.tm_year = y - 1900, tm.tm_mon = m - 1, tm.tm_mday = d, tm.tm_hour = h, tm.tm_isdst = -1;
        auto t = std::mktime(&tm);
        struct timespec ts[2] = {{t, 0}, {t, 0}};
        utimensat(AT_FDCWD, p.c_str(), ts, 0);
    };
    touch(dir / "today.pat", 2008, 1, 14, 0);      // local today, shortly after midnight
    touch(dir / "yesterday.pat", 2008, 1, 13, 23);  // local yesterday, late evening
    touch(dir / "sub" / "old.pat", 2007, 1, 1, 12);
    touch(outside, 2007, 1, 1, 12);
    fs::create_symlink(outside, dir / "link.pat");
    TFWAGER_SetDataSavePath(dir.c_str());
    EXPECT_EQ(TFWAGER_ClearCache(1), 1);
    EXPECT_TRUE(fs::exists(dir / "yesterday.pat"));
    EXPECT_EQ(TFWAGER_ClearCache(0), 1);
    EXPECT_FALSE(fs::exists(dir / "yesterday.pat"));
    EXPECT_TRUE(fs::exists(dir / "today.pat"));
    EXPECT_EQ(TFWAGER_ClearCache(-1), 1);
    EXPECT_FALSE(fs::exists(dir / "today.pat"));
    EXPECT_TRUE(fs::exists(dir / "sub" / "old.pat"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.pat"));
    EXPECT_TRUE(fs::exists(outside));
    fs::remove_all(dir);
    fs::remove(outside);
}

TEST(WagerLogin, ReusedWithinTheDayPerInetId) {
    Service s;
    win::FixedClock clock(2008, 1, 14, 10);
    char a[128], b[128];
    ASSERT_EQ(TFWAGER_Login("AB12CD34", a), 1);
    ASSERT_EQ(TFWAGER_Login("AB12CD34", b), 1);
    EXPECT_STREQ(a, b);
    EXPECT_EQ(s.requests_to("/p/s").size(), 1u);
    ASSERT_EQ(TFWAGER_Login("ZZ99YY88", b), 1);
    EXPECT_STRNE(a, b);
    ASSERT_EQ(TFWAGER_Login("AB12CD34", nullptr), 1);
    EXPECT_EQ(s.requests_to("/p/s").size(), 3u);
    EXPECT_STREQ(TFWAGER_GetParameter("w"), "W3");
    {
        win::FixedClock next(2008, 1, 15, 9);
        ASSERT_EQ(TFWAGER_Login("AB12CD34", b), 1);
    }
    auto reqs = s.requests_to("/p/s");
    ASSERT_EQ(reqs.size(), 4u);
    EXPECT_EQ(reqs[3].term("g"), "Mnu02");
    EXPECT_EQ(reqs[3].term("i"), "AB12CD34");
    EXPECT_EQ(TFWAGER_Login("", b), 0);
    EXPECT_EQ(TFWAGER_GetLastError(nullptr), 1070);
}

TEST(WagerLogin, VoteSessionKeyedByInetIdAndHiddenFieldsFiltered) {
    Service s;
    char terms[128], session[128];
    ASSERT_EQ(TFWAGER_GetExParam(terms), 1);
    // Only the expected names travel back, form-encoded; the page's "p" and
    // unknown "zz" do not.
    EXPECT_STREQ(terms, "&ck=C0ffee&sq=x%2Fy%26z%3D1");
    ASSERT_EQ(TFWAGER_PATLogin("AB12CD34", "12345678", "7319", "9876", session), 1);
    ASSERT_EQ(TFWAGER_PATLogin("AB12CD34", "12345678", "7319", "9876", session), 1);
    EXPECT_EQ(s.requests_to("/pw_090_i.cgi").size(), 1u);
    ASSERT_EQ(TFWAGER_PATLogin("OTHERID1", "12345678", "7319", "9876", session), 1);
    auto logins = s.requests_to("/pw_090_i.cgi");
    ASSERT_EQ(logins.size(), 2u) << "another INET-ID logs in anew";
    EXPECT_EQ(logins[1].term("inetid"), "OTHERID1");
    EXPECT_EQ(logins[1].term("ck"), "C0ffee");
    EXPECT_EQ(logins[1].term("sq"), "x/y&z=1");
    EXPECT_EQ(logins[1].term("zz"), "<absent>");
    EXPECT_EQ(s.requests_to("/").size(), 1u) << "the top page is read once";
    EXPECT_EQ(TFWAGER_PATLogin("AB12CD34", "12345678", "0000", "9876", session), 0);
    EXPECT_EQ(TFWAGER_GetLastError(nullptr), 1070);
    EXPECT_EQ(TFWAGER_PATLogin("AB12CD34", "", "7319", "9876", session), 0);
    EXPECT_EQ(TFWAGER_GetLastError(nullptr), 1140);
}

// What one service gave is not sent to another: a login and the top page's
// fields kept from the first service are asked anew of the second one the
// settings name, and its values replace the first's in the store.
TEST(WagerLogin, KeptValuesFollowTheServers) {
    win::FixedClock clock(2008, 1, 14, 10);
    char session[128], terms[128], vote[128];
    {
        Service first;
        ASSERT_EQ(TFWAGER_Login("AB12CD34", session), 1) << wagertest::last_error_text();
        ASSERT_EQ(TFWAGER_GetExParam(terms), 1) << wagertest::last_error_text();
        ASSERT_EQ(TFWAGER_PATLogin("AB12CD34", "12345678", "7319", "9876", vote), 1) << wagertest::last_error_text();
        ASSERT_EQ(first.requests_to("/p/s").size(), 1u);
    }
    Service second;
    ASSERT_EQ(TFWAGER_Login("AB12CD34", session), 1) << wagertest::last_error_text();
    EXPECT_EQ(second.requests_to("/p/s").size(), 1u);
    EXPECT_STREQ(TFWAGER_GetParameter("w"), session);
    ASSERT_EQ(TFWAGER_GetExParam(terms), 1) << wagertest::last_error_text();
    EXPECT_EQ(second.requests_to("/").size(), 1u);
    ASSERT_EQ(TFWAGER_PATLogin("AB12CD34", "12345678", "7319", "9876", vote), 1) << wagertest::last_error_text();
    EXPECT_EQ(second.requests_to("/pw_090_i.cgi").size(), 1u);
}

// The service records the scheme each request really came by, so that the
// checks on it can fail: account values never travel in the clear.
TEST(WagerRoad, TheRecordedSchemeIsTheOneUsed) {
    Service s;
    Service::setting("InfoServer", s.http_base());
    char session[128], terms[128];
    ASSERT_EQ(TFWAGER_Login("AB12CD34", session), 1) << wagertest::last_error_text();
    ASSERT_EQ(TFWAGER_GetExParam(terms), 1) << wagertest::last_error_text();
    auto info = s.requests_to("/p/s");
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].scheme, "http");
    auto top = s.requests_to("/");
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].scheme, "https");

    s.cmd("CLEAR");
    Service::setting("VoteServer", s.http_base());
    EXPECT_EQ(TFWAGER_PATLogin("AB12CD34", "12345678", "7319", "9876", session), 0);
    EXPECT_EQ(TFWAGER_GetLastError(nullptr), 1120);
    EXPECT_TRUE(s.requests().empty()) << "nothing is sent to a plain vote server";
}

// The service writes Shift-JIS or EUC-JP. A UTF-8 page read as Shift-JIS
// would run its cells together; it is a page in no known code set.
TEST(WagerRoad, AUtf8PageIsRefused) {
    Service s;
    int ok = 1;
    get(s, "/raw/utf8", &ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(TFWAGER_GetLastError(nullptr), 1020);
}

TEST(WagerCache, ClearAllTakesFilesDatedInTheFuture) {
    auto dir = testsupport::scratch_dir("wagerfuture");
    auto touch = [&](const fs::path& p, std::time_t t) {
        std::FILE* f = std::fopen(p.c_str(), "w");
        std::fclose(f);
        struct timespec ts[2] = {{t, 0}, {t, 0}};
        utimensat(AT_FDCWD, p.c_str(), ts, 0);
    };
    std::time_t now = std::time(nullptr);
    touch(dir / "tomorrow.pat", now + 86400 * 2);
    touch(dir / "later.pat", now + 86400 * 3650);
    touch(dir / "today.pat", now);
    TFWAGER_SetDataSavePath(dir.c_str());
    EXPECT_EQ(TFWAGER_ClearCache(0), 1);
    EXPECT_TRUE(fs::exists(dir / "tomorrow.pat")) << "0 keeps what is not older than today";
    EXPECT_EQ(TFWAGER_ClearCache(-1), 1);
    EXPECT_TRUE(fs::is_empty(dir));
    fs::remove_all(dir);
}

// A file no cache file can be: its size does not even fit the buffer's
// size. Refused before a byte is read (a sparse file: no disk is used).
TEST(WagerCache, AFileBeyondAnyCacheFileIsRefusedUnread) {
    auto dir = testsupport::scratch_dir("wagerhuge");
    TFWAGER_SetDataSavePath(dir.c_str());
    for (const char* name : {"tfwager2008.html", "tfwagerrf.pat"}) {
        int fd = open((dir / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, (4LL << 30) + 16), 0);
        ASSERT_EQ(pwrite(fd, "Mg", 2, 0), 2);
        close(fd);
    }
    WagerBetRace races[4] = {};
    EXPECT_EQ(TFWAGER_GetBetRaces(0, 2008, nullptr, nullptr, nullptr, nullptr, races, 4), 0);
    EXPECT_EQ(TFWAGER_GetLastError(nullptr), 1040);
    EXPECT_NE(wagertest::last_error_text().find("【\\tfwager2008.html】"), std::string::npos);
    WagerBetRace race{};
    race.place = 5, race.race = 1, race.date = 20080114;
    EXPECT_EQ(TFWAGER_GetRefundData(&race), nullptr) << "an unread table stays zero and unloaded";
    fs::remove_all(dir);
}

// "/" or ".." in a race key would put a cache file elsewhere: such a key is
// refused before anything is sent or written.
TEST(WagerCache, ARaceKeyNeverBecomesAPath) {
    Service s;
    s.cmd("RACE 5../8a 10 - 0 1520");
    for (const char* key : {"20..0114050/081010", "20080114050/0/1010", "200801140501081a10"}) {
        EXPECT_EQ(TFWAGER_GetOdds("AB12CD34", key, 1), 0) << key;
        EXPECT_EQ(TFWAGER_GetLastError(nullptr), 1140) << key;
        EXPECT_EQ(TFWAGER_GetWeightInfo("AB12CD34", key), 0) << key;
        EXPECT_EQ(TFWAGER_GetLastError(nullptr), 1140) << key;
    }
    EXPECT_TRUE(s.requests().empty());
    EXPECT_TRUE(fs::is_empty(s.cache()));
}
