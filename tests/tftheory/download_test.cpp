// The download dialog against a loopback HTTPS peer serving a folder: only
// plain .utv names are listed and fetched, bodies over their limit are
// refused, a failed fetch imports nothing (not an older copy), nothing is
// asked of a plain HTTP server or of one whose certificate names another
// host, and nothing outside the download folder changes.
#include <QTest>

#include <map>
#include <set>

#include "held_server.h"
#include "net/inet.h"
#include "peer_process.h"
#include "server_wait_window.h"
#include "theory_env.h"
#include "tflogic/theoryfile.h"
#include "tfwire/http.h"

using namespace theorytest;

namespace {

// Gives each test a web folder, a peer process that serves it over several ports, and the helpers
// that point the program at one of those ports. What the program asked for is read back from the
// peer's log, and what it stored from folder().
class TheoryDownload : public TheoryTest {
protected:
    void SetUp() override {
        TheoryTest::SetUp();
        web_ = root_ / "web";
        yosou_ = web_ / "cd-rom" / "zb5" / "yosou";
        fs::create_directories(yosou_);
        // The peer gets a folder of its own and the web folder to serve. It reports its ports, its
        // log and its CA file by name through value().
        peer_ = std::make_unique<testsupport::PeerProcess>(
            std::vector<std::string>{TFTHEORY_PYTHON, "-B", THEORY_PEER, (root_ / "peer").string(), web_.string()});
        // The peer's certificates come from its own CA, so the client has to be given that CA
        // before an https fetch can succeed.
        net::set_ca_file(peer_->value("ca"));
    }
    void TearDown() override {
        // The peer goes first because it serves and logs below root_, which the base fixture set
        // up.
        peer_.reset();
        TheoryTest::TearDown();
    }
    void serve_from(const std::string& key) {
        win::write_profile_string("OPTION", "HELPSERVER", ("https://127.0.0.1:" + peer_->value(key) + "/").c_str());
    }
    // Reads the whole log afresh on each call, so the lines add up over a test and are not reset
    // between two dialogs. A log that cannot be opened gives an empty result.
    std::vector<std::string> requests() const {
        std::ifstream in(peer_->value("log"));
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    void list_file(const std::string& bytes) {
        // Binary keeps the \r\n of the lines as given. Opening truncates, so a second call
        // replaces the list.
        std::ofstream(yosou_ / "thlist.txt", std::ios::binary) << bytes;
    }
    // Works the download dialog: fn gets it while it runs.
    void with_download(CTheoryListDlg& d, const std::function<void(CTheoryDownloadDlg&)>& fn) {
        when_open<CTheoryDownloadDlg>([fn](CTheoryDownloadDlg& dl) {
            fn(dl);
            // fn may already have closed the dialog with OK; cancelling is for the tests that just
            // look at it and would otherwise leave it open.
            if (dl.is_created() && dl.visible()) dl.end_dialog(ui::id::cancel);
        });
        // The click comes after the callback is in place, because the dialog does its work while
        // the click is being handled.
        d.button(IDC_DOWNLOAD)->click();
    }
    fs::path folder() const { return user_folder() / "DownloadTheory"; }

    fs::path web_, yosou_;
    std::unique_ptr<testsupport::PeerProcess> peer_;
};

// Every file below a folder with its size and content, but those under skip.
std::map<std::string, std::string> tree(const fs::path& root, const std::vector<fs::path>& skip) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        bool skipped = false;
        for (const fs::path& s : skip)
            if (it->path() == s) skipped = true;
        if (skipped) {
            // Without this the walk would still go down into a skipped folder and record its
            // contents.
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file()) {
            // Folders are entered too, so that one newly made and still empty shows up as a
            // change.
            out[it->path().string()] = "<dir>";
            continue;
        }
        std::ifstream in(it->path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Size and hash stand in for the content, which keeps the map small even with the 2 MiB
        // file in the web folder.
        out[it->path().string()] = std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string>{}(bytes));
    }
    return out;
}
// The paths that differ between two trees.
std::vector<std::string> changed(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
    // Two passes: the first finds paths that are gone or differ, the second those that are new. A
    // path that differs is in both maps but is reported by the first pass alone, so none comes out
    // twice.
    std::vector<std::string> out;
    for (const auto& [k, v] : a)
        if (!b.count(k) || b.at(k) != v) out.push_back(k);
    for (const auto& [k, v] : b)
        if (!a.count(k)) out.push_back(k);
    return out;
}

// One download with twelve rows: five plain names, of which two import and three fail in different
// ways, and seven names that must never be asked for. The test then checks the requests, the
// store, the messages and the disk in turn.
TEST_F(TheoryDownload, OnlyPlainNamesAreListedFetchedAndImported) {
    ASSERT_TRUE(start());
    // Two good theory files, then the theories gone from the store.
    int one = make_theory("配信一", 3, "W1");
    int two = make_theory("配信二", 4, "W2");
    ASSERT_EQ(write_theory(win::from_fs_path(yosou_ / "good1.utv").c_str(), one), 1);
    ASSERT_EQ(write_theory(win::from_fs_path(yosou_ / "good2.UTV").c_str(), two), 1);
    // The files were written from live theories. These are erased so that finding their names in
    // the store later can only mean an import.
    delete_theory(one);
    delete_theory(two);
    erase_deleted_data();
    // Files the unsafe names could reach, if anything asked for them.
    fs::create_directories(web_ / "cd-rom" / "zb5" / "a");
    // Real theory files lie where ../x.utv and run.sh lead, so a request for them would succeed
    // and be noticed instead of ending in a 404.
    for (const fs::path& p : {web_ / "cd-rom" / "zb5" / "x.utv", yosou_ / "run.sh", web_ / "cd-rom" / "zb5" / "a" / "b.utv"})
        fs::copy_file(yosou_ / "good1.utv", p);
    { std::ofstream(yosou_ / "big.utv", std::ios::binary) << std::string(2 << 20, 'b'); }
    { std::ofstream(yosou_ / "broken.utv", std::ios::binary) << "[THEORY]\r\nNAME=壊れた\r\n"; }
    // Each line is name, file, time. good2.UTV shows that the ending counts in either case, and
    // the dates are out of order so that the sorting has something to do.
    list_file("配信一,good1.utv,2024/01/02 10:00:00\r\n"
              "配信二,good2.UTV,2024/03/04 11:00:00\r\n"
              "上へ,../x.utv,2024/01/01 00:00:00\r\n"
              "絶対,/tmp/x.utv,2024/01/01 00:00:00\r\n"
              "下へ,a/b.utv,2024/01/01 00:00:00\r\n"
              "逆,..\\x.utv,2024/01/01 00:00:00\r\n"
              "問い,x.utv?y,2024/01/01 00:00:00\r\n"
              "符号,%2e%2e.utv,2024/01/01 00:00:00\r\n"
              "実行,run.sh,2024/01/01 00:00:00\r\n"
              "大きい,big.utv,2023/05/05 00:00:00\r\n"
              "無い,missing.utv,2023/06/06 00:00:00\r\n"
              "壊れ,broken.utv,2023/07/07 00:00:00\r\n");
    serve_from("https");
    // An older copy of the missing file waits in the folder.
    fs::create_directories(folder());
    // A valid theory file, so a program that fell back on it after the 404 would import it without
    // complaint. The theory it was written from stays live, which makes it one of the three rows
    // in the main list at the end.
    ASSERT_EQ(write_theory(win::from_fs_path(folder() / "missing.utv").c_str(), make_theory("古い写し", 2, "OLD")), 1);
    // The machine may have such a file already, so the test asks that its presence is unchanged,
    // not that it is absent.
    const bool tmp_there = fs::exists("/tmp/x.utv");
    // Left out are the places expected to change, such as the download folder and the peer's own;
    // the web folder stays in the comparison.
    const auto outside = tree(root_, {root_ / "dbf", root_ / "run", folder(), root_ / "peer"});
    const auto before_codes = live_codes();
    with_main([&](CTheoryListDlg& d) {
        with_download(d, [&](CTheoryDownloadDlg& dl) {
            CSortListCtrl& l = dl.list();
            EXPECT_EQ(dl.text(), "理論のダウンロード");
            // Newest first; the unsafe rows left out and counted once.
            EXPECT_EQ(column(l, 0), (std::vector<std::string>{"配信二", "配信一", "壊れ", "無い", "大きい"}));
            EXPECT_EQ(column(l, 1), (std::vector<std::string>{"2024/03/04", "2024/01/02", "2023/07/07", "2023/06/06", "2023/05/05"}));
            // The third column exists but has no width, so the user does not see it.
            EXPECT_EQ(l.column_width(2), 0);
            EXPECT_EQ(boxes_.texts(), std::vector<std::string>{"7件の理論はファイル名が正しくないため一覧に表示しません。"});
            shot(dl, "download.png");
            list_key(l, Qt::Key_A, Qt::ControlModifier);
            for (int i = 0; i < l.item_count(); ++i) EXPECT_TRUE(l.check(i)) << i;
            // Ctrl+S clears every tick that Ctrl+A set; the second Ctrl+A then selects the five
            // rows for the fetch.
            list_key(l, Qt::Key_S, Qt::ControlModifier);
            for (int i = 0; i < l.item_count(); ++i) EXPECT_FALSE(l.check(i)) << i;
            list_key(l, Qt::Key_A, Qt::ControlModifier);
            // Fetching and importing are over when the click returns, which is why the dialog can
            // be checked for having closed on the next line.
            dl.button(ui::id::ok)->click();
            EXPECT_FALSE(dl.visible());
        });
        EXPECT_EQ(d.list().item_count(), 3);
    });
    // Only the list and the listed plain names were asked for.
    std::set<std::string> asked;
    // A set, so this tells which paths were asked for but not how often.
    for (const std::string& r : requests()) asked.insert(r);
    EXPECT_EQ(asked, (std::set<std::string>{"GET /cd-rom/zb5/yosou/thlist.txt", "GET /cd-rom/zb5/yosou/good1.utv",
                                            "GET /cd-rom/zb5/yosou/good2.UTV", "GET /cd-rom/zb5/yosou/big.utv",
                                            "GET /cd-rom/zb5/yosou/missing.utv", "GET /cd-rom/zb5/yosou/broken.utv"}));
    // The two good ones imported; the older copy of the missing one not.
    std::vector<std::string> names;
    for (int code : live_codes())
        if (std::find(before_codes.begin(), before_codes.end(), code) == before_codes.end()) names.push_back(master(code)->NAME);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"配信一", "配信二"}));
    // One message names the failures.
    ASSERT_EQ(boxes_.seen.size(), 2u);
    // The first box was the one about the left-out names, shown when the list was filled; the
    // second gathers the failures under one heading, one line per file with its own reason. The
    // two that worked must not be named.
    const std::string& failed = boxes_.seen[1].text;
    EXPECT_EQ(failed.rfind("次の理論は取り込めませんでした。\n", 0), 0u) << u8(failed);
    EXPECT_NE(failed.find("無い（missing.utv）: ダウンロードに失敗しました[404]"), std::string::npos) << u8(failed);
    EXPECT_NE(failed.find("大きい（big.utv）: ファイルが大きすぎます"), std::string::npos) << u8(failed);
    EXPECT_NE(failed.find("壊れ（broken.utv）: 読み込みでエラーが発生しました"), std::string::npos) << u8(failed);
    EXPECT_EQ(failed.find("配信"), std::string::npos) << u8(failed);
    // The folder: the list, the fetched files, the older copy; nothing of
    // the big file and no scratch file.
    std::set<std::string> in_folder;
    for (const auto& e : fs::directory_iterator(folder())) in_folder.insert(e.path().filename().string());
    // broken.utv arrived whole and failed on reading, so it stays; big.utv was given up during the
    // fetch and leaves nothing behind. missing.utv is the older copy.
    EXPECT_EQ(in_folder, (std::set<std::string>{"thlist.txt", "good1.utv", "good2.UTV", "missing.utv", "broken.utv"}));
    // Nothing outside the folder changed.
    EXPECT_EQ(changed(tree(root_, {root_ / "dbf", root_ / "run", folder(), root_ / "peer"}), outside), std::vector<std::string>{});
    EXPECT_EQ(fs::exists("/tmp/x.utv"), tmp_there);
}

TEST_F(TheoryDownload, ALinkInTheFolderIsReplacedNeverFollowed) {
    ASSERT_TRUE(start());
    int one = make_theory("配信一", 3, "W1");
    ASSERT_EQ(write_theory(win::from_fs_path(yosou_ / "good1.utv").c_str(), one), 1);
    list_file("配信一,good1.utv,2024/01/02 10:00:00\r\n");
    serve_from("https");
    fs::create_directories(folder());
    { std::ofstream(root_ / "target.txt") << "keep"; }
    // Both names the dialog is about to write are links to a file outside the folder. Writing
    // through either would overwrite "keep".
    fs::create_symlink(root_ / "target.txt", folder() / "good1.utv");
    fs::create_symlink(root_ / "target.txt", folder() / "thlist.txt");
    with_main([&](CTheoryListDlg& d) {
        with_download(d, [&](CTheoryDownloadDlg& dl) {
            dl.list().set_check(0, true);
            dl.button(ui::id::ok)->click();
        });
    });
    std::ifstream in(root_ / "target.txt");
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "keep");
    EXPECT_FALSE(fs::is_symlink(folder() / "good1.utv"));
    EXPECT_FALSE(fs::is_symlink(folder() / "thlist.txt"));
}

TEST_F(TheoryDownload, NothingIsAskedOfAPlainHttpServer) {
    ASSERT_TRUE(start());
    list_file("配信一,good1.utv,2024/01/02 10:00:00\r\n");
    // No closing slash here: the message must quote the setting exactly as it was written.
    win::write_profile_string("OPTION", "HELPSERVER", ("http://127.0.0.1:" + peer_->value("http")).c_str());
    int rc = -1;
    with_main([&](CTheoryListDlg& d) {
        with_download(d, [&](CTheoryDownloadDlg& dl) {
            EXPECT_EQ(dl.list().item_count(), 0);
            dl.button(ui::id::ok)->click();
        });
        rc = 0;
    });
    // One box for the whole visit: the refusal comes when the dialog opens, and OK on the empty
    // list adds nothing.
    ASSERT_EQ(boxes_.seen.size(), 1u);
    EXPECT_EQ(boxes_.seen[0].text, "理論のダウンロードは https:// で始まるサーバーからだけ行います。\nhttp://127.0.0.1:" +
                                       peer_->value("http"));
    EXPECT_TRUE(requests().empty());
}

TEST_F(TheoryDownload, AnotherHostsCertificateIsRefused) {
    ASSERT_TRUE(start());
    list_file("配信一,good1.utv,2024/01/02 10:00:00\r\n");
    serve_from("wrong");
    with_main([&](CTheoryListDlg& d) {
        with_download(d, [&](CTheoryDownloadDlg& dl) { EXPECT_EQ(dl.list().item_count(), 0); });
    });
    // The status is 0 because the connection fails at the certificate, before there is an HTTP
    // answer to take a number from. For the same reason the log stays empty.
    EXPECT_EQ(boxes_.texts(), std::vector<std::string>{"理論リストの取得に失敗しました。[0]"});
    EXPECT_TRUE(requests().empty());
    EXPECT_FALSE(fs::exists(folder() / "thlist.txt"));
}

TEST_F(TheoryDownload, NoTicksEndsWithOkAndATooLongListIsRefused) {
    ASSERT_TRUE(start());
    int one = make_theory("配信一", 3, "W1");
    ASSERT_EQ(write_theory(win::from_fs_path(yosou_ / "good1.utv").c_str(), one), 1);
    list_file("配信一,good1.utv,2024/01/02 10:00:00\r\n");
    serve_from("https");
    int rc = -1;
    with_main([&](CTheoryListDlg& d) {
        with_download(d, [&](CTheoryDownloadDlg& dl) {
            // The row is there but not ticked, so OK has nothing to fetch and just closes.
            EXPECT_EQ(dl.list().item_count(), 1);
            dl.button(ui::id::ok)->click();
            EXPECT_FALSE(dl.visible());
        });
        rc = 0;
    });
    // Compared as a list, not a set: exactly one request was made, for the list itself.
    EXPECT_EQ(requests(), std::vector<std::string>{"GET /cd-rom/zb5/yosou/thlist.txt"});
    EXPECT_EQ(live_codes(), std::vector<int>{one});
    EXPECT_TRUE(boxes_.seen.empty());
    // A list past 1 MiB is not read.
    list_file(std::string((1 << 20) + 100, 'x'));
    // The list is now 1,048,676 bytes, 100 past the limit. The refusal must show no rows at all,
    // not those that fitted.
    with_main([&](CTheoryListDlg& d) {
        with_download(d, [&](CTheoryDownloadDlg& dl) { EXPECT_EQ(dl.list().item_count(), 0); });
    });
    EXPECT_EQ(boxes_.texts(), std::vector<std::string>{"理論リストが大きすぎるため取得を中止しました。"});
}

// The list's fetch waits off the window's thread, over the theory list: a
// server that holds it is stopped by 中止 (nothing said, the list empty) and
// one that never answers ends with the time-out's words after the status.
TEST_F(TheoryDownload, TheListsFetchWaitsAndStops) {
    ASSERT_TRUE(start());
    testsupport::HeldServer held;
    win::write_profile_string("OPTION", "HELPSERVER", ("https://127.0.0.1:" + std::to_string(held.port()) + "/").c_str());
    // Long enough that the time-out cannot end the wait before the stop button does.
    ZWHTTP_SetTimeOutValue(60000);
    with_main([&](CTheoryListDlg& d) {
        bool stopped = false;
        // The callback waits until the server has accepted a connection, so the stop falls in the
        // middle of a real fetch. A failed ASSERT leaves just this callback, hence the flag
        // checked after the dialog.
        testsupport::when_waiting([&] { return held.accepted() >= 1; }, [&](ui::Dialog& w) {
            QPushButton* stop = testsupport::stop_button(w);
            ASSERT_NE(stop, nullptr);
            EXPECT_EQ(w.widget()->parentWidget()->window(), d.widget()) << "over the theory list";
            shot(w, "download_wait.png");
            stop->click();
            stopped = true;
        });
        with_download(d, [&](CTheoryDownloadDlg& dl) { EXPECT_EQ(dl.list().item_count(), 0); });
        EXPECT_TRUE(stopped);
        EXPECT_TRUE(boxes_.seen.empty());

        // Now nobody presses stop, and the short time-out has to end the wait by itself.
        ZWHTTP_SetTimeOutValue(400);
        with_download(d, [&](CTheoryDownloadDlg& dl) { EXPECT_EQ(dl.list().item_count(), 0); });
        // One connection per visit: the fetch that timed out is not tried again.
        EXPECT_EQ(held.accepted(), 2);
        EXPECT_EQ(boxes_.texts(), std::vector<std::string>{"理論リストの取得に失敗しました。[0]\n操作がタイムアウトしました。"});
    });
    // The time-out is set for the program, not for one dialog, so it is put back for whatever runs
    // next.
    ZWHTTP_SetTimeOutValue(180000);
    EXPECT_FALSE(fs::exists(folder() / "thlist.txt"));
}

// The files' fetch waits off the window's thread: stopped while the server
// holds the second file, the first is imported, the third never asked for
// and nothing is said; a file the server never answers fails with the
// time-out's words while the others are imported.
TEST_F(TheoryDownload, TheFilesFetchWaitsAndStops) {
    ASSERT_TRUE(start());
    int one = make_theory("配信一", 3, "W1");
    int two = make_theory("配信二", 4, "W2");
    ASSERT_EQ(write_theory(win::from_fs_path(yosou_ / "good1.utv").c_str(), one), 1);
    ASSERT_EQ(write_theory(win::from_fs_path(yosou_ / "good2.utv").c_str(), two), 1);
    // A proper theory file as well, so its failure can come from nothing but the missing answer.
    ASSERT_EQ(write_theory(win::from_fs_path(yosou_ / "held1.utv").c_str(), one), 1);
    delete_theory(one);
    delete_theory(two);
    erase_deleted_data();
    // Newest first: 配信一, 保留, 配信二.
    list_file("配信一,good1.utv,2024/03/01 10:00:00\r\n"
              "保留,held1.utv,2024/02/01 10:00:00\r\n"
              "配信二,good2.utv,2024/01/01 10:00:00\r\n");
    serve_from("https");
    auto new_names = [&] {
        std::set<std::string> names;
        for (int code : live_codes()) names.insert(master(code)->NAME);
        return names;
    };
    // True once the held file's request is in the log. As the files are fetched in list order, the
    // first has been dealt with by then.
    auto held_asked = [&] {
        for (const std::string& r : requests())
            if (r == "GET /cd-rom/zb5/yosou/held1.utv") return true;
        return false;
    };
    ZWHTTP_SetTimeOutValue(60000);
    with_main([&](CTheoryListDlg& d) {
        bool stopped = false;
        testsupport::when_waiting(held_asked, [&](ui::Dialog& w) {
            // Esc must do what the stop button does in the list's fetch.
            testsupport::press_key(w, Qt::Key_Escape);
            stopped = true;
        });
        with_download(d, [&](CTheoryDownloadDlg& dl) {
            ASSERT_EQ(column(dl.list(), 0), (std::vector<std::string>{"配信一", "保留", "配信二"}));
            list_key(dl.list(), Qt::Key_A, Qt::ControlModifier);
            dl.button(ui::id::ok)->click();
            EXPECT_FALSE(dl.visible());
        });
        EXPECT_TRUE(stopped);
    });
    // Stopping does not throw away what has arrived: the first file is imported although the
    // series was broken off.
    EXPECT_EQ(new_names().count("配信一"), 1u);
    EXPECT_EQ(new_names().count("配信二"), 0u) << "not asked for after the stop";
    EXPECT_TRUE(boxes_.seen.empty());
    for (const std::string& r : requests()) EXPECT_NE(r, "GET /cd-rom/zb5/yosou/good2.utv") << "asked after the stop";

    // The same three files again, now with a time-out in place of a stop: the held one fails, and
    // the fetch must go on to the third instead of ending there.
    ZWHTTP_SetTimeOutValue(400);
    with_main([&](CTheoryListDlg& d) {
        with_download(d, [&](CTheoryDownloadDlg& dl) {
            list_key(dl.list(), Qt::Key_A, Qt::ControlModifier);
            dl.button(ui::id::ok)->click();
        });
    });
    ZWHTTP_SetTimeOutValue(180000);
    EXPECT_EQ(new_names().count("配信二"), 1u);
    // The status is 0 as no answer came, so the time-out's words follow it; a file the server does
    // not have gives [404] instead.
    EXPECT_EQ(boxes_.texts(), std::vector<std::string>{"次の理論は取り込めませんでした。\n保留（held1.utv）: "
                                                       "ダウンロードに失敗しました[0] 操作がタイムアウトしました。"});
}

}  // namespace
