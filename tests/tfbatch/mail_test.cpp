// The result mail against tfwire's loopback SMTP and POP3 peers, with and
// without STARTTLS/STLS, the POP3 password in the keyring (each case runs on
// a D-Bus session and keyring of its own, tests/tfprefs/keyring_session.sh),
// and each mail decoded as it arrived.
#include <iconv.h>

#include "batch_env.h"
#include "held_server.h"
#include "net/inet.h"
#include "net/socket.h"
#include "peer.h"
#include "server_wait_window.h"
#include "tfbase/system.h"
#include "tfbatch/mail.h"
#include "tfwire/pop3.h"
#include "ui/propsheet.h"

namespace batchtest {
namespace {

// ISO-2022-JP to UTF-8 (glibc's iconv, not the suite's converter).
std::string jis_to_utf8(const std::string& jis) {
    // The output gets four bytes for each input byte plus 16, more than enough: a two-byte
    // character in ISO-2022-JP becomes three bytes in UTF-8, an ASCII byte stays one, and the
    // escape sequences vanish.
    iconv_t cd = iconv_open("UTF-8", "ISO-2022-JP");
    std::string in = jis, out(jis.size() * 4 + 16, '\0');
    char* ip = in.data();
    char* op = out.data();
    size_t il = in.size(), ol = out.size();
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    // An invalid or cut-off sequence gives a marker instead of an exception, so the caller's
    // comparison fails with a readable text.
    if (r == static_cast<size_t>(-1)) return "<not ISO-2022-JP>";
    // iconv leaves in ol the room it did not use, so the difference is the length written.
    out.resize(out.size() - ol);
    return out;
}

// Each character adds six bits, and bits counts how many lie below the next whole byte; it starts
// at -8 because no byte is ready yet. For "QUJD", Q (16) takes it to -2 and U (20) to 4, with val
// 1044; 1044 >> 4 is 65, "A", and bits falls to -4. J and D then give "B" and "C".
std::string base64_decode(const std::string& s) {
    static const std::string abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    int val = 0, bits = -8;
    for (char c : s) {
        auto at = abc.find(c);
        // The padding sign is not in the alphabet, so decoding ends there, as it does at a line
        // break.
        if (at == std::string::npos) break;
        val = (val << 6) + static_cast<int>(at);
        bits += 6;
        if (bits >= 0) {
            out += static_cast<char>((val >> bits) & 0xFF);
            bits -= 8;
        }
    }
    return out;
}

// A header's value, its encoded words decoded; nothing when absent.
std::optional<std::string> header(const std::string& eml, const std::string& name) {
    // Only the part before the first empty line is searched, so a body that happens to contain
    // "To: " cannot answer for a header.
    const std::string head = eml.substr(0, eml.find("\r\n\r\n"));
    auto at = head.find(name + ": ");
    if (at == std::string::npos) return std::nullopt;
    // The value runs from behind the colon and space to the end of the line. For the last header
    // no CR LF is left in head; find then gives npos, and the huge count takes the rest of the
    // string.
    std::string value = head.substr(at + name.size() + 2, head.find("\r\n", at) - at - name.size() - 2);
    std::string out;
    for (std::size_t p = 0; p < value.size();) {
        auto w = value.find("=?ISO-2022-JP?B?", p);
        if (w == std::string::npos) {
            out += value.substr(p);
            break;
        }
        out += value.substr(p, w - p);
        // The opening "=?ISO-2022-JP?B?" is 16 characters long, so the base64 text starts at w +
        // 16 and ends before "?=".
        auto end = value.find("?=", w + 16);
        out += jis_to_utf8(base64_decode(value.substr(w + 16, end - w - 16)));
        // Continues behind the two characters of "?=". Plain text before, between and after
        // encoded words is copied as it stands.
        p = end + 2;
    }
    return out;
}

// The body starts behind the four bytes of the empty line; the mail must have one.
std::string body_of(const std::string& eml) { return eml.substr(eml.find("\r\n\r\n") + 4); }

// The text as the mail carries it: CP932 to UTF-8, half-width katakana made
// full-width as tfwire converts them.
std::string as_mailed(const std::string& cp932) {
    // In the order of the CP932 codes 0xA1 to 0xDF, 63 entries without a gap: 0xB1 is index 16,
    // "ア". Moving an entry would shift all those behind it.
    static const char* const full[] = {"。", "「", "」", "、", "・", "ヲ", "ァ", "ィ", "ゥ", "ェ", "ォ", "ャ", "ュ", "ョ", "ッ", "ー",
                                       "ア", "イ", "ウ", "エ", "オ", "カ", "キ", "ク", "ケ", "コ", "サ", "シ", "ス", "セ", "ソ", "タ",
                                       "チ", "ツ", "テ", "ト", "ナ", "ニ", "ヌ", "ネ", "ノ", "ハ", "ヒ", "フ", "ヘ", "ホ", "マ", "ミ",
                                       "ム", "メ", "モ", "ヤ", "ユ", "ヨ", "ラ", "リ", "ル", "レ", "ロ", "ワ", "ン", "゛", "゜"};
    std::string out;
    for (std::size_t i = 0; i < cp932.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(cp932[i]);
        // Each half-width byte is mapped alone, so a kana followed by its voicing mark stays two
        // characters, カ and ゛, and is not joined into ガ.
        if (c >= 0xA1 && c <= 0xDF) {
            out += win::cp932_to_utf8(full[c - 0xA1]);
            continue;
        }
        // Steps by whole characters, because the second byte of a two-byte character can itself
        // lie between 0xA1 and 0xDF and must not be taken for katakana.
        const std::size_t n = static_cast<std::size_t>(win::char_len(cp932.data() + i, cp932.data() + cp932.size()));
        out += win::cp932_to_utf8(cp932.substr(i, n));
        i += n - 1;
    }
    return out;
}

// A case starts its peers, fills the mail page, runs the day and then clicks send. The peers come
// up on ports of their own, which the fixture puts in place of the smtp and pop3 services, so the
// code under test connects as it would to a real server.
class BatchMail : public BatchTest {
protected:
    void SetUp() override {
        const char* own = std::getenv("TURFORA_TEST_OWN_BUS");
        // On a shared bus the page's password would land in the keyring of whoever runs the tests.
        // The fatal assertion skips the case, but TearDown still runs, so it must cope with peers
        // that were never started.
        ASSERT_TRUE(own && std::string(own) == "1") << "run under tests/tfprefs/keyring_session.sh";
        BatchTest::SetUp();
        mail_dir_ = testsupport::scratch_dir("batch_mail");
    }
    void TearDown() override {
        // Logs off first, while the POP3 peer object still exists. The ports and the CA file are
        // set through free functions and outlive the fixture, so they are put back here, or the
        // next case would inherit them.
        ZWPOP3_Logoff();
        net::set_service_port("smtp", "tcp", -1);
        net::set_service_port("pop3", "tcp", -1);
        net::set_ca_file("");
        smtp_.reset();
        pop3_.reset();
        BatchTest::TearDown();
    }
    void start_smtp(bool tls) {
        // The peer gets the folder where the cases later look for msg-1.eml and its neighbours.
        std::vector<std::string> args{mail_dir_.string()};
        if (tls) args.push_back("tls=" + (mail_dir_ / "smtp-certs").string());
        smtp_ = std::make_unique<peers::Peer>("smtp_peer.py", args);
        net::set_service_port("smtp", "tcp", smtp_->port());
        // There is one CA file for all connections and the last call wins. start_pop3 leaves it
        // alone, so a case with POP3 over TLS has to set it itself.
        if (tls) net::set_ca_file(smtp_->value("ca"));
    }
    void start_pop3(bool tls) {
        // The name and password must match what fill_mail_page enters by default.
        std::vector<std::string> args{"taro", "pop-secret-7", "3"};
        if (tls) args.push_back("tls=" + (mail_dir_ / "pop3-certs").string());
        pop3_ = std::make_unique<peers::Peer>("pop3_peer.py", args);
        net::set_service_port("pop3", "tcp", pop3_->port());
    }
    // The mail page of the option sheet, as the user fills it: the
    // addresses, POP before SMTP and the password, which goes to the keyring.
    void fill_mail_page(bool pop_before_smtp, const std::string& password = "pop-secret-7") {
        COptionProperty o;
        o.m_batchMode = 1;
        // The handler has to be in place before DoModal, which returns only once the sheet is
        // closed; the handler itself ends it by pressing OK.
        guitest::when_open<ui::PropertySheet>([&](ui::PropertySheet& s) {
            ui::Dialog& p = *s.active_page();
            // Guards the control numbers below: they are meant for this page, so another active
            // page shows up here first.
            EXPECT_EQ(p.text(), "ﾒｰﾙ送信");
            p.set_item_text(2008, "me@example.com");
            p.set_item_text(1050, "batch@example.com");
            p.set_item_text(1052, "127.0.0.1");
            if (pop_before_smtp) {
                p.button(1023)->click();
                p.set_item_text(1054, "taro");
                p.set_item_text(1055, password);
            }
            s.press_button(ui::psbtn::ok);
        });
        // A fatal assertion in a helper leaves only the helper; the test that called it goes on.
        ASSERT_EQ(o.DoModal(), ui::id::ok);
    }
    // mail_set is the state expected of the send button after the run: on when the mail page was
    // filled before, off when the settings are missing.
    void run_day(bool mail_set = true) {
        open_dialog();
        add_lines("20061223", 0, {1, 2}, {theory_a_, theory_b_}, umaren);
        dlg().button(ui::id::ok)->click();
        ASSERT_TRUE(dlg().has_results());
        ASSERT_EQ(on(IDC_SEND), mail_set);
    }
    // Collects the peer's lines up to and including last. An empty line ends the reading early,
    // and the comparison then shows how far the session came. Lines are consumed, so a second call
    // goes on where the first stopped, which lets one case check two sessions.
    std::string pop3_commands(const std::string& last) {
        std::string seen;
        for (std::string line; !(line = pop3_->next_line()).empty();) {
            seen += line + "\n";
            if (line == last) break;
        }
        return seen;
    }
    // The files of the test's folders that hold the text.
    std::string file_holding(const std::string& text) {
        for (const fs::path& top : {root_, fs::path(std::getenv("TURFORA_CONFIG_HOME"))}) {
            std::error_code ec;
            // A folder that cannot be opened yields the end iterator through ec and is passed over
            // without an exception.
            for (auto it = fs::recursive_directory_iterator(top, ec); it != fs::recursive_directory_iterator(); ++it) {
                if (!it->is_regular_file()) continue;
                // The path is returned rather than a flag, so a failed expectation names the file.
                if (read_bytes(it->path()).find(text) != std::string::npos) return it->path().string();
            }
        }
        return {};
    }
    fs::path mail_dir_;
    std::unique_ptr<peers::Peer> smtp_, pop3_;
};

TEST_F(BatchMail, TheSummaryWithoutASubjectAsOnePlainPart) {
    start_smtp(false);
    fill_mail_page(false);
    run_day();
    click(IDC_SEND);
    // A failed send reports itself in a message box, so its text is printed as the reason.
    ASSERT_TRUE(boxes_.texts().empty()) << u8(boxes_.texts().empty() ? "" : boxes_.texts()[0]);
    const std::string eml = read_bytes(mail_dir_ / "msg-1.eml");
    EXPECT_FALSE(header(eml, "Subject")) << eml;
    EXPECT_EQ(header(eml, "To"), "me@example.com");
    EXPECT_EQ(header(eml, "From"), "batch@example.com");
    EXPECT_EQ(header(eml, "Content-Type"), "text/plain; charset=\"ISO-2022-JP\"");
    EXPECT_EQ(header(eml, "Content-Transfer-Encoding"), "7bit");
    EXPECT_EQ(eml.find("multipart"), std::string::npos) << "no attachment";
    // ISO-2022-JP needs only seven bits, which is what the 7bit encoding header promises. One byte
    // of raw CP932 or UTF-8 would break it.
    for (unsigned char c : eml) ASSERT_LT(c, 0x80);
    // The body as sent: the summary, its lines ending CR LF.
    EXPECT_EQ(jis_to_utf8(body_of(eml)), as_mailed(dlg().products().summary) + "\r\n");
    EXPECT_FALSE(fs::exists(mail_dir_ / "msg-2.eml"));
}

TEST_F(BatchMail, TheDetailedReportWithTheSendingDaysSubject) {
    start_smtp(false);
    fill_mail_page(false);
    // Set after the sheet's OK, so that the sheet's own save comes first, and before the run.
    profile("OPTION", "ADDSUBJECT", 1);
    profile("OPTION", "USERESDETAIL", 1);
    run_day();
    click(IDC_SEND);
    const std::string eml = read_bytes(mail_dir_ / "msg-1.eml");
    char subject[64];
    // The date is the day of sending, not the race day 20061223 that run_day uses. Month and day
    // have two digits: 3 December 2006 would give "(2006/12/03)".
    std::snprintf(subject, sizeof subject, "(%4d/%02d/%02d)", get_year(), get_month(), get_day());
    EXPECT_EQ(header(eml, "Subject"), u8("ターフォラ予想結果") + subject);
    EXPECT_EQ(jis_to_utf8(body_of(eml)), as_mailed(dlg().products().report) + "\r\n");
}

TEST_F(BatchMail, ASplitSizeSendsNumberedPartsThatJoinToTheBody) {
    start_smtp(false);
    fill_mail_page(false);
    profile("OPTION", "ADDSUBJECT", 1);
    profile("OPTION", "USERESDETAIL", 1);
    profile("OPTION", "SPLITBYTE", 1000);
    run_day();
    click(IDC_SEND);
    const std::string report = dlg().products().report;
    // More than 2000 bytes at 1000 a part means at least three mails, so there is a middle part
    // too.
    ASSERT_GT(report.size(), 2000u);
    std::string joined;
    int parts = 0;
    // Each part ends its session with QUIT: the mails are files 1, 3, 5 ...
    for (int n = 1; fs::exists(mail_dir_ / ("msg-" + std::to_string(n) + ".eml")); n += 2) {
        const std::string eml = read_bytes(mail_dir_ / ("msg-" + std::to_string(n) + ".eml"));
        ++parts;
        EXPECT_NE(header(eml, "Subject")->find("[" + std::to_string(parts) + "]"), std::string::npos) << parts;
        // Each part is decoded on its own, so it must be complete ISO-2022-JP. A part that ended
        // inside a two-byte character would give the marker text and spoil the join.
        std::string body = jis_to_utf8(body_of(eml));
        ASSERT_GE(body.size(), 2u);
        // Drops the CR LF that closes each mail and is not part of the report.
        joined += body.substr(0, body.size() - 2);
    }
    // The size is rounded up: 2500 bytes need (2500 + 999) / 1000 = 3 parts. More are accepted,
    // since a part may be shorter than the limit.
    EXPECT_GE(parts, static_cast<int>((report.size() + 999) / 1000)) << report.size();
    EXPECT_EQ(joined, as_mailed(report));
}

TEST_F(BatchMail, PopBeforeSmtpOverTlsWithThePasswordFromTheKeyring) {
    start_smtp(true);
    start_pop3(true);
    // start_smtp has just made the SMTP authority the trusted one; this clears it until the joint
    // file is written.
    net::set_ca_file("");
    fill_mail_page(true);
    // Both peers' certificates come from their own authorities; trust the
    // POP3 one for the login and the SMTP one for the mail through one file.
    const fs::path both = mail_dir_ / "both.pem";
    { std::ofstream(both) << read_bytes(pop3_->value("ca")) << read_bytes(smtp_->value("ca")); }
    // The stream above is a temporary that closes at the end of its statement, so the file is
    // complete when it is named here.
    net::set_ca_file(both.string());
    run_day();
    click(IDC_SEND);
    ASSERT_TRUE(boxes_.texts().empty()) << u8(boxes_.texts().empty() ? "" : boxes_.texts()[0]);
    // The order is the point: STLS and the handshake come before USER and PASS, so the password
    // never crosses the connection in the clear.
    EXPECT_EQ(pop3_commands("CLOSED"),
              "CMD CAPA\nCMD STLS\nTLS\nCMD USER taro\nCMD PASS pop-secret-7\nCMD STAT\nCMD QUIT\nCLOSED\n");
    EXPECT_TRUE(fs::exists(mail_dir_ / "msg-1.eml"));
    EXPECT_TRUE(fs::exists(mail_dir_ / "msg-1.tls")) << "the mail went over STARTTLS";
    // The password was in the keyring, never in a file of the test.
    EXPECT_EQ(file_holding("pop-secret-7"), "");
}

TEST_F(BatchMail, APlainPop3ServerGetsNoPasswordUnlessTheMailPageAllowsIt) {
    start_smtp(false);
    start_pop3(false);
    fill_mail_page(true);
    run_day();
    click(IDC_SEND);
    ASSERT_EQ(boxes_.seen.size(), 1u);
    EXPECT_NE(boxes_.seen[0].text.find("サーバが暗号化通信に対応していないため、パスワードを送信しませんでした"),
              std::string::npos)
        << u8(boxes_.seen[0].text);
    EXPECT_EQ(boxes_.seen[0].text.find("pop-secret-7"), std::string::npos);
    // The client asks for the capabilities, finds no STLS and quits, without even sending the user
    // name.
    EXPECT_EQ(pop3_commands("CLOSED"), "CMD CAPA\nCMD QUIT\nCLOSED\n");
    EXPECT_FALSE(fs::exists(mail_dir_ / "msg-1.eml"));
    // Allowed (POP3PLAIN), the login goes in the clear and the mail follows.
    profile("OPTION", "POP3PLAIN", 1);
    click(IDC_SEND);
    EXPECT_EQ(pop3_commands("CMD STAT"), "CMD CAPA\nCMD USER taro\nCMD PASS pop-secret-7\nCMD STAT\n");
    EXPECT_TRUE(fs::exists(mail_dir_ / "msg-1.eml"));
}

TEST_F(BatchMail, AWrongPasswordSendsNothingAndTheErrorLeavesItOut) {
    start_smtp(false);
    start_pop3(true);
    net::set_ca_file(pop3_->value("ca"));
    // The page accepts any password; only the POP3 peer, which knows another one, can refuse it.
    fill_mail_page(true, "wrong-secret");
    run_day();
    click(IDC_SEND);
    ASSERT_EQ(boxes_.seen.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the message and leaves its end open.
    EXPECT_EQ(boxes_.seen[0].text.rfind("POP3サーバがエラーを返しました\n【-ERR invalid login】", 0), 0u)
        << u8(boxes_.seen[0].text);
    EXPECT_EQ(boxes_.seen[0].text.find("wrong-secret"), std::string::npos);
    EXPECT_FALSE(fs::exists(mail_dir_ / "msg-1.eml"));
    // The login comes before the mail, so after a refusal the SMTP peer must not have seen a
    // session at all.
    EXPECT_FALSE(fs::exists(mail_dir_ / "session-1.cmd")) << "nothing reached the SMTP server";
}

TEST_F(BatchMail, TheThreeMissingSettingsInTheirOrder) {
    run_day(false);
    const std::vector<std::pair<const char*, std::string>> fill = {
        {"SMTPSERVER", "127.0.0.1"}, {"MAILADDRFROM", "batch@example.com"}, {"MAILADDRTO", "me@example.com"}};
    for (const auto& [name, value] : fill) {
        // Called directly because the button is off. Each round sends first and then fills one
        // setting, so the first call misses all three and names the server, and the third misses
        // only the recipient. The loop ends without a send that has everything, so no peer is
        // needed.
        dlg().send_mail();
        profile("OPTION", name, value);
    }
    EXPECT_EQ(boxes_.texts(), (std::vector<std::string>{"SMTPサーバ名が設定されていません。",
                                                        "送信元メールアドレスが設定されていません。",
                                                        "送信先メールアドレスが設定されていません。"}));
}

// The mail waits for its server off the window's thread, under the wait's
// window with 中止: stopped while the server holds the conversation, it says
// nothing; a server that never answers ends with the client's time-out
// words. Nothing is sent either way.
TEST_F(BatchMail, AServerThatNeverAnswersIsStoppedOrTimesOut) {
    testsupport::HeldServer held;
    net::set_service_port("smtp", "tcp", held.port());
    fill_mail_page(false);
    run_day();
    bool stopped = false;
    // Set up before the click, which does not return until the wait is over. The condition holds
    // the handler back until the server has accepted, so the stop falls into a running
    // conversation.
    testsupport::when_waiting([&] { return held.accepted() >= 1; }, [&](ui::Dialog& w) {
        QPushButton* stop = testsupport::stop_button(w);
        ASSERT_NE(stop, nullptr);
        shot(w, "mail_wait.png");
        stop->click();
        stopped = true;
    });
    click(IDC_SEND);
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(boxes_.seen.empty()) << u8(boxes_.seen.empty() ? "" : boxes_.seen[0].text);
    // After a stop the dialog is still there and can send again, as the second half does.
    EXPECT_TRUE(dlg().visible());
    EXPECT_TRUE(on(IDC_SEND));

    // Left to the client's time-out for a reply (30 seconds).
    bool waited = false;
    // With no condition and no click, the handler only notes that the window appeared and leaves
    // the wait to run out.
    testsupport::when_waiting({}, [&](ui::Dialog&) { waited = true; });
    click(IDC_SEND);
    EXPECT_TRUE(waited);
    // One connection for each of the two sends: neither the stop nor the time-out led to another
    // attempt.
    EXPECT_EQ(held.accepted(), 2);
    ASSERT_EQ(boxes_.seen.size(), 1u);
    EXPECT_EQ(boxes_.seen[0].text.rfind("通信に失敗しました。", 0), 0u) << u8(boxes_.seen[0].text);
    EXPECT_NE(boxes_.seen[0].text.find("サーバからの応答が指定時間内にありませんでした"), std::string::npos)
        << u8(boxes_.seen[0].text);
}

}  // namespace
}  // namespace batchtest
