// Bet lists opened from the desktop while the main program runs: a hundred
// copies of the built tfdesk started at once, each with a list of its own,
// hand their lists to this running copy, which offers them one after another
// to the vote dialog (against the loopback betting service on the desk
// world's race day).
#include "vote_world.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

#include "tfbets/betcode.h"
#include "tflogic/coord.h"

extern char** environ;

namespace {

using namespace votetest;
using desktest::loop_until;

class VoteLists : public VoteWorld {
protected:
    // A copy of the built tfdesk started as the desktop starts it for a
    // list, offscreen; its message boxes are written to its trace file.
    pid_t start_copy(const fs::path& list, const fs::path& trace) {
        return start_copy(std::vector<fs::path>{list}, trace);
    }
    // One start with several lists, as the desktop's "open with" hands every
    // file chosen to one start.
    pid_t start_copy(const std::vector<fs::path>& lists, const fs::path& trace) {
        const std::string program = (folder->root / "bin" / "tfdesk").string();
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0 && std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0 &&
                std::strncmp(*e, "TURFORA_BOX_TRACE=", 18) != 0)
                env.emplace_back(*e);
        env.push_back("QT_QPA_PLATFORM=offscreen");
        env.push_back("ASAN_OPTIONS=detect_leaks=0");
        env.push_back("TURFORA_BOX_TRACE=" + trace.string());
        std::vector<char*> envp, argv{const_cast<char*>(program.c_str())};
        for (const fs::path& l : lists) argv.push_back(const_cast<char*>(l.c_str()));
        argv.push_back(nullptr);
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
        return pid;
    }
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A hundred lists opened at once: every one is taken (no copy says it could
// not open its list), the question before the first list is asked once and
// no box opens while another is open, a list that cannot be read says so and
// the lists after it still come, and the vote dialog holds every good list's
// bet.
TEST_F(VoteLists, AHundredListsOpenedAtOnceAreAllTakenAndOfferedOneAfterAnother) {
    start_vote("vote-lists");
    sell_day();
    constexpr int copies = 100;
    constexpr int bad = 37;  // a list no reader can take
    const auto codes = trifectas(11, copies - 1);
    fs::create_directories(folder->root / "lists");
    fs::create_directories(folder->root / "traces");
    std::vector<fs::path> lists, traces;
    std::set<std::tuple<int, int, int>> wanted;
    for (int i = 0, code = 0; i < copies; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "list%03d.kmi", i);
        lists.push_back(folder->root / "lists" / name);
        traces.push_back(folder->root / "traces" / (std::string(name) + ".boxes"));
        std::ofstream out(lists.back(), std::ios::binary);
        if (i == bad) {
            out << codes[0] << std::string(1, '\0') << "\r\n";
            continue;
        }
        const std::string& c = codes[static_cast<std::size_t>(code++)];
        out << c << "\r\n";
        wanted.insert({std::stoi(c.substr(13, 2)), std::stoi(c.substr(15, 2)), std::stoi(c.substr(17, 2))});
    }

    std::vector<pid_t> pids;
    for (int i = 0; i < copies; ++i) pids.push_back(start_copy(lists[static_cast<std::size_t>(i)], traces[static_cast<std::size_t>(i)]));
    ASSERT_EQ(std::count(pids.begin(), pids.end(), -1), 0);
    // A copy is done when it has ended, or when it shows a box (its list
    // refused: the box waits for a person who is not there).
    std::vector<int> status(copies, -1);
    std::vector<bool> boxed(copies, false);
    auto copies_done = [&] {
        int done = 0;
        for (int i = 0; i < copies; ++i) {
            const auto u = static_cast<std::size_t>(i);
            if (status[u] < 0) {
                int st = 0;
                if (waitpid(pids[u], &st, WNOHANG) == pids[u]) status[u] = st;
            }
            if (!boxed[u] && !slurp(traces[u]).empty()) boxed[u] = true;
            done += status[u] >= 0 || boxed[u];
        }
        return done == copies;
    };

    // Each box is read a while as a person reads it (the loop runs, lists
    // keep arriving); the question waits until every copy is done.
    int open = 0, most_open = 0;
    answer = [&](const std::string& text, unsigned) {
        most_open = std::max(most_open, ++open);
        if (text == "投票要項を取得しますか？") loop_until(copies_done, 600000);
        else for (int i = 0; i < 20; ++i) guitest::app().process_events();
        --open;
        return 0;
    };
    EXPECT_TRUE(loop_until(copies_done, 600000)) << "copies still running";
    // Every good list's bet reaches the dialog, the bad one said once.
    EXPECT_TRUE(loop_until(
        [&] {
            return dialog() && dialog()->lines().size() >= wanted.size() &&
                   !texts_with("ファイルのオープンに失敗しました。").empty();
        },
        120000));
    answer = nullptr;

    int taken = 0, refused = 0;
    for (int i = 0; i < copies; ++i) {
        const auto u = static_cast<std::size_t>(i);
        if (status[u] < 0) {
            kill(pids[u], SIGKILL);
            waitpid(pids[u], nullptr, 0);
        }
        const bool ok = status[u] >= 0 && WIFEXITED(status[u]) && WEXITSTATUS(status[u]) == 0 && !boxed[u];
        taken += ok;
        refused += !ok;
        if (!ok) ADD_FAILURE() << lists[u].filename() << ": status " << status[u] << ", boxes: " << slurp(traces[u]);
    }
    RecordProperty("taken", taken);
    RecordProperty("refused", refused);
    RecordProperty("most_boxes_open", most_open);
    std::printf("bet lists opened at once: %d, taken %d, refused %d; boxes shown %zu, at most %d open at once\n",
                copies, taken, refused, folder->boxes.size(), most_open);
    EXPECT_EQ(taken, copies);
    EXPECT_EQ(refused, 0);

    EXPECT_EQ(most_open, 1) << "a box opened while another was open";
    EXPECT_EQ(texts_with("投票要項を取得しますか？").size(), 1u);
    const auto unreadable = texts_with("ファイルのオープンに失敗しました。");
    EXPECT_EQ(unreadable.size(), 1u);
    for (const auto& b : folder->boxes) {
        if (b.text == "ファイルのオープンに失敗しました。") {
            EXPECT_EQ(b.caption, win::from_fs_path(lists[bad].filename()));
        }
    }
    CTfwagerVoteDlg* d = dialog();
    ASSERT_TRUE(d);
    std::set<std::tuple<int, int, int>> seen;
    for (const std::string& s : column(*d, 3)) {
        int a = 0, b = 0, c = 0;
        if (std::sscanf(s.c_str(), "%d>%d>%d", &a, &b, &c) == 3) seen.insert({a, b, c});
    }
    EXPECT_EQ(d->lines().size(), wanted.size());
    EXPECT_EQ(seen, wanted);
}

// ---- lists opened together -------------------------------------------------------------

// How the lists reach the running program: named on its own command line,
// handed by one later start with them all, by a later start per list (the
// desktop starting tfdesk per file, all at once), or by the menu's 33074,
// one file.
enum class Road { command_line, one_start, start_per_list, menu };

struct ListCase {
    const char* name;
    Road road;
    bool account;
    bool fetch;   // the answer to 投票要項を取得しますか？
    bool cached;  // the service's menu was fetched once before
    std::vector<std::string> lists;  // "bad*" cannot be read
    // The boxes in their order: caption ("" the program's name), text.
    std::vector<std::pair<std::string, std::string>> boxes;
    std::vector<std::string> taken;  // the lists whose bet reaches the dialog
};

// A case prints as its name (in the test's name too).
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

constexpr const char* kQuestion = "投票要項を取得しますか？";
constexpr const char* kNoAccount = "加入者情報が設定されていません。\nオプション設定の「TFWAGER」ページで設定してください。";

class VoteListsTogether : public VoteLists, public ::testing::WithParamInterface<ListCase> {};

// One question, or one missing account, for every list waiting; each box
// that stands for lists names them.
TEST_P(VoteListsTogether, OneQuestionOrOneRefusalStandsForTheListsWaiting) {
    const ListCase& c = GetParam();
    start_vote(std::string("vote-together-") + c.name, c.account);
    sell_day();
    if (c.cached) {
        // Fetched once and closed: No reads that menu again.
        ASSERT_TRUE(open_dialog(true));
        dialog()->button(CTfwagerVoteDlg::IDC_CLOSE)->click();
        guitest::app().process_events();
        ASSERT_EQ(dialog(), nullptr);
    }
    service->cmd("CLEAR");
    folder->boxes.clear();
    fetch = c.fetch;

    // Each good list holds a trifecta of race 11 of its own.
    fs::create_directories(folder->root / "lists");
    fs::create_directories(folder->root / "traces");
    const auto codes = trifectas(11, static_cast<int>(c.lists.size()));
    std::vector<fs::path> paths;
    std::map<std::string, std::string> code_of;
    for (std::size_t i = 0; i < c.lists.size(); ++i) {
        paths.push_back(folder->root / "lists" / c.lists[i]);
        std::ofstream out(paths.back(), std::ios::binary);
        if (c.lists[i].rfind("bad", 0) == 0) out << codes[i] << std::string(1, '\0') << "\r\n";
        else out << codes[i] << "\r\n";
        code_of[c.lists[i]] = codes[i];
    }

    std::vector<pid_t> pids;
    std::vector<fs::path> traces;
    switch (c.road) {
        case Road::command_line: {
            std::vector<std::string> args;
            for (const fs::path& p : paths) args.push_back(win::from_fs_path(p));
            program->open_files(args);
            break;
        }
        case Road::one_start:
            traces.push_back(folder->root / "traces" / "one.boxes");
            pids.push_back(start_copy(paths, traces.back()));
            break;
        case Road::start_per_list:
            for (std::size_t i = 0; i < paths.size(); ++i) {
                traces.push_back(folder->root / "traces" / (c.lists[i] + ".boxes"));
                pids.push_back(start_copy(paths[i], traces.back()));
            }
            break;
        case Road::menu:
            for (const fs::path& p : paths) frame().import_bet_list(win::from_fs_path(p));
            break;
    }
    ASSERT_EQ(std::count(pids.begin(), pids.end(), -1), 0);
    // Every later start has handed its lists on and ended.
    std::vector<int> status(pids.size(), -1);
    auto starts_done = [&] {
        bool all = true;
        for (std::size_t i = 0; i < pids.size(); ++i) {
            if (status[i] < 0) {
                int st = 0;
                if (waitpid(pids[i], &st, WNOHANG) == pids[i]) status[i] = st;
            }
            all = all && status[i] >= 0;
        }
        return all;
    };
    // The question waits until every start has handed its list: all of them
    // wait in the queue when it is answered.
    answer = [&](const std::string& text, unsigned) {
        if (text == kQuestion) loop_until(starts_done, 120000);
        return 0;
    };
    ASSERT_TRUE(loop_until(starts_done, 120000)) << "a later start did not end";
    for (std::size_t i = 0; i < pids.size(); ++i) {
        EXPECT_TRUE(WIFEXITED(status[i]) && WEXITSTATUS(status[i]) == 0) << status[i];
        EXPECT_EQ(slurp(traces[i]), "") << "a later start said it could not hand its list on";
    }
    // Every list taken has been opened once the queue is empty (each is
    // opened whole, boxes answered, before the loop goes on).
    EXPECT_TRUE(loop_until([] { return files_waiting(0).empty(); }, 120000));
    guitest::app().process_events();
    answer = nullptr;

    const std::string program_name = guitest::app().name();
    std::vector<std::pair<std::string, std::string>> seen;
    for (const auto& b : folder->boxes) seen.emplace_back(b.caption, b.text);
    std::vector<std::pair<std::string, std::string>> want;
    for (const auto& [caption, text] : c.boxes) want.emplace_back(caption.empty() ? program_name : caption, text);
    EXPECT_EQ(seen, want);
    for (const auto& b : folder->boxes) {
        if (b.text == kQuestion) {
            EXPECT_EQ(b.flags & win::mb_typemask, win::mb_yesno);
            EXPECT_EQ(b.flags & win::mb_iconmask, win::mb_iconquestion);
        } else if (b.text.rfind(kNoAccount, 0) == 0) {
            EXPECT_EQ(b.flags & win::mb_iconmask, win::mb_iconerror);
        }
    }

    std::set<std::string> want_lines, lines;
    for (const std::string& l : c.taken) want_lines.insert(code_of[l]);
    if (CTfwagerVoteDlg* d = dialog())
        for (const auto& l : d->lines()) {
            char b[16];
            std::snprintf(b, sizeof b, "%02d%02d%02d", l.entry.first, l.entry.second, l.entry.third);
            lines.insert(racecode(l.entry.race) + "7" + b);
        }
    EXPECT_EQ(lines, want_lines);
    EXPECT_EQ(dialog() != nullptr, !c.taken.empty());
    // The service is asked for its menu once at most: after Yes.
    const std::size_t menus = service->requests_to("/pw_020_i.cgi").size();
    EXPECT_EQ(menus, c.account && c.fetch && !c.taken.empty() ? 1u : 0u);
}

std::string not_handed(const std::string& names) {
    return std::string(kNoAccount) + "\n買い目ファイル " + names + "の買い目は投票ダイアログに渡していません。";
}

const ListCase together_cases[] = {
    {"no_account_one_start", Road::one_start, false, true, false, {"a.kmi", "b.kmi", "c.kmi"},
     {{"エラー", not_handed("a.kmi、b.kmi、c.kmi ")}}, {}},
    {"no_account_command_line_five", Road::command_line, false, true, false,
     {"a.kmi", "b.kmi", "c.kmi", "d.kmi", "e.kmi"}, {{"エラー", not_handed("a.kmi ほか4件")}}, {}},
    {"yes_one_start", Road::one_start, true, true, false, {"a.kmi", "b.kmi", "c.kmi"}, {{"確認", kQuestion}},
     {"a.kmi", "b.kmi", "c.kmi"}},
    {"yes_command_line", Road::command_line, true, true, false, {"a.kmi", "b.kmi", "c.kmi"}, {{"確認", kQuestion}},
     {"a.kmi", "b.kmi", "c.kmi"}},
    {"no_cached_one_start", Road::one_start, true, false, true, {"a.kmi", "b.kmi", "c.kmi"}, {{"確認", kQuestion}},
     {"a.kmi", "b.kmi", "c.kmi"}},
    {"no_nothing_cached_command_line", Road::command_line, true, false, false, {"a.kmi", "b.kmi", "c.kmi"},
     {{"確認", kQuestion},
      {"", "投票可能なレースはありません。\n買い目ファイル a.kmi、b.kmi、c.kmi の買い目は投票ダイアログに渡していません。"}},
     {}},
    {"yes_start_per_list", Road::start_per_list, true, true, false, {"a.kmi", "b.kmi", "c.kmi"},
     {{"確認", kQuestion}}, {"a.kmi", "b.kmi", "c.kmi"}},
    {"no_cached_start_per_list", Road::start_per_list, true, false, true, {"a.kmi", "b.kmi", "c.kmi"},
     {{"確認", kQuestion}}, {"a.kmi", "b.kmi", "c.kmi"}},
    {"yes_bad_among_good", Road::one_start, true, true, false, {"a.kmi", "bad.kmi", "c.kmi"},
     {{"確認", kQuestion}, {"bad.kmi", "ファイルのオープンに失敗しました。"}}, {"a.kmi", "c.kmi"}},
    {"no_account_bad_first", Road::one_start, false, true, false, {"bad.kmi", "a.kmi", "c.kmi"},
     {{"bad.kmi", "ファイルのオープンに失敗しました。"}, {"エラー", not_handed("a.kmi、c.kmi ")}}, {}},
    {"no_account_bad_among_good", Road::one_start, false, true, false, {"a.kmi", "bad.kmi", "c.kmi"},
     {{"エラー", not_handed("a.kmi、bad.kmi、c.kmi ")}}, {}},
    {"menu_yes", Road::menu, true, true, false, {"a.kmi"}, {{"確認", kQuestion}}, {"a.kmi"}},
    {"menu_no_account", Road::menu, false, true, false, {"a.kmi"}, {{"エラー", not_handed("a.kmi ")}}, {}},
    // The menu opens one file at a time: each asks for itself.
    {"menu_two_files_no_account", Road::menu, false, true, false, {"a.kmi", "b.kmi"},
     {{"エラー", not_handed("a.kmi ")}, {"エラー", not_handed("b.kmi ")}}, {}},
};

// Lists of a trifecta of race 11 named on the program's own command line,
// once all are opened.
void open_lists(tfdesk::DeskProgram& program, const std::vector<fs::path>& lists) {
    std::vector<std::string> args;
    for (const fs::path& p : lists) {
        std::ofstream(p, std::ios::binary) << "0020080106117010203\r\n";
        args.push_back(win::from_fs_path(p));
    }
    program.open_files(args);
    loop_until([] { return files_waiting(0).empty(); }, 60000);
    guitest::app().process_events();
}

std::string no_races(const std::string& names) {
    return "投票可能なレースはありません。\n買い目ファイル " + names + "の買い目は投票ダイアログに渡していません。";
}

// The queue drained, the next list decides anew: it asks again.
TEST_F(VoteLists, AListHandedOverAfterTheQueueDrainedAsksAgain) {
    start_vote("vote-lists-drained");
    sell_day();
    fetch = false;  // No, and no menu cached: no race
    fs::create_directories(folder->root / "lists");
    const fs::path a = folder->root / "lists" / "a.kmi", b = folder->root / "lists" / "b.kmi",
                   c = folder->root / "lists" / "c.kmi";
    open_lists(*program, {a, b});
    EXPECT_EQ(folder->texts(), (std::vector<std::string>{kQuestion, no_races("a.kmi、b.kmi ")}));
    folder->boxes.clear();
    open_lists(*program, {c});
    EXPECT_EQ(folder->texts(), (std::vector<std::string>{kQuestion, no_races("c.kmi ")}));
    EXPECT_EQ(dialog(), nullptr);
}

// A list handed over while a refusal is shown was not named by it: it is
// told in a box of its own. One handed over while the question is shown
// waits for its answer, and the refusal after the answer names it.
TEST_F(VoteLists, ListsHandedOverWhileABoxIsShown) {
    start_vote("vote-lists-during", false);
    sell_day();
    fs::create_directories(folder->root / "lists");
    auto list = [&](const char* n) { return folder->root / "lists" / n; };
    bool handed = false;
    auto hand_during = [&](const std::string& text_start, const fs::path& late) {
        handed = false;
        answer = [&, text_start, late](const std::string& text, unsigned) {
            if (!handed && text.rfind(text_start, 0) == 0) {
                handed = true;
                std::ofstream(late, std::ios::binary) << "0020080106117010203\r\n";
                program->open_files({win::from_fs_path(late)});
            }
            return 0;
        };
    };
    hand_during(kNoAccount, list("b.kmi"));
    open_lists(*program, {list("a.kmi")});
    EXPECT_TRUE(handed);
    EXPECT_EQ(folder->texts(), (std::vector<std::string>{not_handed("a.kmi "), not_handed("b.kmi ")}));

    set_account(inet_id, subscriber, pin, pars);
    fetch = false;  // No, and no menu cached: no race
    folder->boxes.clear();
    hand_during(kQuestion, list("d.kmi"));
    open_lists(*program, {list("c.kmi")});
    EXPECT_TRUE(handed);
    EXPECT_EQ(folder->texts(), (std::vector<std::string>{kQuestion, no_races("c.kmi、d.kmi ")}));
    answer = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Cases, VoteListsTogether, ::testing::ValuesIn(together_cases),
                         [](const ::testing::TestParamInfo<ListCase>& i) { return std::string(i.param.name); });

}  // namespace
