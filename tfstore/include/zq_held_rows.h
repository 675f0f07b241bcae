// Rows held back while a batch is open. Results 2 write a runner's row
// (ZQSEI2) and every later horse record writes it again with its past runs,
// up to five times while the horse runs on; a horse record rewrites the
// horse's master row (ZQHORSE) and its parents' row (ZQHORSEFM) with every
// archive that names the horse. Inside a batch those writes land here, each
// deciding as it would against the table, and each row reaches the table
// once: when the batch's transaction commits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "zq_odbc.h"

namespace tfstore {

class Row;
class Stmt;

class HeldRows {
public:
    // A row (or a master row and the row that goes with it) as it will be
    // written, or what it will be made from.
    struct Pending {
        bool in_db = false;     // a stored row has its keys: written by an update
        std::string flag;       // what the rule reads beside the date (ZQSEI2: DATAFLG)
        int mkdate = 0;         // MKDATE
        // Row::save of the row; with make, what make fills the row from.
        std::string values;
        void (*make)(Row& row, const Pending& p) = nullptr;
        // A horse's: the sire code of its parents' row (ZQHORSEFM), which
        // the batch's results 2 and race cards 2 read for every runner.
        std::string sire;
        bool sire_null = false;
    };
    // Writes every held row: the stored ones (in_db) first, then the new
    // ones in the order each was first held.
    using Writer = bool (*)(SQLHDBC hdbc, const std::vector<const Pending*>& rows);

    explicit HeldRows(Writer write) : write_(write) {}

    // The row held for the keys (first: up to 12 bytes, second: up to 7), or
    // null (the table decides).
    const Pending* find(std::string_view first, std::string_view second) const;
    // The row held for the keys, to be set anew in place of what was held
    // (a pointer from find goes stale).
    Pending& put(std::string_view first, std::string_view second);

    // A file's writes: begun, and ended kept or undone.
    void file_begin();
    void file_end(bool committed);

    // Writes every held row, then holds none. false on failure (code
    // recorded).
    bool flush(SQLHDBC hdbc);
    void discard();
    bool empty() const { return rows_.empty(); }

private:
    using Key = std::array<char, 20>;  // first (12), second (7), padded with NUL
    static std::uint64_t hash(const Key& k);
    struct Held {
        Key key{};
        Pending row;
        unsigned file = 0;  // the file that last changed it
    };
    // What a file changed first: the row as it was, or none (held anew).
    struct Undo {
        std::size_t index = 0;
        bool added = false;
        Pending before;
    };
    static Key make_key(std::string_view first, std::string_view second);
    // The held row of the key, or -1; where the key goes in slots_.
    long long locate(const Key& key, std::uint64_t hash, std::size_t* at) const;
    void grow();
    void reindex();

    Writer write_;
    std::vector<Held> rows_;
    // An open-addressed index into rows_, probed linearly: each slot the
    // key's hash (high half) and the row's index + 1 (low half), 0 free.
    // A lookup reads one slot and one row, where a map of nodes chased
    // three pointers: a season's half a million lookups missed the cache
    // for most of their time.
    std::vector<std::uint64_t> slots_;
    // Notes what the file changed first (before: null for a row it added).
    void note(std::size_t index, const Pending* before);

    std::vector<Undo> undo_;  // the first undo_used_ are the file's
    std::size_t undo_used_ = 0;
    unsigned file_ = 0;
};

// Holds row (a ZQSEI2 row whose DATAFLG and MKDATE slots are set) for its
// keys. in_db: a stored row has them.
void hold_runner_row(HeldRows& rows, std::string_view racecd, std::string_view umacd, const Row& row, bool in_db);

// A stored runner row's replacement in two statements bound to row (a
// ZQSEI2 row): update, every column but the keys and the four indexed ones
// (date, sire, jockey, stable); indexed, those four only where one differs,
// so that a row keeping them keeps its index entries in place. false on
// failure.
bool prepare_runner_replace(SQLHDBC hdbc, Row& row, Stmt& update, Stmt& indexed);

// The sire code (SYUBOCD) a horse held in horses (a batch's, or null) will
// have in its master row (ZQHORSE) or, with parents_row, in its parents'
// row (ZQHORSEFM): -1 none is held (the table answers), 0 the code is NULL,
// 1 the code, cut to size - 1 bytes, is in buf (empty for NULL).
int held_horse_sire(const HeldRows* horses, std::string_view umacd, bool parents_row, char* buf, int size);

// The writers of the two kinds of held rows: runner rows, and a horse's
// master row with its parents' row.
bool write_runner_rows(SQLHDBC hdbc, const std::vector<const HeldRows::Pending*>& rows);
bool write_horse_rows(SQLHDBC hdbc, const std::vector<const HeldRows::Pending*>& rows);

// Hashes texts and string views alike, so a key is looked up without a
// copy.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

// The values a name list (table) of the batch open on the connection is
// known to hold, found or added by its files; null without a batch. The
// lists only grow and the batch alone writes while it is open, so what
// one file learnt holds for the next. Forgotten when a file of the batch
// fails or its transaction ends.
TextSet* batch_list_values(SQLHDBC hdbc, std::string_view table);

// The rows held by the batch open on the connection; null without one.
HeldRows* batch_runner_rows(SQLHDBC hdbc);
HeldRows* batch_horse_rows(SQLHDBC hdbc);

}  // namespace tfstore
