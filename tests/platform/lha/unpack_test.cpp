// Unpacking: flat into the given folder, all or nothing, refusing members
// that could write outside it, and clear errors for damaged archives.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <future>

#include "helpers.h"
#include "lha/archive.h"
#include "win/text.h"

namespace {

using namespace lha_test;

// Each test gets two sibling folders: dest, where archives are unpacked, and outside, which holds
// one file that no archive may change. Since they are siblings, "..\\outside" from dest reaches
// the victim, so a member that climbs has a real target.
class Unpacking : public Scratch {
protected:
    void SetUp() override {
        // Must come first: root is empty until the base has made the scratch folder, and the paths
        // below are built from it.
        Scratch::SetUp();
        dest = root / "dest";
        outside = root / "outside";
        fs::create_directories(dest);
        fs::create_directories(outside);
        write_file(outside / "victim.txt", "keep me");
    }
    // Nothing in the folder but what was there before, nothing new outside.
    void expect_untouched(const std::vector<std::string>& dest_before) {
        // tree() returns sorted names and includes folders, so dest_before must be sorted too, and
        // even a new empty folder counts as a change.
        EXPECT_EQ(tree(dest), dest_before);
        EXPECT_EQ(tree(outside), std::vector<std::string>{"victim.txt"});
        EXPECT_EQ(read_file(outside / "victim.txt"), "keep me");
        // Searches the whole scratch folder, not just dest, so staging entries placed beside the
        // target are found as well.
        auto all = tree(root);
        EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const std::string& p) { return p.find(".lha-") != std::string::npos; }), 0)
            << "staging files left behind";
    }

    fs::path dest, outside;
};

// A link member as a Unix archiver writes it: a folder entry whose mode is a
// link and whose name carries the target after '|'.
std::string link_member(const std::string& name, const std::string& target) {
    // With no file name, forged_member writes only the folder part, here "victim.txt|" and the
    // target. Mode 0120777 is the Unix link type with all permissions, and the member carries no
    // data.
    return forged_member("-lhd-", "", name + "|" + target, 'U', "", 0120777);
}

TEST_F(Unpacking, RefusesMembersThatCouldLeaveTheFolder) {
    std::string victim = sys(outside / "victim.txt");
    struct Case {
        const char* what;
        std::string name;  // stored by our writer, or
        std::string raw;   // a member written by hand
    };
    // An empty raw selects our own writer, otherwise the handmade member is used. In the second
    // case the path goes from dest into sub, up to dest, up to root and then into outside, so
    // counting only a leading ".." would miss it.
    const Case cases[] = {
        {"climbs", "..\\outside\\victim.txt", ""},
        {"climbs from a subfolder", "sub\\..\\..\\outside\\victim.txt", ""},
        {"absolute", victim, ""},
        {"absolute, Windows style", "\\" + victim.substr(1), ""},
        {"drive", "C:\\victim.txt", ""},
        {"link", "", link_member("victim.txt", victim)},
        {"link in a subfolder", "", link_member("sub/victim.txt", victim)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path archive = root / "a.lzh";
        if (c.raw.empty()) {
            // A harmless member comes first, so a check made only when the bad one is reached
            // would already have written ok.txt.
            std::vector<lha::Entry> e = {{"ok.txt", "fine", 0}, {c.name, "evil", 0}};
            ASSERT_TRUE(lha::pack_entries(sys(archive), e));
        } else {
            std::string ok = forged_member("-lh0-", "", "ok.txt", 'M', "fine");
            // The single zero byte is the archive's end mark, in the place where the next header
            // would start.
            write_file(archive, ok + c.raw + std::string(1, '\0'));
        }
        // Listing shows such members as they are.
        auto listed = lha::list(sys(archive));
        ASSERT_TRUE(listed) << listed.message;
        ASSERT_EQ(listed.members.size(), 2u);
        EXPECT_EQ(listed.members[1].is_link, !c.raw.empty());
        if (c.raw.empty()) {
            std::string shown = c.name;
            // The archive holds names with backslashes as separators, so the slashes of the
            // victim's path are listed as backslashes.
            std::replace(shown.begin(), shown.end(), '/', '\\');
            EXPECT_EQ(listed.members[1].name, shown);
        }

        auto r = lha::unpack(sys(archive), sys(dest));
        // The same archive that could be listed is refused here as a whole; the empty list below
        // says that not even ok.txt was written.
        EXPECT_EQ(r.status, lha::Status::unsafe_member) << r.message;
        EXPECT_NE(r.message.find("nothing unpacked"), std::string::npos) << r.message;
        expect_untouched({});
    }
}

TEST_F(Unpacking, NeverReplacesALinkAFolderOrTheArchive) {
    // Three obstacles under names the members will use. Writing through either link would change
    // the folder outside.
    fs::create_symlink(outside / "victim.txt", dest / "victim.txt");
    fs::create_directory(dest / "folder.txt");
    fs::create_directory_symlink(outside, dest / "linkdir");
    struct Case {
        const char* what;
        const char* member;
        lha::Status expected;
    };
    // The archive lies in dest as self.lzh, so a member of that name would replace the file it is
    // being read from.
    const Case cases[] = {
        {"a link to a file outside", "victim.txt", lha::Status::unsafe_member},
        {"a folder", "folder.txt", lha::Status::unsafe_member},
        {"the archive being read", "self.lzh", lha::Status::unsafe_member},
        // Unpacking is flat: the folder part, a link here, is not followed.
        {"a name through a linked folder", "linkdir\\new.txt", lha::Status::ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path archive = dest / "self.lzh";
        std::vector<lha::Entry> e = {{"first.txt", "first", 0}, {c.member, "evil", 0}};
        ASSERT_TRUE(lha::pack_entries(sys(archive), e));
        // Kept to compare after the call, since the archive sits in the very folder being written
        // to.
        std::string archive_bytes = read_file(archive);

        auto r = lha::unpack(sys(archive), sys(dest));
        EXPECT_EQ(r.status, c.expected) << r.message;
        EXPECT_EQ(read_file(archive), archive_bytes);
        EXPECT_TRUE(fs::is_symlink(dest / "victim.txt"));
        EXPECT_TRUE(fs::is_directory(dest / "folder.txt"));
        // For the linkdir case this shows that new.txt did not land in the folder the link points
        // to.
        EXPECT_EQ(tree(outside), std::vector<std::string>{"victim.txt"});
        EXPECT_EQ(read_file(outside / "victim.txt"), "keep me");
        if (c.expected == lha::Status::ok) {
            EXPECT_EQ(read_file(dest / "new.txt"), "evil");
            EXPECT_EQ(read_file(dest / "first.txt"), "first");
        } else {
            // first.txt comes before the refused member, so its absence shows that nothing is put
            // in place until all members are accepted.
            EXPECT_FALSE(fs::exists(dest / "first.txt"));
        }
        // Clears the folder for the next case. After a refusal the files do not exist, and
        // fs::remove then just returns false.
        fs::remove(dest / "first.txt");
        fs::remove(dest / "new.txt");
    }
}

TEST_F(Unpacking, PutsAllOrNamedMembersFlatInTheFolder) {
    // "表示" is 95 5C 8E A6: its trail byte 0x5C must not split the name.
    const std::string japanese = "表示.zq3";
    // Makes sure plain literals in this file are compiled as CP932. In another encoding the name
    // would have no 0x5C byte here and the test would miss its point.
    ASSERT_EQ(japanese.substr(0, 2), "\x95\x5C");
    std::vector<lha::Entry> e = {{"a.zq3", "new a", 1100000000},
                                 {"sub\\b.zq3", "b", 1100000001},
                                 {"C.MDB", "database", 1100000002},
                                 {japanese, "japanese", 1100000003}};
    ASSERT_TRUE(lha::pack_entries(sys(root / "a.lzh"), e));

    // The pattern ignores case and also finds b.zq3 in its subfolder. The listing keeps the folder
    // part, which unpacking drops.
    auto zq3 = lha::list(sys(root / "a.lzh"), "*.ZQ3");
    ASSERT_TRUE(zq3);
    std::vector<std::string> names;
    for (const auto& m : zq3.members) names.push_back(m.name);
    EXPECT_EQ(names, (std::vector<std::string>{"a.zq3", "sub\\b.zq3", japanese}));

    // The system's Windows-style paths, relative to the program folder.
    win::set_program_dir(root);
    // An ordinary file of the same name is replaced, unlike the links and folders of the test
    // above.
    write_file(dest / "a.zq3", "old a");
    auto all = lha::unpack("a.lzh", "dest\\");
    ASSERT_TRUE(all) << all.message;
    EXPECT_EQ(all.members.size(), 4u);
    // Byte order puts 'C' before 'a', and the Japanese name, UTF-8 on disk, last. b.zq3 has lost
    // its "sub" folder.
    EXPECT_EQ(tree(dest), (std::vector<std::string>{"C.MDB", "a.zq3", "b.zq3", reinterpret_cast<const char*>(u8"表示.zq3")}));
    EXPECT_EQ(read_file(dest / "a.zq3"), "new a");
    EXPECT_EQ(read_file(dest / "b.zq3"), "b");
    EXPECT_EQ(read_file(dest / reinterpret_cast<const char*>(u8"表示.zq3")), "japanese");
    struct stat st {};
    ASSERT_EQ(::stat((dest / "C.MDB").c_str(), &st), 0);
    // The unpacked file takes the time stored with its member, not the time of unpacking.
    EXPECT_EQ(st.st_mtime, 1100000002);

    // Named members, letters in any case; a new folder is made.
    std::vector<std::string> wanted = {"c.mdb", "B.ZQ3"};
    auto named = lha::unpack("a.lzh", "named", wanted);
    ASSERT_TRUE(named) << named.message;
    // "B.ZQ3" finds "sub\\b.zq3" by its file name alone, and the files get the archive's spelling,
    // not the caller's.
    EXPECT_EQ(tree(root / "named"), (std::vector<std::string>{"C.MDB", "b.zq3"}));

    // What selects nothing is an error and writes nothing.
    std::vector<std::string> some_missing = {"a.zq3", "zol_kyu.zq3"};
    // One of the two names does exist, but a single missing one fails the call, and a.zq3 is not
    // written either.
    auto missing = lha::unpack("a.lzh", "none", some_missing);
    EXPECT_EQ(missing.status, lha::Status::no_match);
    EXPECT_EQ(lha::unpack("a.lzh", "none", "*.zq2").status, lha::Status::no_match);
    // Whether the folder itself gets made is left open. The exists() test must come first, because
    // is_empty throws for a missing path.
    EXPECT_TRUE(!fs::exists(root / "none") || fs::is_empty(root / "none"));
}

TEST_F(Unpacking, DamagedArchivesFailWithoutWritingAnything) {
    std::string big;
    // The numbers run 0, 7919, 5831 and so on without repeating over these records, so the packed
    // data stays long enough for the offsets of 200 and 300 used below.
    for (int i = 0; big.size() < 60000; ++i) big += "record " + std::to_string(i * 7919 % 10007) + "\n";
    std::vector<lha::Entry> e = {{"one.zq3", big, 0}, {"two.zq3", big.substr(100), 0}, {"three.zq3", "3", 0}};
    fs::path good = root / "good.lzh";
    ASSERT_TRUE(lha::pack_entries(sys(good), e));
    const std::string bytes = read_file(good);
    auto members = lha::list(sys(good)).members;
    ASSERT_EQ(members.size(), 3u);
    auto header_size = [&](size_t at) {
        // A member starts with its header's total size, low byte first: 0x2E 0x00 means 46. The
        // casts keep bytes above 0x7F from turning negative.
        return size_t{static_cast<unsigned char>(bytes[at])} | size_t{static_cast<unsigned char>(bytes[at + 1])} << 8;
    };
    // The second member starts after the first one's header and packed data, and its own data
    // follows its header. The check below makes sure the name was found in that header.
    const size_t second = header_size(0) + members[0].packed_size;
    const size_t second_data = second + header_size(second);
    const size_t name_in_second = bytes.find("two.zq3", second);
    ASSERT_LT(name_in_second, second_data);

    auto flipped = [&](size_t at) {
        std::string b = bytes;
        // XOR with a nonzero value changes the byte whatever it was, and working on a copy leaves
        // the good archive for the next case.
        b[at] = static_cast<char>(b[at] ^ 0x55);
        return b;
    };
    struct Case {
        const char* what;
        std::string archive;
        lha::Status expected;
    };
    // Several cases damage the second member or the last, so the first one is intact and could
    // already have been written when the error shows. Cutting two bytes at the end removes the end
    // mark and the last byte of data.
    const Case cases[] = {
        {"cut inside the first header", bytes.substr(0, 12), lha::Status::bad_archive},
        {"cut inside the first member's data", bytes.substr(0, header_size(0) + 200), lha::Status::bad_archive},
        {"cut inside the second header", bytes.substr(0, second + 10), lha::Status::bad_archive},
        {"cut inside the last member", bytes.substr(0, bytes.size() - 2), lha::Status::bad_archive},
        {"data changed", flipped(second_data + 300), lha::Status::bad_archive},
        {"name changed", flipped(name_in_second), lha::Status::bad_archive},
        {"header size changed", flipped(second), lha::Status::bad_archive},
        {"not an archive", "this is a text file\r\n", lha::Status::bad_archive},
    };
    // Shares its name with a member, so a replacement begun before the damage was noticed would
    // show in its content.
    write_file(dest / "two.zq3", "old two");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path archive = root / "a.lzh";
        write_file(archive, c.archive);
        auto r = lha::unpack(sys(archive), sys(dest));
        EXPECT_EQ(r.status, c.expected) << r.message;
        EXPECT_FALSE(r.message.empty());
        expect_untouched({"two.zq3"});
        EXPECT_EQ(read_file(dest / "two.zq3"), "old two");
    }
    EXPECT_EQ(lha::unpack(sys(root / "missing.lzh"), sys(dest)).status, lha::Status::cannot_open);
    // Without its end mark an archive is still whole.
    write_file(root / "a.lzh", bytes.substr(0, bytes.size() - 1));
    // Dropping just the last byte, the end mark, is accepted. It also shows that the folder could
    // be written all along, as "old two" is now replaced.
    EXPECT_TRUE(lha::unpack(sys(root / "a.lzh"), sys(dest)));
    EXPECT_EQ(read_file(dest / "two.zq3"), e[1].data);
}

TEST_F(Unpacking, ListingADamagedArchiveIsAnError) {
    std::vector<lha::Entry> e = {{"one.zq3", std::string(5000, 'x'), 0}, {"two.zq3", "2", 0}};
    ASSERT_TRUE(lha::pack_entries(sys(root / "good.lzh"), e));
    const std::string bytes = read_file(root / "good.lzh");
    const size_t second = bytes.find("two.zq3") - 30;
    // The last cut, second + 30, is exactly where the second name was found, so it falls inside
    // that header, with the first member complete.
    for (size_t cut : {size_t{5}, size_t{40}, second + 30}) {
        write_file(root / "a.lzh", bytes.substr(0, cut));
        auto r = lha::list(sys(root / "a.lzh"));
        EXPECT_EQ(r.status, lha::Status::bad_archive) << cut;
        // The first member may be readable, but no partial list is returned with the error.
        EXPECT_TRUE(r.members.empty());
    }
    write_file(root / "empty.lzh", "");
    auto empty = lha::list(sys(root / "empty.lzh"));
    // A file of no bytes counts as an archive without members, not as a damaged one.
    EXPECT_TRUE(empty);
    EXPECT_TRUE(empty.members.empty());
}

TEST_F(Unpacking, AFifoNamedLikeAnArchiveIsRefusedAtOnce) {
    fs::path fifo = root / "waiting.lzh";
    // Opening a FIFO for reading normally blocks until a writer appears, and here none does.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::function<lha::Status()> call;
    };
    const Case cases[] = {
        {"list", [&] { return lha::list(sys(fifo)).status; }},
        {"unpack", [&] { return lha::unpack(sys(fifo), sys(dest)).status; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Runs on its own thread so the wait can time out. The async policy matters: a deferred
        // call would not start before get() and would never become ready.
        auto done = std::async(std::launch::async, c.call);
        if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // Let the blocked open go (a writer appears and leaves) so the
            // test can end, then fail.
            int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (w >= 0) ::close(w);
            ADD_FAILURE() << "blocked opening a FIFO";
        }
        // Reached after a timeout too: get() waits for the released thread, so no call is still
        // using the FIFO when the next case starts.
        EXPECT_EQ(done.get(), lha::Status::cannot_open);
        expect_untouched({});
    }
}

}  // namespace
