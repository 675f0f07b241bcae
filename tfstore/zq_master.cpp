// Master-table importers and the name lists beside them.
#include "zq_master.h"

#include <cstring>

#include "tfbase.h"

namespace tfstore {

MasterHandler::MasterHandler(const RecordLayout& layout, std::string_view table, std::string_view key,
                             const ActionTexts& texts, int label_offset, int label_width, std::string_view indexed)
    : layout_(layout), row_(table), key_(key), indexed_(indexed), texts_(texts), label_offset_(label_offset),
      label_width_(label_width) {}

MasterHandler::MasterHandler(const RecordLayout& layout, std::string_view table,
                             std::initializer_list<std::string_view> columns, std::string_view key,
                             const ActionTexts& texts, int label_offset, int label_width)
    : layout_(layout), row_(table, columns), key_(key), texts_(texts), label_offset_(label_offset),
      label_width_(label_width) {}

bool MasterHandler::prepare(SQLHDBC hdbc) {
    hdbc_ = hdbc;
    plan_ = row_.plan(layout_);
    key_slot_ = row_.find(key_);
    const std::string& t = row_.table();
    bool ok = prepare_writes(hdbc, row_, insert_, update_, {key_}) &&
              lookup_.prepare(hdbc, "select MKDATE from " + t + " where " + key_ + "=?;", row_, {key_}) &&
              replace_.prepare(hdbc, row_, {key_}, {}, kStoredOlder) &&
              // An update that names an indexed column takes its index entry
              // out and puts it back even when the value stays; where the
              // stored value is the record's, one without it leaves the same row.
              (indexed_.empty() ||
               replace_same_.prepare(hdbc, row_, {key_}, {indexed_},
                                     std::string(kStoredOlder) + " AND " + indexed_ + " IS ?", {"MKDATE", indexed_})) &&
              prepare_more(hdbc);
    return ok || fail(ZQB_ERR_SQL);
}

bool MasterHandler::record(const char* rec, int position, int count) {
    row_.clear();
    row_.fill(plan_, rec);
    complete(rec);
    Action action = Action::kReplace;
    if (held_) {
        if (!hold(rec, &action)) return false;
    } else {
        // A master record comes again with every file that names it, nearly
        // always newer: its update goes first, the lookup only where it did
        // not replace.
        int replaced = replace_same_.run();  // 0 without an indexed column
        if (replaced == 0) replaced = replace_.run();
        if (replaced < 0) return false;
        if (replaced == 0) {
            if (!decide_by_mkdate(lookup_, mui(rec + layout_.mkdate_offset, 8), &action)) return false;
            if (!write_action(action, insert_, update_)) return false;
        }
    }
    if (action != Action::kSkip && !after_write(rec, action == Action::kInsert)) return false;

    char label[256];
    buf2str(label, rec + label_offset_, std::min(label_width_, 255));
    del_tspace(label);
    report_action(texts_, action, label, position, count);
    return true;
}

bool MasterHandler::hold(const char* rec, Action* action) {
    const int mkdate = mui(rec + layout_.mkdate_offset, 8);
    const std::string_view key = row_.text(key_slot_);
    const HeldRows::Pending* held = held_->find({}, key);
    if (held) {
        *action = zqb_compare_mkdate(mkdate, held->mkdate) ? Action::kReplace : Action::kSkip;
    } else if (!decide_by_mkdate(lookup_, mkdate, action)) {
        return false;
    }
    held_now_ = nullptr;
    if (*action == Action::kSkip) return true;
    const bool in_db = held ? held->in_db : *action == Action::kReplace;
    HeldRows::Pending& p = held_->put({}, key);
    p.in_db = in_db;
    p.mkdate = mkdate;
    keep(rec, p);
    held_now_ = &p;
    return true;
}

ListAdder::ListAdder(std::string_view table, std::initializer_list<std::string_view> columns)
    : row_(table, columns) {}

bool ListAdder::prepare(SQLHDBC hdbc) {
    const std::string& t = row_.table();
    const std::string& key = row_.column(0);  // a list is kept unique by its first column
    if (TextSet* batch = batch_list_values(hdbc, t)) present_ = batch;
    return insert_.prepare(hdbc, row_.insert_sql()) && row_.bind_all(insert_) &&
           count_.prepare(hdbc, "Select COUNT(*) from " + t + " where " + key + "=?;", row_, {key});
}

bool ListAdder::add() {
    // A value this file found or added stays for the rest of the file (the
    // lists only grow, and one file writes them at a time), so its count is
    // not asked again: owners and breeders repeat on most horse records.
    std::string_view key = row_.text(0);
    if (present_->find(key) != present_->end()) return true;
    int r = count_.run();
    if (r < 0) return fail(ZQB_ERR_LOOKUP);
    if (!(r == 1 && count_.number > 0) && !insert_.execute()) return fail(ZQB_ERR_INSERT);
    present_->emplace(key);
    return true;
}

}  // namespace tfstore
