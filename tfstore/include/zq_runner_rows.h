// Runner rows (ZQSEI2) held back while a batch is open. Results 2 write a
// runner's row and every later horse record writes it again with its past
// runs, up to five times while the horse runs on. Inside a batch those
// writes land here, each deciding as it would against the table, and each
// row reaches the table once: when the batch's transaction commits.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zq_odbc.h"

namespace tfstore {

class Row;
class Stmt;

class RunnerRows {
public:
    // A row as it will be written.
    struct Pending {
        bool in_db = false;  // a stored row has its keys: written by an update
        std::string flag;    // DATAFLG
        int mkdate = 0;      // MKDATE
        std::string values;  // Row::save of the whole row
    };

    // The row held for the keys, or null (the table decides).
    const Pending* find(std::string_view racecd, std::string_view umacd) const;
    // Holds row (a ZQSEI2 row whose DATAFLG and MKDATE slots are set) for
    // its keys in place of what was held. in_db: a stored row has them.
    void put(std::string_view racecd, std::string_view umacd, const Row& row, bool in_db);

    // A file's writes: begun, and ended kept or undone.
    void file_begin();
    void file_end(bool committed);

    // Writes every held row, in the order each was first held, then holds
    // none. false on failure (code recorded).
    bool flush(SQLHDBC hdbc);
    void discard();
    bool empty() const { return rows_.empty(); }

private:
    using Key = std::array<char, 20>;  // RACECD (12), UMACD (7), padded with NUL
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };
    struct Held {
        Key key{};
        Pending row;
        unsigned file = 0;  // the file that last changed it
    };
    // What a file changed first: the row as it was, or none (held anew).
    struct Undo {
        std::size_t index;
        bool added;
        Pending before;
    };
    static Key make_key(std::string_view racecd, std::string_view umacd);

    std::vector<Held> rows_;
    std::unordered_map<Key, std::size_t, KeyHash> index_;
    std::vector<Undo> undo_;
    unsigned file_ = 0;
};

// A stored runner row's replacement in two statements bound to row (a
// ZQSEI2 row): update, every column but the keys and the four indexed ones
// (date, sire, jockey, stable); indexed, those four only where one differs,
// so that a row keeping them keeps its index entries in place. false on
// failure.
bool prepare_runner_replace(SQLHDBC hdbc, Row& row, Stmt& update, Stmt& indexed);

// The rows held by the batch open on the connection; null without one.
RunnerRows* batch_runner_rows(SQLHDBC hdbc);

}  // namespace tfstore
