// Runner rows of a batch, held until its commit (zq_runner_rows.h).
#include "zq_runner_rows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "zq_register.h"

namespace tfstore {

// Holds runner rows in memory while several files are registered and writes them to the database
// in one go. rows_ keeps them in the order they came, index_ maps a race and horse code to a
// position in rows_, and undo_ remembers what the current file changed. For each file the order is
// file_begin, any number of put and find calls, then file_end, which takes the file's changes back
// when it was not committed. flush writes what is left and empties the holder.
std::size_t RunnerRows::KeyHash::operator()(const Key& k) const {
    // Three words of the key, mixed by multiplication.
    std::uint64_t a, b;
    std::uint32_t c;
    std::memcpy(&a, k.data(), 8);
    std::memcpy(&b, k.data() + 8, 8);
    std::memcpy(&c, k.data() + 16, 4);
    std::uint64_t h = (a * 0x9E3779B97F4A7C15ull) ^ (b + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
    h ^= (h >> 29) + c * 0x165667B19E3779F9ull;
    return static_cast<std::size_t>(h ^ (h >> 32));
}

// The key starts zeroed, so short codes compare equal on their padding. The race code takes bytes
// 0 to 11 and the horse code 12 to 18; longer input is cut there.
RunnerRows::Key RunnerRows::make_key(std::string_view racecd, std::string_view umacd) {
    Key k{};
    std::memcpy(k.data(), racecd.data(), std::min<std::size_t>(racecd.size(), 12));
    std::memcpy(k.data() + 12, umacd.data(), std::min<std::size_t>(umacd.size(), 7));
    return k;
}

const RunnerRows::Pending* RunnerRows::find(std::string_view racecd, std::string_view umacd) const {
    auto it = index_.find(make_key(racecd, umacd));
    return it == index_.end() ? nullptr : &rows_[it->second].row;
}

void RunnerRows::put(std::string_view racecd, std::string_view umacd, const Row& row, bool in_db) {
    static const Row shape{"ZQSEI2"};
    static const int flag_slot = shape.find("DATAFLG"), mkdate_slot = shape.find("MKDATE");
    const Key key = make_key(racecd, umacd);
    // rows_.size() is the position a new row is about to get; for a known key try_emplace leaves
    // the stored position alone.
    auto [it, added] = index_.try_emplace(key, rows_.size());
    if (added) {
        rows_.push_back({key, {}, file_});
        undo_.push_back({it->second, true, {}});
    }
    Held& h = rows_[it->second];
    if (!added && h.file != file_) {
        // The first change of this file: what the file found is kept to go back to.
        undo_.push_back({it->second, false, std::move(h.row)});
        // The stamp makes a second put by the same file skip undo_, which would otherwise restore
        // the file's own first version.
        h.file = file_;
    }
    h.row.in_db = in_db;
    h.row.flag = row.is_null(flag_slot) ? std::string() : std::string(row.text(flag_slot));
    h.row.mkdate = row.integer(mkdate_slot);
    h.row.values.clear();
    row.save(h.row.values);
}

void RunnerRows::file_begin() {
    if (index_.empty()) index_.reserve(1 << 16);  // a season's runners without rehashing
    ++file_;
    undo_.clear();
}

void RunnerRows::file_end(bool committed) {
    if (!committed) {
        // Newest first: the rows the file added are the last ones held.
        for (auto u = undo_.rbegin(); u != undo_.rend(); ++u) {
            if (u->added) {
                // The key is read from the row, so the index entry has to go before pop_back
                // destroys it.
                index_.erase(rows_[u->index].key);
                rows_.pop_back();
            } else {
                rows_[u->index].row = std::move(u->before);
                rows_[u->index].file = 0;
            }
        }
    }
    undo_.clear();
}

bool prepare_runner_replace(SQLHDBC hdbc, Row& row, Stmt& update, Stmt& indexed) {
    // The second statement compares with IS NOT because NULL <> 'x' yields NULL and would skip the
    // row.
    return update.prepare(hdbc, row.update_sql({"RACECD", "UMACD"}, {"NEGAHI", "SYUBOCD", "BKISYCD", "BKYUSCD"})) &&
           row.bind_update(update, {"RACECD", "UMACD"}, {"NEGAHI", "SYUBOCD", "BKISYCD", "BKYUSCD"}) &&
           indexed.prepare(hdbc,
                           "Update ZQSEI2 set NEGAHI=?, SYUBOCD=?, BKISYCD=?, BKYUSCD=? where RACECD=? AND "
                           "UMACD=? AND (NEGAHI IS NOT ? OR SYUBOCD IS NOT ? OR BKISYCD IS NOT ? OR "
                           "BKYUSCD IS NOT ?);") &&
           row.bind_some(indexed, {"NEGAHI", "SYUBOCD", "BKISYCD", "BKYUSCD", "RACECD", "UMACD", "NEGAHI", "SYUBOCD",
                                   "BKISYCD", "BKYUSCD"});
}

// A failure leaves the rows held, since discard is reached only after the last one.
bool RunnerRows::flush(SQLHDBC hdbc) {
    if (rows_.empty()) return true;
    Row row{"ZQSEI2"};
    Stmt insert, update, indexed;
    if (!(insert.prepare(hdbc, row.insert_sql()) && row.bind_all(insert) &&
          prepare_runner_replace(hdbc, row, update, indexed)))
        return fail(ZQB_ERR_SQL);
    for (const Held& h : rows_) {
        // The statements are bound to this one Row, so loading the next values is enough to
        // execute them again.
        row.load(h.row.values);
        if (!h.row.in_db) {
            if (!insert.execute()) return fail(ZQB_ERR_INSERT);
        } else if (!update.execute() || !indexed.execute()) {
            return fail(ZQB_ERR_UPDATE);
        }
    }
    discard();
    return true;
}

void RunnerRows::discard() {
    rows_.clear();
    index_.clear();
    undo_.clear();
}

}  // namespace tfstore
