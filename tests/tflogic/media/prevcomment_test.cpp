// Previous-day comments from the loopback comment service (https), which
// checks the form body and the request code's check digit.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "media_peer.h"
#include "peer_process.h"
#include "sample_data.h"
#include "tflogic/prevcomment.h"
#include "tfwire/zwerror.h"
#include "win/path.h"
#include "zq_odbc.h"
#include "zq_query.h"

namespace fs = std::filesystem;
using logictest::MediaPeer;

namespace {

// Runs get_prevcomment against a loopback peer that plays the comment service and checks the
// records it leaves. A test gives the peer a reply with the COMMENT command, calls
// get_prevcomment, then reads the list through get_prevcomment_count and get_prevcommentdata. The
// library holds that list, not the fixture, so TearDown releases it to let the next test start
// with none. Horse codes are looked up by name in the database; a test that opens none gets blank
// codes.
class LogicPrevComment : public ::testing::Test {
protected:
    void SetUp() override { dir_ = testsupport::scratch_dir("prevcomment"); }
    void TearDown() override { release_prevcomment(); }
    fs::path dir_;
};

// ASSERT_NE returns from this helper only, so the calling test runs on after a failed statement.
void exec_sql(const std::string& sql) {
    SQLHSTMT st = ZQB_sqldirect_nofetch(sql.c_str());
    ASSERT_NE(st, nullptr) << sql;
    ZQB_freehstmt(st);
}

// Joining the nine texts lets one EXPECT_EQ cover a whole record. A horse code that was not found
// stays visible as seven blanks between bars.
std::string rec_text(const _tagPREVCOMMENTREC* r) {
    return std::string(r->RACECD) + "|" + r->BASYO + "|" + r->RACE + "|" + r->RACENAME + "|" + r->UMABAN + "|" +
           r->UMACD + "|" + r->KBAMEI + "|" + r->HEAD + "|" + r->BODY;
}

// Six entries stand under an open race and four count. An entry is kept only when an empty line
// ends it, so the one cut off by ## and the one at the end of the text are dropped. Line ends
// change from CRLF to LF on the way, and both must be understood.
const char* const kReply =
    "##  20310301 中山 11R 弥生賞\r\n"
    "1 サクラホミレダキン 好調キープ\r\n"
    "本文一行目\r\n"
    "本文二行目\r\n"
    "\r\n"
    "2 O'Brien 初出走\n"
    "体調良し\n"
    "\n"
    "3 NotCounted 閉じる前\n"
    "本文\n"
    "##\n"
    "outside any race\n"
    "\n"
    "## 20310301 函館 1R 未勝利\n"
    "\n"
    "5 ウマ 見出し\n"
    "本文\n"
    "\n"
    "## 20310301 大井 2R ナイター\n"
    "7 Horse7 head\n"
    "body\n"
    "\n"
    "9 Last 末尾\n"
    "no empty line after it";

TEST_F(LogicPrevComment, RepliesParsedIntoRecords) {
    fs::path data = logictest::sample_data_copy("prevcomment-world");
    ASSERT_EQ(ZQB_start_c(win::from_fs_path(data.parent_path().parent_path() / "dbf" / "zq3db.mdb").c_str()), 1);
    exec_sql("insert into ZQHORSE (UMACD, KBAMEI) values ('2090101', 'サクラホミレダキン')");
    // The quote is doubled for SQL only; the stored name is O'Brien, and the lookup by name has to
    // find it in spite of the quote.
    exec_sql("insert into ZQHORSE (UMACD, KBAMEI) values ('2090102', 'O''Brien')");
    ZQB_commit(1);

    MediaPeer peer(dir_ / "peer");
    EXPECT_EQ(get_prevcomment_count(), 0);
    EXPECT_EQ(get_prevcommentdata(0), nullptr);
    ASSERT_EQ(peer.cmd("COMMENT " + MediaPeer::hex(kReply)), "OK");
    ASSERT_EQ(get_prevcomment(), 4);
    ASSERT_EQ(get_prevcomment_count(), 4);
    // The race code is place 05, date 20310301 and race 11 in a row. Body lines are joined with
    // nothing between them.
    EXPECT_EQ(rec_text(get_prevcommentdata(0)),
              "052031030111|中山|11|弥生賞|1|2090101|サクラホミレダキン|好調キープ|本文一行目本文二行目");
    EXPECT_EQ(rec_text(get_prevcommentdata(1)), "052031030111|中山|11|弥生賞|2|2090102|O'Brien|初出走|体調良し");
    // 1R is widened to 01, and a name absent from ZQHORSE leaves the horse code as seven blanks.
    EXPECT_EQ(rec_text(get_prevcommentdata(2)), "092031030101|函館|01|未勝利|5|       |ウマ|見出し|本文");
    // This place has no code of its own here, so two blanks keep the race code at twelve
    // characters.
    EXPECT_EQ(rec_text(get_prevcommentdata(3)), "  2031030102|大井|02|ナイター|7|       |Horse7|head|body");
    EXPECT_EQ(get_prevcommentdata(4), nullptr);
    EXPECT_EQ(get_prevcommentdata(-1), nullptr);
    // Slots are zero-filled past their texts.
    const _tagPREVCOMMENTREC* r = get_prevcommentdata(3);
    EXPECT_EQ(std::string(r->BODY + 4, 16), std::string(16, '\0'));

    auto reqs = peer.requests();
    // One request brings the whole list; the getters above send nothing.
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].path, "/cgi-bin/zb/tfhint5.cgi");
    EXPECT_EQ(reqs[0].check, "ok") << reqs[0].body;
    ZQB_end();
}

TEST_F(LogicPrevComment, FailuresKeepTheListHeldBefore) {
    MediaPeer peer(dir_ / "peer");
    ASSERT_EQ(peer.cmd("COMMENT " + MediaPeer::hex(kReply)), "OK");
    // No database: every horse code is blank.
    ASSERT_EQ(get_prevcomment(), 4);
    const std::string first = rec_text(get_prevcommentdata(0));
    EXPECT_NE(first.find("|       |"), std::string::npos);
    // A reply holding both phrases gives -2, so out of hours takes precedence over end of service.
    // One bad head line fails the whole reply: the blank one that follows a complete entry still
    // gives -3, not a list of one.
    struct Case {
        const char* reply;
        int want;
    } cases[] = {
        {"只今、時間外です。", -2},
        {"本サービス終了のお知らせ", -10},
        {"サービス終了 時間外", -2},
        {"<html><body>500 Internal Server Error</body></html>", -3},
        {"## 20310301 中山 11R 弥生賞\n1 Horse head\nbody\n##\n", -3},
        // Head lines short of number, name and headline.
        {"## 20310301 中山 11R 弥生賞\n1 Horse\nbody\n\n", -3},
        {"## 20310301 中山 11R 弥生賞\n1\n\n", -3},
        {"## 20310301 中山 11R 弥生賞\n1 Horse head\nbody\n\n   \nbody\n\n", -3},
        {"", -3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        ASSERT_EQ(peer.cmd("COMMENT " + MediaPeer::hex(c.reply)), "OK");
        EXPECT_EQ(get_prevcomment(), c.want);
        EXPECT_EQ(get_prevcomment_count(), 4);
        EXPECT_EQ(rec_text(get_prevcommentdata(0)), first);
    }
    for (auto& q : peer.requests()) EXPECT_EQ(q.check, "ok") << q.body;

    // The service is reached over https only; the refusal is the network
    // library's error, in words of its own.
    MediaPeer::server("CommentServer", peer.http());
    std::size_t before = peer.requests().size();
    // Cleared first, so the error read below can only come from the refused call.
    ZW_ResetLastError();
    EXPECT_EQ(get_prevcomment(), -1);
    // An unchanged count shows that the refusal comes before anything is sent.
    EXPECT_EQ(peer.requests().size(), before);
    char said[1024] = "";
    EXPECT_EQ(ZW_GetLastError(said), 1120);
    const std::string want =
        "不正なプロトコルが指定されています\n【前日コメントのサーバのアドレス(CommentServer)がhttps://で始まっていません】\n";
    EXPECT_EQ(std::string(said).substr(0, want.size()), want) << said;
    release_prevcomment();
    EXPECT_EQ(get_prevcomment_count(), 0);
    EXPECT_EQ(get_prevcommentdata(0), nullptr);
}

TEST_F(LogicPrevComment, LongValuesCutBetweenCharacters) {
    MediaPeer peer(dir_ / "peer");
    std::string kanji40;
    for (int i = 0; i < 40; ++i) kanji40 += "賞";
    // The one-byte letter in front puts the two-byte characters at odd offsets, so a plain cut at
    // 30 bytes would split one. The text kept is 1 + 14 * 2 = 29 bytes.
    std::string name = "a";
    for (int i = 0; i < 17; ++i) name += "馬";
    std::string head;
    for (int i = 0; i < 50; ++i) head += "見";
    std::string reply = "## 20310301 東京 5R " + kanji40 + "\n123 " + name + " " + head + "\n";
    for (int i = 0; i < 3; ++i) reply += std::string(5000, 'b') + "\n";
    reply += std::string(12000, 'c') + "\n\n";
    ASSERT_EQ(peer.cmd("COMMENT " + MediaPeer::hex(reply)), "OK");
    ASSERT_EQ(get_prevcomment(), 1);
    const _tagPREVCOMMENTREC* r = get_prevcommentdata(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(r->RACENAME), kanji40.substr(0, 30));
    EXPECT_EQ(std::string(r->UMABAN), "12");
    EXPECT_EQ(std::string(r->KBAMEI), name.substr(0, 29));
    EXPECT_EQ(std::string(r->HEAD), head.substr(0, 80));
    // Two lines give 10000 bytes and the third only 239 more, so none of the c line is left.
    EXPECT_EQ(std::string(r->BODY), std::string(10239, 'b'));
}

TEST_F(LogicPrevComment, RequestCodesCarryTheirCheckDigit) {
    bool differ = false;
    std::string last;
    for (int n = 0; n < 200; ++n) {
        std::string code = make_prevcomment_code();
        ASSERT_EQ(code.size(), 10u);
        int sum = 0;
        for (int i = 0; i < 10; ++i) {
            ASSERT_TRUE(code[static_cast<std::size_t>(i)] >= '0' && code[static_cast<std::size_t>(i)] <= '9');
            // This is the Luhn sum, read from the right: the check digit counts as it is and every
            // second digit is doubled, less 9 when above 9. A 7 in a doubled place gives 14 - 9 =
            // 5.
            int d = code[static_cast<std::size_t>(9 - i)] - '0';
            if (i % 2 == 1) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
            sum += d;
        }
        EXPECT_EQ(sum % 10, 0) << code;
        // Neighbouring codes may be equal by chance, so one change in the 200 is enough.
        differ = differ || (!last.empty() && code != last);
        last = code;
    }
    EXPECT_TRUE(differ);
}

}  // namespace
