#pragma once
// Vote lines whose outcome is unknown outlive the program: the service may
// have bought them, so they stay in the user's folder until the user has
// checked and cleared them (deleted them, or released them in 編集), and
// every vote dialog made meanwhile lists them again. Programs ask before
// they close while such lines are kept.
//
// The file (CP932 text, one line each): a key of the line's own, the
// RaceCode, date, kai, nichi, race, place, kind, the three numbers, the
// units, the odds and the upper odds, and the INET-ID the line was voted
// with (its bytes outside "!" to "~", and "%", as %XX), separated by
// blanks. A line of an older file names no account: it is taken as the
// user's, whichever account is in use, since it may be theirs. Several
// programs may keep lines at once: each changes the file, under its lock,
// only by the lines it adds and the lines it removes, so that a line
// deleted or settled in one program never comes back from another.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tfvote/vote_lines.h"

namespace tfvote {

inline constexpr const char* kept_lines_file = "kvoteunk.dat";

// The file in the user's folder; empty while the data folder or the user
// is not known.
std::string kept_lines_path();

// A key no other line has (this process, the time, the serial).
std::string new_line_key(std::uint32_t serial);

// A line's text in the file (without its line end) and back; false for a
// text that is no line, or a line the vote dialog could not have made
// (units beyond its 0 to unit_max among them).
std::string kept_line_text(const VoteLine& line);
bool parse_kept_line(std::string_view text, VoteLine& line);

// The INET-ID of the account in use (empty while none is set). The most
// of an account a line names.
std::string account_in_use();
inline constexpr std::size_t account_max = 127;
// Whether a kept line was voted with another account than `account` (the
// one in use): it names one, and not that one. While no account is in use
// every line is the user's.
bool of_other_account(const VoteLine& line, std::string_view account);
// Whether the file keeps lines of the account in use (or naming none).
bool user_has_kept_lines();

// The most of the file that is read: some 13,000 lines, far more than
// unknown votes ever gather (a vote leaves at most one request's 50).
inline constexpr std::size_t kept_file_limit = std::size_t{1} << 20;

// The file as read: its lines, unknown, without serial and race; the lines
// refused (their numbers from 1 and texts), which no vote dialog could have
// made; or why nothing was read of a file that is there.
struct KeptFile {
    enum class Whole { ok, missing, not_regular, too_large, unreadable };
    Whole whole = Whole::missing;
    std::vector<VoteLine> lines;
    std::vector<std::pair<int, std::string>> refused;
};
// Reads only a regular file (never through a link, never waiting on a FIFO
// or a device) of at most kept_file_limit bytes.
KeptFile read_kept_file(const std::string& path);
// The lines alone; none when there is no file or it cannot be read.
std::vector<VoteLine> read_kept_lines(const std::string& path);

// Under the file's lock: reads the file and sets aside what it refused, so
// that it is said once and lost never: refused lines go into a file of
// their own, a file that cannot be read at all is moved; each takes the
// first free name of kvoteunk.bad, kvoteunk.bad1, ... beside it. The text
// says which lines (or the file) and where they went; empty when nothing
// was set aside.
struct TakenLines {
    std::vector<VoteLine> lines;
    std::string said;  // CP932
};
TakenLines take_kept_lines(const std::string& path);

// A save before a send. Every program keeps the lines it sends before they
// leave; read, decided and written under the file's lock, so that of two
// programs sending the same bet the second sees what the first kept. The
// lines about to be sent; the keys of the caller's own lines (those it lists
// and those it released); the keys of the file's lines the user agreed to
// buy again; and, when the save met them, the file's other lines that buy
// the same bet as one being sent and were not agreed to (the save then
// wrote nothing). Lines of another account than the one sending are no
// such lines: that account's purchase is not this one's.
struct SendCheck {
    std::string account;
    std::vector<const VoteLine*> sending;
    std::vector<std::string> mine;
    std::vector<std::string> agreed;
    std::vector<VoteLine> twins;
};

// The lines a caller kept before (the file held them when it last looked):
// their keys, and the lines themselves where the caller still lists them.
// A saved change answers which of them the file no longer holds (gone):
// another program deleted or settled them, and the caller drops them too.
struct KeptHeld {
    std::vector<std::string> keys;
    std::vector<VoteLine> lines;
    std::vector<std::string> gone;
};

// Changes the file under its lock (another program's save waits, at most
// as long as every save of the user's files: win::LockUse::save): the lines
// the file holds then whose keys are not released, then the unknown lines
// added (by key, each once); removes it when none are left. Nothing else of
// the file changes: a line another program removed is not written back.
// Written, or removed, and synced with its folder before the answer. The
// file is the user's alone (0600). What the file held that is refused is
// set aside as take_kept_lines does, silently; a file that could not be
// read at all takes the held lines again, as nothing of it is known. busy:
// another program held the lock past the wait; failed: it could not be
// written; twins: a send's check met lines of another (check->twins).
// Either way the file is as it was, and the caller keeps its lines to save
// again.
enum class KeptSave { saved, busy, failed, twins };
KeptSave update_kept_lines(const std::string& path, const std::vector<VoteLine>& added,
                           const std::vector<std::string>& released, SendCheck* check = nullptr,
                           KeptHeld* held = nullptr);

// Before a program closes: true when no line of the account in use is
// kept, or when the user answers Yes to "結果不明の投票があります。…終了しま
// すか？" (No by default).
bool may_close_with_kept_lines(void* owner);

}  // namespace tfvote
