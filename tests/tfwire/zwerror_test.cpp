/*
 * Checks the last-error store: ZW_SetError composes a text from a code, a source path, a line
 * number and a printf-style detail, and ZW_GetLastError returns the code and, given a buffer,
 * copies the text. The expected texts are compared as bytes, two to a kanji. The error belongs to
 * the calling thread, so each check reads on the thread that set it.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "tfwire.h"

namespace {

std::string last_text() {
    // No size is passed with the buffer, so the tests below hold the text to 1023 bytes plus the
    // terminator.
    char buf[1024];
    ZW_GetLastError(buf);
    return buf;
}

TEST(ZwError, ComposedTexts) {
    struct Case {
        int code;
        const char* path;
        const char* detail;
        std::string text;
    } cases[] = {
        {1110, "C:\\src\\tfwire\\http.cpp", "URI=%s", "不正なURI文字列が指定されています\n【URI=x】\nhttp(7)"},
        {1010, "/work/tfwire/http.cpp", "", "メモリが不足しています\nhttp(7)"},
        {3007, "pop3.cpp", "-ERR bad\r\n", "POP3サーバがエラーを返しました\n【-ERR bad】\npop3(7)"},
        {10404, "ftp", "", "サーバエラー [CODE=404]\nftp(7)"},
        {112002, "a.b.c", "", "サーバとの通信でエラーが発生しました [CODE=12002]\na.b(7)"},
        {5000, "", "", "No message [CODE=5000]\n(7)"},
        {2015, "x", "", "No message [CODE=2015]\nx(7)"},
        {2022, "x", "", "既に接続されています\nx(7)"},
        // A trail byte 0x5C ("表" is 95 5C) is not a backslash.
        {1, "dir\\表.cpp", "", "エラー【不明】\n表(7)"},
    };
    for (const auto& c : cases) {
        // Only the "URI=%s" detail consumes the trailing "x"; the other formats ignore it.
        ZW_SetError(c.code, c.path, 7, c.detail, "x");
        EXPECT_EQ(ZW_GetLastError(nullptr), c.code);
        EXPECT_EQ(last_text(), c.text) << c.code;
    }
}

TEST(ZwError, ResetAndLongDetails) {
    ZW_SetError(0, "x.cpp", 1, "detail");
    EXPECT_EQ(ZW_GetLastError(nullptr), 0);
    EXPECT_EQ(last_text(), "");

    std::string longer(3000, 'a');
    ZW_SetError(11, "x.cpp", 1, "%s", longer.c_str());
    std::string t = last_text();
    EXPECT_LE(t.size(), 1023u);
    EXPECT_EQ(t.rfind("パラメータエラー\n【aaa", 0), 0u);

    // A cut never leaves half a character.
    std::string kanji;
    // 600 characters make 1200 bytes, enough to force a cut.
    for (int i = 0; i < 600; ++i) kanji += "競";
    ZW_SetError(11, "x.cpp", 1, "%s", kanji.c_str());
    t = last_text();
    EXPECT_LE(t.size(), 1023u);
    // Past the prefix only two-byte characters may remain, so an odd count would mean a split one.
    EXPECT_EQ((t.size() - std::string("パラメータエラー\n【").size()) % 2, 0u);

    ZW_ResetLastError();
    EXPECT_EQ(ZW_GetLastError(nullptr), 0);
    EXPECT_EQ(last_text(), "");
}

// Each thread has its own last error: one set, or reset, on another thread
// meanwhile leaves this thread's as it was.
TEST(ZwError, EachThreadHasItsOwn) {
    ZW_SetError(1120, "http.cpp", 3, "%s", "mine");
    const std::string mine = last_text();
    // Starting at -1 shows that a 0 came from the thread's own calls.
    int seen_there = -1, there_after_reset = -1;
    std::thread other([&] {
        seen_there = ZW_GetLastError(nullptr);
        ZW_SetError(3003, "socket.cpp", 9, nullptr);
        ZW_ResetLastError();
        there_after_reset = ZW_GetLastError(nullptr);
        ZW_SetError(3006, "socket.cpp", 10, nullptr);
    });
    // The join must precede the checks, since the thread writes both captured variables.
    other.join();
    EXPECT_EQ(seen_there, 0);
    EXPECT_EQ(there_after_reset, 0);
    EXPECT_EQ(ZW_GetLastError(nullptr), 1120);
    EXPECT_EQ(last_text(), mine);
    ZW_ResetLastError();
}

}  // namespace
