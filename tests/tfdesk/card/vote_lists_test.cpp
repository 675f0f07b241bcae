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
#include <set>
#include <tuple>

#include "tfbets/betcode.h"

extern char** environ;

namespace {

using namespace votetest;
using desktest::loop_until;

class VoteLists : public VoteWorld {
protected:
    // A copy of the built tfdesk started as the desktop starts it for a
    // list, offscreen; its message boxes are written to its trace file.
    pid_t start_copy(const fs::path& list, const fs::path& trace) {
        const std::string program = (folder->root / "bin" / "tfdesk").string();
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0 && std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0 &&
                std::strncmp(*e, "TURFORA_BOX_TRACE=", 18) != 0)
                env.emplace_back(*e);
        env.push_back("QT_QPA_PLATFORM=offscreen");
        env.push_back("ASAN_OPTIONS=detect_leaks=0");
        env.push_back("TURFORA_BOX_TRACE=" + trace.string());
        std::vector<char*> envp, argv{const_cast<char*>(program.c_str()), const_cast<char*>(list.c_str()), nullptr};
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

}  // namespace
