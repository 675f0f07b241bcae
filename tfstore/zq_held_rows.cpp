// Rows of a batch, held until its commit (zq_held_rows.h).
#include "zq_held_rows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "zq_register.h"

namespace tfstore {

std::uint64_t HeldRows::hash(const Key& k) {
    // Three words of the key, mixed by multiplication, then folded so
    // that the high half (kept in the slot) and the low bits (the slot's
    // place) both depend on every byte.
    std::uint64_t a, b;
    std::uint32_t c;
    std::memcpy(&a, k.data(), 8);
    std::memcpy(&b, k.data() + 8, 8);
    std::memcpy(&c, k.data() + 16, 4);
    std::uint64_t h = (a * 0x9E3779B97F4A7C15ull) ^ (b + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
    h ^= (h >> 29) + c * 0x165667B19E3779F9ull;
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    return h ^ (h >> 32);
}

HeldRows::Key HeldRows::make_key(std::string_view first, std::string_view second) {
    Key k{};
    if (!first.empty()) std::memcpy(k.data(), first.data(), std::min<std::size_t>(first.size(), 12));
    if (!second.empty()) std::memcpy(k.data() + 12, second.data(), std::min<std::size_t>(second.size(), 7));
    return k;
}

long long HeldRows::locate(const Key& key, std::uint64_t h, std::size_t* at) const {
    if (slots_.empty()) return -1;
    const std::size_t mask = slots_.size() - 1;
    const std::uint64_t tag = h & 0xFFFFFFFF00000000ull;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
        const std::uint64_t s = slots_[i];
        if (s == 0) {
            *at = i;
            return -1;
        }
        if ((s & 0xFFFFFFFF00000000ull) == tag) {
            const std::size_t index = (s & 0xFFFFFFFFull) - 1;
            if (rows_[index].key == key) {
                *at = i;
                return static_cast<long long>(index);
            }
        }
    }
}

void HeldRows::grow() {
    // At most half full; a season's runners without growing.
    std::size_t size = slots_.empty() ? std::size_t{1} << 17 : slots_.size() * 2;
    while (size < rows_.size() * 2 + 2) size *= 2;
    slots_.assign(size, 0);
    reindex();
}

void HeldRows::reindex() {
    std::fill(slots_.begin(), slots_.end(), 0);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        const std::uint64_t h = hash(rows_[index].key);
        std::size_t i = h & mask;
        while (slots_[i] != 0) i = (i + 1) & mask;
        slots_[i] = (h & 0xFFFFFFFF00000000ull) | (index + 1);
    }
}

const HeldRows::Pending* HeldRows::find(std::string_view first, std::string_view second) const {
    const Key key = make_key(first, second);
    std::size_t at;
    const long long index = locate(key, hash(key), &at);
    return index < 0 ? nullptr : &rows_[static_cast<std::size_t>(index)].row;
}

HeldRows::Pending& HeldRows::put(std::string_view first, std::string_view second) {
    const Key key = make_key(first, second);
    const std::uint64_t h = hash(key);
    if (slots_.size() < rows_.size() * 2 + 2) grow();
    std::size_t at;
    long long index = locate(key, h, &at);
    const bool added = index < 0;
    if (added) {
        index = static_cast<long long>(rows_.size());
        slots_[at] = (h & 0xFFFFFFFF00000000ull) | static_cast<std::uint64_t>(index + 1);
        rows_.push_back({key, {}, file_});
        note(rows_.size() - 1, nullptr);
    }
    Held& r = rows_[static_cast<std::size_t>(index)];
    if (!added && r.file != file_) {
        // The first change of this file: what the file found is kept to go back to.
        note(static_cast<std::size_t>(index), &r.row);
        r.file = file_;
    }
    r.row.in_db = false;
    r.row.flag.clear();
    r.row.mkdate = 0;
    r.row.values.clear();
    r.row.make = nullptr;
    r.row.sire.clear();
    r.row.sire_null = false;
    return r.row;
}

void HeldRows::note(std::size_t index, const Pending* before) {
    // The entries stay allocated from file to file: a copy into one reuses
    // its texts' memory.
    if (undo_used_ == undo_.size()) undo_.emplace_back();
    Undo& u = undo_[undo_used_++];
    u.index = index;
    u.added = before == nullptr;
    if (before) u.before = *before;
}

void HeldRows::file_begin() {
    ++file_;
    undo_used_ = 0;
}

void HeldRows::file_end(bool committed) {
    if (!committed) {
        // Newest first: the rows the file added are the last ones held.
        bool dropped = false;
        for (std::size_t i = undo_used_; i-- > 0;) {
            Undo& u = undo_[i];
            if (u.added) {
                rows_.pop_back();
                dropped = true;
            } else {
                std::swap(rows_[u.index].row, u.before);
                rows_[u.index].file = 0;
            }
        }
        if (dropped) reindex();  // a failed file is rare: the index is made again
    }
    undo_used_ = 0;
}

bool HeldRows::flush(SQLHDBC hdbc) {
    if (rows_.empty()) return true;
    // Stored rows first, in the order of their keys: the table's rows of
    // earlier batches lie in about that order, so their pages are read and
    // rewritten one after another rather than at random. Then the new rows
    // in the order each was first held, which is their order in the table.
    std::vector<const Held*> stored;
    for (const Held& h : rows_)
        if (h.row.in_db) stored.push_back(&h);
    std::sort(stored.begin(), stored.end(), [](const Held* a, const Held* b) { return a->key < b->key; });
    std::vector<const Pending*> rows;
    rows.reserve(rows_.size());
    for (const Held* h : stored) rows.push_back(&h->row);
    for (const Held& h : rows_)
        if (!h.row.in_db) rows.push_back(&h.row);
    const bool ok = write_(hdbc, rows);
    discard();
    return ok;
}

void HeldRows::discard() {
    rows_.clear();
    std::fill(slots_.begin(), slots_.end(), 0);
    undo_used_ = 0;
}

void hold_runner_row(HeldRows& rows, std::string_view racecd, std::string_view umacd, const Row& row, bool in_db) {
    static const Row shape{"ZQSEI2"};
    static const int flag_slot = shape.find("DATAFLG"), mkdate_slot = shape.find("MKDATE");
    HeldRows::Pending& p = rows.put(racecd, umacd);
    p.in_db = in_db;
    p.flag = row.is_null(flag_slot) ? std::string() : std::string(row.text(flag_slot));
    p.mkdate = row.integer(mkdate_slot);
    row.save(p.values);
}

bool prepare_runner_replace(SQLHDBC hdbc, Row& row, Stmt& update, Stmt& indexed) {
    return update.prepare(hdbc, row.update_sql({"RACECD", "UMACD"}, {"NEGAHI", "SYUBOCD", "BKISYCD", "BKYUSCD"})) &&
           row.bind_update(update, {"RACECD", "UMACD"}, {"NEGAHI", "SYUBOCD", "BKISYCD", "BKYUSCD"}) &&
           indexed.prepare(hdbc,
                           "Update ZQSEI2 set NEGAHI=?, SYUBOCD=?, BKISYCD=?, BKYUSCD=? where RACECD=? AND "
                           "UMACD=? AND (NEGAHI IS NOT ? OR SYUBOCD IS NOT ? OR BKISYCD IS NOT ? OR "
                           "BKYUSCD IS NOT ?);") &&
           row.bind_some(indexed, {"NEGAHI", "SYUBOCD", "BKISYCD", "BKYUSCD", "RACECD", "UMACD", "NEGAHI", "SYUBOCD",
                                   "BKISYCD", "BKYUSCD"});
}

bool write_runner_rows(SQLHDBC hdbc, const std::vector<const HeldRows::Pending*>& rows) {
    Row row{"ZQSEI2"};
    Stmt insert, update, indexed;
    if (!(insert.prepare(hdbc, row.insert_sql()) && row.bind_all(insert) &&
          prepare_runner_replace(hdbc, row, update, indexed)))
        return fail(ZQB_ERR_SQL);
    for (const HeldRows::Pending* p : rows) {
        if (p->make) p->make(row, *p);
        else row.load(p->values);
        if (!p->in_db) {
            if (!insert.execute()) return fail(ZQB_ERR_INSERT);
        } else if (!update.execute() || !indexed.execute()) {
            return fail(ZQB_ERR_UPDATE);
        }
    }
    return true;
}

}  // namespace tfstore
