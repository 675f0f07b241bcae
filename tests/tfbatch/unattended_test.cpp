// The unattended run: each exit status, the files and the mail, re-targeting
// to another day, a theory gone or renumbered, and no box or window; in the
// test's process and once as the program.
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <sstream>

#include "batch_env.h"
#include "installed.h"
#include "peer.h"
#include "peer_process.h"
#include "tfbatch/batchfile.h"
#include "tfbatch/unattended.h"
#include "tfsheet/driver.h"
#include "tfwire/pop3.h"
#include "net/socket.h"
#include "tflogic/userfile.h"
#include "tfbase/system.h"
#include "zq_query.h"
#include "unusable_data_folder.h"

namespace batchtest {
namespace {

// Counts top-level windows shown while it lives.
class ShownWindows : public QObject {
public:
    ShownWindows() { qApp->installEventFilter(this); }
    ~ShownWindows() override { qApp->removeEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show)
            if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow()) ++shown;
        return false;
    }
};

class BatchUnattended : public BatchTest {
protected:
    // A batch file of lines (race, slot, theory code, chosen kind).
    fs::path batch(const std::string& name, const std::vector<std::tuple<std::string, int, int, int>>& lines,
                   const std::function<void(SavedLine&)>& change = {}) {
        std::vector<SavedLine> saved;
        for (const auto& [race, slot, code, kind] : lines) {
            BatchEntry e{};
            std::memcpy(e.racecode, race.data(), 12);
            e.slot = slot;
            e.theory_code = code;
            e.chosen_kind = kind;
            SavedLine l = saved_line(e);
            if (change) change(l);
            saved.push_back(l);
        }
        const fs::path file = root_ / name;
        EXPECT_TRUE(write_batch_file(win::from_fs_path(file), saved));
        return file;
    }
    // Runs as the program would: the test's own data context is closed
    // meanwhile (the run opens the query layer's, and closes it).
    int run(const std::vector<std::string>& args, std::function<void()> before_run = {}) {
        err_.str("");
        out_.str("");
        db_.term();
        ShownWindows windows;
        const int made = tfsheet::progress_dialogs_made();
        int status = exit_usage;
        std::string error;
        if (auto a = parse_unattended(args, get_year() * 10000 + get_month() * 100 + get_day(), error)) {
            a->before_run = std::move(before_run);
            status = run_unattended(*a, out_, err_);
        } else {
            status = run_unattended(args, out_, err_);
        }
        shown_ = windows.shown + (tfsheet::progress_dialogs_made() - made);
        EXPECT_TRUE(db_.init(win::from_fs_path(root_ / "data") + "/")) << db_.geterrmessage();
        return status;
    }
    std::string err() const { return err_.str(); }
    std::string said() const { return out_.str(); }
    std::ostringstream err_, out_;
    int shown_ = 0;
};

TEST(BatchUnattendedArgs, Usage) {
    std::string e;
    auto a = parse_unattended({"--run", "x.tfb", "--date", "20061223", "--out", "o", "--pdf", "p.pdf"}, 20200101, e);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->file, "x.tfb");
    EXPECT_EQ(a->date, 20061223);
    EXPECT_EQ(a->out, "o");
    EXPECT_EQ(a->pdf, "p.pdf");
    EXPECT_EQ(parse_unattended({"--run", "x", "--date", "today"}, 20200101, e)->date, 20200101);
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--run"}, {"--date", "20061223"}, {"--run", "x", "--date", "20061332"}, {"--run", "x", "--date", "2006122"},
             {"--run", "x", "--date", "20070229"}, {"--run", "x", "--what", "y"}, {"--run", "x", "--run", "y"}})
        EXPECT_FALSE(parse_unattended(bad, 20200101, e)) << bad.size() << " " << e;
    EXPECT_TRUE(wants_unattended({"--out", "x", "--run", "y"}));
    EXPECT_FALSE(wants_unattended({}));
}

TEST_F(BatchUnattended, ARunWritesTheTextAndTheBetFileOfTheDay) {
    const fs::path file = batch("day.tfb", {{race_2006_8, 1, theory_a_, umaren}, {race_2006_9, 1, theory_b_, sanrentan}});
    const fs::path out = root_ / "out";
    ASSERT_EQ(run({"--run", file.string(), "--out", out.string(), "--date", "20061223"}), exit_done) << err();
    const std::string txt = read_bytes(out / "20061223.txt");
    const std::string kmi = read_bytes(out / "20061223.kmi");
    // The text is the result dialog's: the summary without the options.
    EXPECT_NE(txt.find("06/12/23 5中7  1R"), std::string::npos) << u8(txt);
    EXPECT_NE(txt.find("買目=３連単"), std::string::npos);
    EXPECT_EQ(txt.rfind("\r\n---\r\n"), txt.size() - 7);
    // Every bet, in order, with "0000".
    ASSERT_FALSE(kmi.empty());
    EXPECT_EQ(kmi.substr(0, 13), race_2006_8 + "3");
    EXPECT_NE(kmi.find(race_2006_9 + "7"), std::string::npos);
    EXPECT_EQ(kmi.find("\r\n"), 23u);
    EXPECT_EQ(shown_, 0) << "no window";
    EXPECT_TRUE(boxes_.seen.empty()) << "no box";
    EXPECT_EQ(said(), u8("出力フォルダ: ") + out.string() + "\n");
    // Without --out: "batch" in the user's folder, said on the standard
    // output; without --date: today.
    ASSERT_EQ(run({"--run", file.string()}), exit_done) << err();
    char today[16];
    std::snprintf(today, sizeof today, "%04d%02d%02d.txt", get_year(), get_month(), get_day());
    const fs::path batch_folder = win::to_fs_path(get_user_folder() + "batch");
    EXPECT_TRUE(fs::exists(batch_folder / today)) << get_user_folder();
    EXPECT_EQ(said(), u8("出力フォルダ: ") + batch_folder.string() + "\n");
}

TEST_F(BatchUnattended, ReTargetingKeepsPlaceAndRaceAndAppliesTheKindRuleAgain) {
    // Made on the one-course 3 January 2004: ワイド on 8 runners was 枠連
    // there; on 23 December 2006 it stays ワイド. A second racecourse's
    // line has no race that day.
    const fs::path file = batch("old.tfb", {{race_2004_8, 1, theory_a_, wide},
                                            {race_2004_9, 1, theory_b_, wakuren},
                                            {"052004011001", 2, theory_a_, umaren}});
    const fs::path out = root_ / "out";
    ASSERT_EQ(run({"--run", file.string(), "--out", out.string(), "--date", "20061223"}), exit_done) << err();
    EXPECT_NE(err().find(u8("1行はレースが見つからないため実行しません。")), std::string::npos) << err();
    const std::string kmi = read_bytes(out / "20061223.kmi");
    EXPECT_EQ(kmi.substr(0, 13), race_2006_8 + "4") << "ワイド, kind digit 4";
    EXPECT_NE(kmi.find(race_2006_9 + "2"), std::string::npos) << "枠連 on 9 runners stays";
    EXPECT_EQ(kmi.find("2004"), std::string::npos);
}

TEST_F(BatchUnattended, ATheoryGoneOrRenumberedIsSkippedAndNothingLeftIsFour) {
    // The code now names another theory (another creation time).
    const fs::path renumbered =
        batch("renumbered.tfb", {{race_2006_8, 1, theory_a_, umaren}}, [](SavedLine& l) { l.cdate = "20000101000000"; });
    EXPECT_EQ(run({"--run", renumbered.string(), "--out", (root_ / "out").string()}), exit_nothing);
    EXPECT_NE(err().find(u8("1行は予想理論が見つからないため実行しません。")), std::string::npos) << err();
    EXPECT_NE(err().find(u8("実行する行がありません。")), std::string::npos) << err();
    EXPECT_FALSE(fs::exists(root_ / "out"));
    const fs::path mixed = batch("mixed.tfb", {{race_2006_8, 1, theory_a_, umaren}, {race_2006_8, 1, theory_b_, umaren}});
    KTheories store(&db_);
    store.search();
    ASSERT_EQ(store.deletetheory(theory_b_), 0);
    EXPECT_EQ(run({"--run", mixed.string(), "--out", (root_ / "out").string(), "--date", "20061223"}), exit_done) << err();
    EXPECT_NE(err().find(u8("1行は予想理論が見つからないため実行しません。")), std::string::npos);
    // A date without races.
    EXPECT_EQ(run({"--run", mixed.string(), "--out", (root_ / "out").string(), "--date", "20050101"}), exit_nothing);
}

TEST_F(BatchUnattended, UsageAndUnreadableFilesAreOne) {
    EXPECT_EQ(run({"--run"}), exit_usage);
    EXPECT_NE(err().find(u8("--run の後に値がありません。\n使い方: tfbatch --run ファイル [--date YYYYMMDD|today]")),
              std::string::npos)
        << err();
    EXPECT_EQ(run({"--run", "x.tfb", "--date", "20070229"}), exit_usage);
    EXPECT_NE(err().find(u8("20070229 は日付（YYYYMMDD または today）ではありません。")), std::string::npos) << err();
    EXPECT_EQ(run({"--run", (root_ / "none.tfb").string()}), exit_usage);
    const fs::path damaged = root_ / "damaged.tfb";
    { std::ofstream(damaged, std::ios::binary) << "TFBATCH 1\r\n052006122301 1 01 x 2006 0\r\n"; }
    EXPECT_EQ(run({"--run", damaged.string()}), exit_usage);
    EXPECT_NE(err().find(u8("一括予想ファイル[") + damaged.string() + u8("]を読み込めませんでした。")), std::string::npos)
        << err();
    EXPECT_TRUE(said().empty()) << said();
}

TEST_F(BatchUnattended, ADataFolderThatCannotBeOpenedIsThree) {
    const fs::path file = batch("day.tfb", {{race_2006_8, 1, theory_a_, umaren}});
    db_.term();
    CRegistryKey key;
    ASSERT_EQ(key.create(RegRoot::current_user, "Software\\turfora\\ZQB\\OPTION"), 0);
    key.write_string("PATH", win::from_fs_path(root_ / "nowhere" / "data") + "/");
    key.close();
    EXPECT_EQ(run({"--run", file.string()}), exit_data_folder);
    // Said on stderr: the folder without databases, and how data comes.
    EXPECT_NE(err().find(u8("データがまだ登録されていません。\nデータベースのフォルダ ") + (root_ / "nowhere" / "dbf").string() +
                         u8(" にデータベースがありません。")),
              std::string::npos)
        << err();
    EXPECT_NE(err().find(u8("ﾃﾞｰﾀ登録(tffetch)で登録してください。")), std::string::npos) << err();
    EXPECT_TRUE(boxes_.seen.empty()) << u8(boxes_.seen.empty() ? "" : boxes_.seen[0].text);
}

// The second line's race card goes (another program registers the day
// again) after the lines were found: its line fails, the run writes nothing.
TEST_F(BatchUnattended, ALineThatCannotBePredictedIsFiveAndWritesNothing) {
    const fs::path file = batch("day.tfb", {{race_2006_8, 1, theory_a_, umaren}, {race_2006_9, 1, theory_a_, umaren}});
    const fs::path out = root_ / "out";
    auto remove_card = [] {
        for (const char* table : {"ZQDEN1", "ZQ3DEN1"}) {
            SQLHSTMT st = ZQB_sqldirect_nofetch(
                (std::string("delete from ") + table + " where RACECD='" + race_2006_9 + "'").c_str());
            ASSERT_NE(st, nullptr);
            ZQB_freehstmt(st);
        }
        ASSERT_EQ(ZQB_commit(1), 0);
        void* r = get_denma2code(race_2006_9.c_str());
        EXPECT_EQ(get_rec_size(r), 0);
        release_data(r);
    };
    EXPECT_EQ(run({"--run", file.string(), "--out", out.string(), "--date", "20061223"}, remove_card), exit_line_failed);
    EXPECT_NE(err().find(u8("予想に失敗しました。")), std::string::npos) << err();
    EXPECT_FALSE(fs::exists(out / "20061223.txt"));
}

TEST_F(BatchUnattended, AFileThatCannotBeWrittenIsSevenAndNothingIsHalfWritten) {
    const fs::path file = batch("day.tfb", {{race_2006_8, 1, theory_a_, umaren}});
    // The output folder's place holds a file.
    const fs::path blocked = root_ / "blocked";
    { std::ofstream(blocked) << "x"; }
    EXPECT_EQ(run({"--run", file.string(), "--out", blocked.string(), "--date", "20061223"}), exit_file_failed);
    EXPECT_EQ(read_bytes(blocked), "x");
    // A PDF into a folder that does not exist: the text and the bet file
    // are written, the PDF is not, and no part of it is left.
    const fs::path out = root_ / "out";
    EXPECT_EQ(run({"--run", file.string(), "--out", out.string(), "--date", "20061223", "--pdf",
                   (root_ / "missing" / "sheet.pdf").string()}),
              exit_file_failed);
    EXPECT_TRUE(fs::exists(out / "20061223.txt"));
    EXPECT_FALSE(fs::exists(root_ / "missing"));
    // And one that can be written: the whole sheet, no dialog.
    const fs::path pdf = root_ / "sheet.pdf";
    EXPECT_EQ(run({"--run", file.string(), "--out", out.string(), "--date", "20061223", "--pdf", pdf.string()}),
              exit_done)
        << err();
    EXPECT_TRUE(fs::exists(pdf));
    EXPECT_NE(guitest::run("pdftotext '" + pdf.string() + "' - 2>/dev/null").find(u8("時計理論Ａ")), std::string::npos);
    EXPECT_EQ(shown_, 0);
    for (const auto& e : fs::directory_iterator(root_)) EXPECT_EQ(e.path().filename().string().find(".part."), std::string::npos);
}

class BatchUnattendedMail : public BatchUnattended {
protected:
    void SetUp() override {
        BatchUnattended::SetUp();
        mail_dir_ = testsupport::scratch_dir("batch_unattended_mail");
        smtp_ = std::make_unique<peers::Peer>("smtp_peer.py", std::vector<std::string>{mail_dir_.string()});
        net::set_service_port("smtp", "tcp", smtp_->port());
        profile("OPTION", "MAILADDRFROM", std::string("batch@example.com"));
        profile("OPTION", "MAILADDRTO", std::string("me@example.com"));
        profile("OPTION", "SMTPSERVER", std::string("127.0.0.1"));
        profile("OPTION", "ENDOFSEND", 1);
    }
    void TearDown() override {
        net::set_service_port("smtp", "tcp", -1);
        net::set_service_port("pop3", "tcp", -1);
        smtp_.reset();
        BatchUnattended::TearDown();
    }
    fs::path mail_dir_;
    std::unique_ptr<peers::Peer> smtp_;
};

TEST_F(BatchUnattendedMail, TheMailGoesWhenTheOptionsSaySo) {
    const fs::path file = batch("day.tfb", {{race_2006_8, 1, theory_a_, umaren}});
    ASSERT_EQ(run({"--run", file.string(), "--out", (root_ / "out").string(), "--date", "20061223"}), exit_done) << err();
    const std::string eml = read_bytes(mail_dir_ / "msg-1.eml");
    EXPECT_NE(eml.find("To: me@example.com"), std::string::npos) << eml;
    EXPECT_NE(eml.find("Content-Transfer-Encoding: 7bit"), std::string::npos);
}

// From cron there is no session bus: the POP3 password cannot be had, no
// one is asked, the mail is not sent and the run ends with 6, its files
// written.
TEST_F(BatchUnattendedMail, WithoutThePasswordTheMailFailsAfterTheFiles) {
    profile("OPTION", "PBSMTP", 1);
    profile("OPTION", "POP3USER", std::string("taro"));
    auto pop3 = std::make_unique<peers::Peer>("pop3_peer.py", std::vector<std::string>{"taro", "s3cret", "2"});
    net::set_service_port("pop3", "tcp", pop3->port());
    const fs::path file = batch("day.tfb", {{race_2006_8, 1, theory_a_, umaren}});
    const fs::path out = root_ / "out";
    EXPECT_EQ(run({"--run", file.string(), "--out", out.string(), "--date", "20061223"}), exit_mail_failed);
    EXPECT_NE(err().find(u8("POP3のパスワードがないため、メールを送信しませんでした。")), std::string::npos) << err();
    EXPECT_TRUE(fs::exists(out / "20061223.txt"));
    EXPECT_TRUE(fs::exists(out / "20061223.kmi"));
    EXPECT_FALSE(fs::exists(mail_dir_ / "msg-1.eml"));
    EXPECT_TRUE(boxes_.seen.empty());
}

// The program itself: the same files, and 2 while another copy runs.
TEST_F(BatchUnattended, AsAProcess) {
    const fs::path file = batch("day.tfb", {{race_2006_8, 1, theory_a_, umaren}});
    db_.term();
    const fs::path out = root_ / "out";
    const std::string cmd = std::string(TFBATCH_PROGRAM) + " --run '" + file.string() + "' --out '" + out.string() +
                            "' --date 20061223 2>'" + (root_ / "err.txt").string() + "'";
    int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), exit_done) << read_bytes(root_ / "err.txt");
    EXPECT_TRUE(fs::exists(out / "20061223.txt"));
    EXPECT_TRUE(fs::exists(out / "20061223.kmi"));
    // Another copy holds the program's place.
    testsupport::PeerProcess other({TFBATCH_PEER});
    status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), exit_another_copy) << read_bytes(root_ / "err.txt");
    EXPECT_NE(read_bytes(root_ / "err.txt").find(u8("tfbatch は既に起動されています。")), std::string::npos);
    // The program's own start while the other copy runs: it ends at once.
    status = std::system((std::string(TFBATCH_PROGRAM) + " 2>/dev/null").c_str());
    EXPECT_TRUE(WIFEXITED(status));
    status = std::system((std::string(TFBATCH_PROGRAM) + " --run 2>/dev/null").c_str());
    EXPECT_EQ(WEXITSTATUS(status), exit_usage);
    ASSERT_TRUE(db_.init(win::from_fs_path(root_ / "data") + "/"));
}

// The program installed (copied out of the build, so that it runs as an
// installed suite) by a user whose home lies under a folder whose name
// CP932 holds (テスト) or cannot hold (é, an emoji, bytes that are no UTF-8,
// a backslash): the first run names the real databases' folder on stderr,
// and once the databases are there a run predicts the day into the real
// output folder.
TEST_F(BatchUnattended, AnInstalledRunUnderAFolderCp932CannotHoldUsesTheRealFolders) {
    const fs::path file = batch("day.tfb", {{race_2006_8, 1, theory_a_, umaren}});
    db_.term();
    auto utf8 = [](const char8_t* s) { return std::string(reinterpret_cast<const char*>(s)); };
    const std::string names[] = {utf8(u8"テスト"), utf8(u8"jos\u00e9"), "\xF0\x9F\x98\x80", "bad\xFF\xFE", "back\\slash"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const fs::path odd = root_ / name;
        const fs::path home = odd / "home", bin = odd / "prefix" / "bin", out = odd / "out";
        const fs::path user = home / ".local" / "share" / "turfora";
        fs::create_directories(bin);
        fs::create_directories(home / "run");
        fs::copy_file(TFBATCH_PROGRAM, bin / "tfbatch");
        fs::copy_file(file, odd / "day.tfb");
        auto quoted = [](const std::string& s) {
            std::string q;
            for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
            return "'" + q + "'";
        };
        // The user's own settings and runtime folder: no PATH names another
        // data folder, and no other copy of the program is found.
        const std::string run = "env -u TURFORA_PROGRAM_DIR -u LD_LIBRARY_PATH -u XDG_DATA_HOME -u TURFORA_CONFIG_HOME "
                                "ASAN_OPTIONS=detect_leaks=0 HOME=" + quoted(home.string()) +
                                " XDG_CONFIG_HOME=" + quoted((home / ".config").string()) +
                                " TURFORA_RUNTIME_DIR=" + quoted((home / "run").string()) + " " +
                                quoted((bin / "tfbatch").string()) + " --run " + quoted((odd / "day.tfb").string());
        const std::string first = guitest::run(run + " 2>&1 >/dev/null; echo rc=$?");
        // The first start's text names the databases' folder by its bytes.
        EXPECT_NE(first.find(u8("データベースのフォルダ ") + (user / "dbf").string() + u8(" にデータベースがありません。")),
                  std::string::npos)
            << first;
        EXPECT_NE(first.find("rc=3\n"), std::string::npos) << first;
        EXPECT_TRUE(fs::is_directory(user));

        // The user's databases where the first run said.
        fs::create_directories(user / "data");
        fs::copy(root_ / "dbf", user / "dbf", fs::copy_options::recursive);
        const std::string second =
            guitest::run(run + " --out " + quoted(out.string()) + " --date 20061223 2>&1 >/dev/null; echo rc=$?");
        EXPECT_NE(second.find("rc=0\n"), std::string::npos) << second;
        EXPECT_TRUE(fs::exists(out / "20061223.txt"));
        EXPECT_TRUE(fs::exists(out / "20061223.kmi"));
    }
    ASSERT_TRUE(db_.init(win::from_fs_path(root_ / "data") + "/"));
}

}  // namespace
}  // namespace batchtest

namespace batchtest {
namespace {

// An installed suite whose user's data folder cannot be used (a file in its
// place): the unattended run says which folder and why on stderr and ends
// with 3, in the test's process and as the program copied out of the build
// (which then runs as installed). The dialog's start: dialog_test.cpp.
TEST(BatchDataFolder, TheUnattendedRunSaysItOnStderrAndEndsWithThree) {
    testsupport::UnusableDataFolder unusable;
    testsupport::Boxes boxes;
    std::ostringstream out, err;
    EXPECT_EQ(run_unattended(std::vector<std::string>{"--run", (unusable.tmp.path / "day.tfb").string()}, out, err),
              exit_data_folder);
    EXPECT_EQ(out.str(), "") << "no output folder is named when none can be used";
    EXPECT_EQ(err.str(), win::cp932_to_utf8(unusable.said()) + "\n");
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_FALSE(fs::exists(unusable.tmp.path / "data")) << "nothing beside the programs";
}

TEST(BatchDataFolder, TheTerminalRunOfTheInstalledProgramSaysItOnStderr) {
    testsupport::UnusableDataFolder unusable;
    const fs::path program = unusable.tmp.path / "bin" / "tfbatch";
    fs::copy_file(TFBATCH_PROGRAM, program);
    // The suite's libraries beside it, as an install puts them: the program
    // finds them through its $ORIGIN run path alone.
    for (const auto& e : fs::directory_iterator(fs::path(TFBATCH_PROGRAM).parent_path()))
        if (e.path().extension() == ".so" || e.path().filename().string().find(".so.") != std::string::npos)
            fs::create_symlink(e.path(), unusable.tmp.path / "bin" / e.path().filename());
    const std::string out = guitest::run(
        "env -u TURFORA_PROGRAM_DIR -u LD_LIBRARY_PATH ASAN_OPTIONS=detect_leaks=0 '" + program.string() + "' --run '" +
        (unusable.tmp.path / "day.tfb").string() + "' 2>&1 >/dev/null; echo rc=$?");
    EXPECT_NE(out.find(win::cp932_to_utf8(unusable.said()) + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("rc=3\n"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(unusable.tmp.path / "data")) << "nothing beside the programs";
}

// Installed as the desktop's programs are: the program in the program
// folder and its entry and icon.
TEST(BatchInstall, TheProgramItsEntryAndItsIcon) {
    const fs::path prefix = testsupport::scratch_dir("batch-install");
    std::string out = testsupport::install_build(TFBATCH_CMAKE, prefix);
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    const fs::path bin = prefix / "lib" / "turfora" / "bin";
    EXPECT_TRUE(fs::exists(bin / "tfbatch"));
    EXPECT_FALSE(fs::exists(bin / "tfbatch_tests"));
    EXPECT_FALSE(fs::exists(bin / "tfbatch_stub_editor"));
    const fs::path entry = prefix / "share" / "applications" / "turfora-tfbatch.desktop";
    const std::string text = read_bytes(entry);
    // One quoted argument, so a prefix with blanks still starts it.
    EXPECT_NE(text.find("Exec=\"" + bin.string() + "/tfbatch\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Icon=turfora-tfbatch\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(prefix / "share" / "icons" / "hicolor" / "scalable" / "apps" / "turfora-tfbatch.svg"));
    EXPECT_EQ(guitest::run("desktop-file-validate '" + entry.string() + "' 2>&1; echo rc=$?"), "rc=0\n");
}

}  // namespace
}  // namespace batchtest
