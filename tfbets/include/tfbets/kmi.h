#pragma once
// Bet-list files (.kmi): one BetCode a line, CR LF after each, no header.
// Names are CP932 and Windows-style; a relative name (the default
// ".\kaime.kmi" among them) is taken in the user's folder, never in the
// program folder.
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "win/msgbox.h"

namespace tfbets {

// What the reader keeps of a line, and the largest file it reads.
inline constexpr std::size_t kmi_line_keep = 1023;
inline constexpr std::size_t kmi_max_bytes = std::size_t{1} << 20;

// The texts the writer and the reader show.
inline constexpr const char* kmi_create_failed = "ファイルが作成できません。";
inline constexpr const char* kmi_open_failed = "ファイルのオープンに失敗しました。";
inline constexpr const char* kmi_no_memory = "メモリ不足です。";
inline constexpr const char* kmi_refused_lines = "読み込めない行が%d行ありました（%d行目ほか）。";
// One refused line: its number alone ("ほか" would speak of others).
inline constexpr const char* kmi_refused_line = "読み込めない行が1行ありました（%d行目）。";

// The name as a path of the system: an absolute name as it stands, a
// relative one after the user's folder. Empty for a relative name while the
// user's folder is unknown (no data folder yet).
std::string kmi_path(std::string_view name);
// The name without its folder.
std::string bare_name(std::string_view name);

// How the writer orders the codes: kind by kind (the vote lists), or in the
// given order with each code as given to its 23rd character, so that a
// list's order and its amount "0000" stay (the batch predictor's lists).
enum class KmiOrder { by_kind, as_given };

// The file's bytes: the codes that parse_betcode takes, kind by kind in kind
// order 0-7 (only the kinds whose bit is set in kinds), in the given order
// within a kind, each followed by CR LF; or, as_given, in the given order.
std::string kmi_bytes(std::span<const std::string> codes, unsigned kinds = 0xFF,
                      KmiOrder order = KmiOrder::by_kind);

// How a writer shows its failure: the owner's window handle, the caption,
// the flags.
struct KmiBox {
    void* owner = nullptr;
    std::string caption;
    unsigned flags = win::mb_ok | win::mb_iconwarning;
};

// Replaces the file whole with kmi_bytes (win::write_file_atomic): true only
// once the file and its folder are on the disk. A failure, the sync's too,
// shows kmi_create_failed in the box; it leaves the old file as it was,
// unless only the folder's sync failed.
bool write_kmi(std::string_view name, std::span<const std::string> codes, const KmiBox& box = {},
               unsigned kinds = 0xFF, KmiOrder order = KmiOrder::by_kind);

// Takes a batch: the first 30-byte slot and the number of codes in it. The
// slots live during the call only.
using BatchSink = std::function<void(const char* slots, int count)>;

struct KmiRead {
    enum Status { read, open_failed, no_memory };
    Status status = read;
    int batches = 0;        // handed over
    int codes = 0;          // handed over
    int refused = 0;        // lines parse_betcode refused
    int first_refused = 0;  // the line number (from 1) of the first of them
};

// The batches of a file's bytes: lines end at LF, then lose one CR; the first
// 1023 bytes of a line are kept (a longer line stays one line); an empty line
// is passed over; a line parse_betcode refuses is counted and passed over.
// Each code goes into the next slot as parse_betcode read it; a run of codes
// with the same first 12 characters is one batch, handed over when the race
// changes and after the last line. code_limit > 0 stops after that many codes
// (the rest of the file is not read).
KmiRead split_kmi(std::string_view bytes, const BatchSink& sink, int code_limit = 0);

// Reads the file and hands its batches over (split_kmi). Messages, owned by
// owner: a file that cannot be read, a binary one (a NUL byte) or one of
// more than 1 MiB: kmi_open_failed with the bare name as caption and the
// warning icon; no memory for the slots: kmi_no_memory / "エラー" with the
// error icon; refused lines: kmi_refused_lines once, after the batches, with
// the bare name and the warning icon. An empty file hands nothing and says
// nothing.
KmiRead read_kmi(std::string_view name, const BatchSink& sink, int code_limit = 0, void* owner = nullptr);

}  // namespace tfbets
