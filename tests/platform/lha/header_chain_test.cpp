// A damaged header, the first one included, makes the archive bad: a week's
// archive with one byte of a header changed is read whole or refused, never
// read as whole with a member fewer. liblhasa looks past a first header it
// cannot read for the next one it knows, so without the chain check the
// first member went missing without a word.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "helpers.h"
#include "lha/archive.h"

namespace {

using namespace lha_test;

// The members of a week's archive of the data service, in its order.
const char* const kWeek[] = {"zol_kis.zq3",  "zol_kyu.zq3",  "zol_syu.zq3",  "zol_uma.zq3",  "zol_den1.zq3",
                             "zol_den2.zq3", "zol_sei1.zq3", "zol_sei2.zq3", "zol_ods.zq3",  "zol_kod.zq3",
                             "zol_com1.zq3", "zol_sei3.zq3", "zol_ods2.zq3", "zol_kod2.zq3", "zol_kod3.zq3",
                             "zol_tok1.zq3", "zol_tok2.zq3"};
constexpr size_t kMembers = std::size(kWeek);

// An archive's bytes and where its headers stand, found from the header
// fields by hand: a level-2 header's size at 0 (two bytes); a level-0/1
// one's at 0 (one byte, plus the two before it), a level-1 one followed by
// extended headers whose sizes chain from its last two bytes; the packed
// size at 7 (four bytes, a level-1 one's extended headers included).
struct Archive {
    std::string bytes;
    std::vector<size_t> starts, sizes;
};

Archive walk(std::string bytes) {
    Archive a;
    a.bytes = std::move(bytes);
    auto get = [&](size_t at, int width) {
        size_t v = 0;
        for (int i = 0; i < width; ++i) v |= size_t{static_cast<unsigned char>(a.bytes.at(at + i))} << (8 * i);
        return v;
    };
    size_t at = 0;
    while (at < a.bytes.size() && a.bytes[at] != 0) {
        const int level = a.bytes.at(at + 20);
        size_t size = level == 2 ? get(at, 2) : get(at, 1) + 2, skip = size + get(at + 7, 4);
        if (level == 1)
            for (size_t next = get(at + size - 2, 2); next; next = get(at + size - 2, 2)) size += next;
        a.starts.push_back(at);
        a.sizes.push_back(size);
        at += skip;
    }
    EXPECT_EQ(at + 1, a.bytes.size()) << "the end mark is the last byte";
    return a;
}

class HeaderChain : public Scratch {
protected:
    void SetUp() override {
        Scratch::SetUp();
        for (size_t i = 0; i < kMembers; ++i)
            entries.push_back({kWeek[i], text_like(500 + 173 * i, static_cast<unsigned>(40 + i)),
                               static_cast<std::time_t>(1700000000 + 86400 * i)});
        ASSERT_TRUE(lha::pack_entries(sys(root / "week.lzh"), entries));
        week = walk(read_file(root / "week.lzh"));
        ASSERT_EQ(week.starts.size(), kMembers);
    }

    // "whole" when listing (and unpacking, when asked) give every member
    // with its name and bytes; "refused: <message>" when both refuse the
    // archive as bad and unpack nothing; "whole, renamed" and "listed,
    // unpacking refused" for what only older headers let through; anything
    // else says what went wrong.
    std::string outcome(const std::string& archive, bool unpack = true) {
        write_file(root / "a.lzh", archive);
        return outcome_of_file(unpack);
    }

    // The outcome of a.lzh with one byte changed in place and put back
    // (rewriting the file whole each time took most of the test's time).
    std::string outcome_of_change(size_t at, unsigned value, bool unpack) {
        const fs::path a = root / "a.lzh";
        char was = 0;
        {
            std::fstream f(a, std::ios::in | std::ios::out | std::ios::binary);
            f.seekg(static_cast<std::streamoff>(at));
            f.get(was);
            f.seekp(static_cast<std::streamoff>(at));
            f.put(static_cast<char>(value));
        }
        std::string o = outcome_of_file(unpack);
        std::fstream f(a, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(at));
        f.put(was);
        return o;
    }

    std::string outcome_of_file(bool unpack) {
        const fs::path a = root / "a.lzh", out = root / "out";
        std::error_code ec;
        if (unpack) fs::remove_all(out, ec);
        const lha::Result listed = lha::list(sys(a));
        static const std::string all = "*.*";
        const lha::Result unpacked =
            unpack ? lha::unpack(sys(a), sys(out), std::span<const std::string>(&all, 1), lha::UnpackOptions{false})
                   : listed;
        auto names = [](const lha::Result& r) {
            std::string s;
            for (const auto& m : r.members) s += m.name + " ";
            return s;
        };
        std::string expected;
        for (const char* n : kWeek) expected += std::string(n) + " ";
        if (listed && unpacked) {
            if (listed.members.size() != kMembers || unpacked.members.size() != kMembers)
                return "ok with " + std::to_string(listed.members.size()) + " listed, " +
                       std::to_string(unpacked.members.size()) + " unpacked";
            if (unpack)
                for (size_t i = 0; i < kMembers; ++i) {
                    // Unpacking is flat: the file's name is the stored name's last part.
                    std::string name = unpacked.members[i].name;
                    name = name.substr(name.rfind('\\') + 1);
                    if (read_file(out / name) != entries[i].data) return "ok, but " + name + " has other bytes";
                }
            if (names(listed) != expected || names(unpacked) != expected) {
                size_t m = 0;
                while (m + 1 < kMembers && listed.members[m].name == kWeek[m]) ++m;
                std::string shown;
                for (unsigned char c : listed.members[m].name) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\x%02X", c);
                    shown += c < 0x20 || c > 0x7E ? std::string(hex) : std::string(1, static_cast<char>(c));
                }
                return "whole, renamed: " + shown;
            }
            return "whole";
        }
        const bool nothing_out = !unpack || !fs::exists(out) || fs::is_empty(out);
        static const char* const status[] = {"ok",       "cannot_open", "bad_archive", "unsupported", "unsafe_member",
                                             "no_match", "bad_name",    "write_failed"};
        if (listed && listed.members.size() == kMembers && !unpacked && unpacked.members.empty() && nothing_out)
            return std::string("listed, unpacking refused: ") + status[static_cast<int>(unpacked.status)];
        if (listed.status == lha::Status::bad_archive && unpacked.status == lha::Status::bad_archive &&
            listed.members.empty() && unpacked.members.empty() && nothing_out && listed.message == unpacked.message) {
            const std::string shown = sys(a) + ": ";
            if (listed.message.rfind(shown, 0) != 0) return "refused without naming the archive: " + listed.message;
            return "refused: " + listed.message.substr(shown.size());
        }
        return std::string("list ") + status[static_cast<int>(listed.status)] + " (" + listed.message + "), unpack " +
               status[static_cast<int>(unpacked.status)] + " (" + unpacked.message + ")";
    }

    // Every byte of the header of member i changed to every other value.
    // `exact`: each archive whole or refused naming the header's offset;
    // otherwise never a member fewer or other bytes. Each archive is listed;
    // those with the byte XOR 0xFF or 0, and those listed neither whole nor
    // refused, are also unpacked (the same chain of headers; unpacking every
    // one would take minutes). The table (offset ranges with the same
    // results) goes to the artefacts.
    void every_byte_of_header(const Archive& a, size_t i, const std::string& which, bool exact) {
        const std::string& bytes = a.bytes;
        const size_t at = a.starts[i];
        write_file(root / "a.lzh", bytes);
        const std::string refused = "refused: damaged header at offset " + std::to_string(at);
        // The result of the byte XOR 0xFF; the values giving each result.
        struct Row {
            std::string flipped;
            std::map<std::string, std::vector<unsigned>> values;
        };
        std::vector<Row> rows;
        int faults = 0;
        for (size_t k = 0; k < a.sizes[i]; ++k) {
            Row row;
            const auto original = static_cast<unsigned char>(bytes[at + k]);
            for (unsigned v = 0; v < 256; ++v) {
                if (v == original) continue;
                std::string o = outcome_of_change(at + k, v, false);
                if ((o != "whole" && o.rfind("refused: ", 0) != 0) || v == (original ^ 0xFFu) || v == 0)
                    o = outcome_of_change(at + k, v, true);
                if (v == (original ^ 0xFFu)) row.flipped = o;
                row.values[o].push_back(v);
                auto starts = [&](const char* head) { return o.rfind(head, 0) == 0; };
                const bool sound = exact ? o == "whole" || o == refused
                                         : starts("whole") || starts("refused: damaged header at offset ") ||
                                               o == "listed, unpacking refused: bad_name";
                if (!sound && faults++ < 20)
                    ADD_FAILURE() << which << " header, byte " << k << " 0x" << std::hex << unsigned{original}
                                  << " -> 0x" << v << std::dec << ": " << o;
            }
            rows.push_back(row);
        }
        EXPECT_EQ(faults, 0);
        EXPECT_TRUE(read_file(root / "a.lzh") == bytes) << "every byte put back";

        // A row's results: the byte XOR 0xFF, then each result of every
        // other value with its count (and the values, when few).
        auto results = [](const Row& r) {
            std::ostringstream line;
            line << "XOR 0xFF " << r.flipped << "; every other value:";
            for (const auto& [o, v] : r.values) {
                line << " " << v.size() << " " << o;
                if (v.size() <= 3)
                    for (unsigned x : v) line << " (0x" << std::hex << x << std::dec << ")";
                line << ";";
            }
            return line.str();
        };
        std::ostringstream table;
        table << which << " header (" << kWeek[i] << ", at offset " << at << ", " << a.sizes[i] << " bytes)\n";
        for (size_t k = 0; k < rows.size();) {
            size_t end = k + 1;
            while (end < rows.size() && results(rows[end]) == results(rows[k])) ++end;
            table << "  bytes " << k << "-" << end - 1 << ": " << results(rows[k]) << "\n";
            k = end;
        }
        const fs::path dir = fs::path(TURFORA_BINARY_DIR) / "artefacts" / "lha";
        fs::create_directories(dir);
        std::ofstream(dir / ("header_bytes_" + which + ".txt")) << table.str();
        std::cout << table.str();
    }

    std::vector<lha::Entry> entries;
    Archive week;
};

TEST_F(HeaderChain, EveryByteOfTheFirstHeaderChangedIsReadWholeOrRefused) {
    ASSERT_EQ(outcome(week.bytes), "whole");
    every_byte_of_header(week, 0, "first", true);
}

TEST_F(HeaderChain, EveryByteOfAMiddleHeaderChangedIsReadWholeOrRefused) {
    every_byte_of_header(week, kMembers / 2, "middle", true);
}

// The same week behind level-0 and level-1 headers (stored, -lh0-), as
// older archivers write them. Their check is a byte's sum over the base
// header, so a change can pass it (one value in 256) and a level-1 header's
// extended headers are not checked at all (a changed type byte renames the
// member); the chain still lets no member go missing.
TEST_F(HeaderChain, EveryByteOfAnOlderLevelsFirstHeaderChangedLosesNoMember) {
    for (int level : {0, 1}) {
        SCOPED_TRACE(level);
        std::string bytes;
        for (const auto& e : entries) bytes += old_level_member(level, e.name, e.data, e.data, "-lh0-");
        const Archive old = walk(bytes + '\0');
        ASSERT_EQ(old.starts.size(), kMembers);
        ASSERT_EQ(outcome(old.bytes), "whole");
        every_byte_of_header(old, 0, "level" + std::to_string(level), false);
    }
}

// The archive starts at its first byte: the suite takes .lzh files, and a
// program before the first header (a self-extracting archive) cannot be told
// from a damaged first header. Zero bytes after the end mark hide nothing.
TEST_F(HeaderChain, TheFirstHeaderStandsAtTheFirstByteAndOnlyZerosFollowTheEndMark) {
    const std::string& bytes = week.bytes;
    const std::string stub = "MZ" + random_bytes(1022, 9);
    struct Case {
        const char* what;
        std::string archive;
        std::string expected;
    };
    const Case cases[] = {
        {"as packed", bytes, "whole"},
        {"without its end mark", bytes.substr(0, bytes.size() - 1), "whole"},
        {"zero bytes after the end mark", bytes + std::string(700, '\0'), "whole"},
        {"a program before it", stub + bytes, "refused: damaged header at offset 0"},
        {"a second archive after the end mark", bytes + bytes,
         "refused: damaged header at offset " + std::to_string(bytes.size() - 1)},
        {"a member after the end mark", bytes.substr(0, week.starts[1]) + '\0' + bytes.substr(week.starts[1]),
         "refused: damaged header at offset " + std::to_string(week.starts[1])},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(outcome(c.archive), c.expected);
    }
}

// Whether the archive ended at its end mark: a cut exactly where a member's
// header begins reads as whole, with the members after it missing; only the
// mark, which pack always writes, tells it from the whole archive.
TEST_F(HeaderChain, TheResultSaysWhetherTheArchiveEndedAtItsEndMark) {
    const std::string& bytes = week.bytes;
    struct Case {
        const char* what;
        std::string archive;
        size_t members;
        bool end_mark;
    };
    const Case cases[] = {
        {"as packed", bytes, kMembers, true},
        {"zero bytes after the end mark", bytes + std::string(700, '\0'), kMembers, true},
        {"without its end mark", bytes.substr(0, bytes.size() - 1), kMembers, false},
        {"cut where the second member begins", bytes.substr(0, week.starts[1]), 1, false},
        {"cut where the last member begins", bytes.substr(0, week.starts[kMembers - 1]), kMembers - 1, false},
        {"no member, only the end mark", std::string(1, '\0'), 0, true},
        {"an empty file", "", 0, false},
    };
    const fs::path a = root / "a.lzh", out = root / "out";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(a, c.archive);
        const lha::Result listed = lha::list(sys(a));
        ASSERT_TRUE(listed) << listed.message;
        EXPECT_EQ(listed.members.size(), c.members);
        EXPECT_EQ(listed.end_mark, c.end_mark);
        if (c.members == 0) continue;
        std::error_code ec;
        fs::remove_all(out, ec);
        const lha::Result unpacked = lha::unpack(sys(a), sys(out));
        ASSERT_TRUE(unpacked) << unpacked.message;
        EXPECT_EQ(unpacked.members.size(), c.members);
        EXPECT_EQ(unpacked.end_mark, c.end_mark);
    }
    // A refused archive ended nowhere.
    write_file(a, bytes.substr(0, week.starts[1] + 5));
    const lha::Result cut = lha::list(sys(a));
    EXPECT_EQ(cut.status, lha::Status::bad_archive);
    EXPECT_FALSE(cut.end_mark);
}

}  // namespace
