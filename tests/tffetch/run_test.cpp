// One season of the sample world, archives only, registered through the
// download program as a user does it: the archives waiting in "..\lzh\" are
// listed at start, one command makes the databases and registers them, the
// archives move to "..\lzhback\", and the database holds what the world's
// manifest says (the generator's own check), before and after a compaction
// through the real dbpack.
#include <gtest/gtest.h>

#include <QPixmap>
#include <QWidget>

#include <sys/stat.h>

#include <set>

#include "maint_fixture.h"
#include "manifest_check.h"
#include "tfcore/ZOrivuDI.h"
#include "tfworld/archives.h"
#include "tfworld/world.h"
#include "win/text.h"
#include "zq_odbc.h"

namespace {

using namespace fetchtest;

TEST(FetchRun, ASeasonOfArchivesIsListedRegisteredMovedAndCompacted) {
    FetchFolder folder("run-season");
    tfworld::Options o;
    o.seed = 11;
    o.weekends = 3;
    o.places = 2;
    tfworld::World world = tfworld::generate(o);
    tfworld::Manifest manifest = tfworld::write_archives(world, folder.root / "lzh");
    fs::remove(folder.root / "lzh" / "manifest.txt");
    ASSERT_FALSE(fs::exists(folder.root / "dbf" / "zq3db.mdb"));

    tffetch::FetchProgram program;
    ASSERT_TRUE(program.start(guitest::app()));
    tffetch::CTffetchDoc& doc = *program.doc();
    tffetch::CMainFrame& frame = *program.frame();
    const int archives = static_cast<int>(manifest.archives.size());
    ASSERT_TRUE(guitest::app().run_until([&] { return doc.m_arcCount == archives; }, 10000));
    frame.widget()->resize(900, 600);
    guitest::app().pump_waiting();
    fs::path shots = guitest::artefact_dir("fetch");
    EXPECT_TRUE(frame.widget()->grab().save(QString::fromStdString((shots / "files.png").string())));

    frame.run_command(tffetch::ID_REGISTER);
    EXPECT_EQ(doc.m_busy, 0);

    // Every archive was registered and moved: the list is empty and the
    // archives lie in the save folder beside the program folder.
    EXPECT_EQ(doc.m_arcCount, 0);
    std::set<std::string> saved, want;
    for (const auto& e : fs::directory_iterator(folder.root / "lzhback")) saved.insert(e.path().filename().string());
    for (const auto& a : manifest.archives) want.insert(a.file);
    EXPECT_EQ(saved, want);
    for (const auto& e : fs::directory_iterator(folder.root / "lzh")) ADD_FAILURE() << "left: " << e.path();
    EXPECT_TRUE(fs::exists(folder.root / "dbf" / "khsdb3.mdb"));

    ui::ListBox* lines = frame.view().m_messagePage.lines();
    ASSERT_GT(lines->count(), 0);
    std::string last = lines->text_at(lines->count() - 1);
    EXPECT_EQ(last.substr(12), "登録は終了しました。");
    for (int i = 0; i < lines->count(); ++i)
        EXPECT_EQ(lines->text_at(i).find("失敗"), std::string::npos) << win::cp932_to_utf8(lines->text_at(i));
    frame.view().select_tab(1);
    guitest::app().pump_waiting();
    EXPECT_TRUE(frame.widget()->grab().save(QString::fromStdString((shots / "messages.png").string())));

    const std::string main_db = win::from_fs_path(folder.root / "dbf" / "zq3db.mdb");
    const std::string pred_db = win::from_fs_path(folder.root / "dbf" / "khsdb3.mdb");
    // Our connection ends before the compaction: dbpack fails while any
    // other connection has the file open.
    auto expect_registered = [&] {
        ASSERT_EQ(ZQB_start(main_db.c_str()), 1);
        sampletest::expect_database_matches(manifest);
        ZQB_end();
    };
    // The code tables came with the new database, from the program folder.
    expect_registered();
    if (HasFatalFailure()) return;

    // The menu's compaction, confirmed, through the program folder's dbpack;
    // the chain ends with its completion messages.
    const ino_t main_before = inode(main_db), pred_before = inode(pred_db);
    const std::size_t boxes_before = folder.boxes.size();
    frame.run_command(tffetch::ID_COMPACT);
    ASSERT_TRUE(guitest::app().run_until([&] { return doc.m_compacting == 0; }, 300000));
    ASSERT_EQ(folder.boxes.size(), boxes_before + 1);
    EXPECT_EQ(folder.boxes.back().caption, "確認");
    EXPECT_EQ(folder.boxes.back().flags & win::mb_typemask, win::mb_yesno);
    const char* const ok_line = "最適化が終了しました。";
    const std::vector<std::string> chain = {"最適化を行います。[1]", ok_line, "最適化を行います。[2]", ok_line,
                                            "最適化を行います。[3]", ok_line};
    std::vector<std::string> s = message_steps(frame);
    ASSERT_GE(s.size(), chain.size());
    EXPECT_EQ(std::vector<std::string>(s.end() - static_cast<std::ptrdiff_t>(chain.size()), s.end()), chain);
    EXPECT_EQ(doc.m_busy, 0);
    // Both files were replaced by their compacted copies, which hold the
    // season still.
    EXPECT_NE(inode(main_db), main_before);
    EXPECT_NE(inode(pred_db), pred_before);
    program.stop();
    expect_registered();
}

}  // namespace

namespace {

// An installed suite started by a user who has nothing yet: the first start
// makes the user's folders in the user's data folder and says where; the
// archives put into its lzh/ are listed at the next start and registered
// there; the data context then opens on them. Nothing is written beside
// the program folder, which the user may not write.
TEST(FetchRun, AnInstalledSuitesFirstStartMakesTheUsersFoldersAndRegistersWhatIsPutThere) {
    FetchFolder folder("run-installed");
    for (const char* d : {"lzh", "data", "dbf"}) fs::remove_all(folder.root / d);
    const fs::path home = folder.root / "home";
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("TURFORA_PROGRAM_DIR");
    win::set_program_dir(folder.root / "bin", true);
    // The program folder and its parent belong to nobody who writes.
    fs::permissions(folder.root / "bin", fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(folder.root, fs::perms::owner_read | fs::perms::owner_exec);
    struct Writable {
        fs::path root;
        ~Writable() {
            fs::permissions(root, fs::perms::owner_all);
            fs::permissions(root / "bin", fs::perms::owner_all);
            win::set_program_dir({});
        }
    } writable{folder.root};
    auto listing = [&] {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(folder.root)) names.insert(e.path().filename().string());
        for (const auto& e : fs::directory_iterator(folder.root / "bin")) names.insert("bin/" + e.path().filename().string());
        return names;
    };
    const std::set<std::string> before = listing();
    const fs::path user = home / ".local" / "share" / "turfora";

    tffetch::FetchProgram program;
    ASSERT_TRUE(program.start(guitest::app()))
        << (folder.boxes.empty() ? "" : win::cp932_to_utf8(folder.boxes.back().text));
    ASSERT_EQ(folder.boxes.size(), 1u);
    EXPECT_EQ(folder.boxes[0].text,
              "データフォルダ " + win::from_fs_path(user / "data") + " を作成しました。\n"
              "データサービスのアーカイブ(*.lzh)をフォルダ " + win::from_fs_path(user / "lzh") +
              " に置き、ﾌｧｲﾙ メニューの「ダウンロード済みﾌｧｲﾙの取込み」で一覧に加えると登録できます。データベースはフォルダ " + win::from_fs_path(user / "dbf") +
              " に作成されます。");
    tffetch::CTffetchDoc& doc = *program.doc();
    EXPECT_EQ(doc.m_arcCount, 0);
    for (const char* d : {"data", "dbf", "lzh"}) EXPECT_TRUE(fs::is_directory(user / d)) << d;
    struct stat st{};
    ASSERT_EQ(stat(user.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The user copies a weekend's archives where the start said and takes
    // them into the list (ダウンロード済みﾌｧｲﾙの取込み).
    tfworld::Options o;
    o.seed = 5;
    o.weekends = 1;
    o.places = 1;
    tfworld::Manifest manifest = tfworld::write_archives(tfworld::generate(o), user / "lzh");
    fs::remove(user / "lzh" / "manifest.txt");
    const int archives = static_cast<int>(manifest.archives.size());
    ASSERT_GT(archives, 0);
    program.frame()->run_command(tffetch::ID_IMPORT);
    ASSERT_TRUE(guitest::app().run_until([&] { return doc.m_arcCount == archives; }, 10000));
    program.frame()->run_command(tffetch::ID_REGISTER);
    EXPECT_EQ(doc.m_arcCount, 0);
    EXPECT_EQ(folder.boxes.size(), 1u) << win::cp932_to_utf8(folder.boxes.back().text);
    program.stop();
    EXPECT_TRUE(fs::exists(user / "dbf" / "zq3db.mdb"));
    EXPECT_TRUE(fs::exists(user / "dbf" / "khsdb3.mdb"));
    for (const auto& a : manifest.archives) EXPECT_TRUE(fs::exists(user / "lzhback" / a.file)) << a.file;

    // The data context of the other programs opens on them.
    ZOrivuDI di;
    EXPECT_TRUE(di.init("..\\data\\")) << win::cp932_to_utf8(di.initerrmessage());
    di.term();
    EXPECT_EQ(listing(), before) << "nothing written beside the programs";
}

}  // namespace
