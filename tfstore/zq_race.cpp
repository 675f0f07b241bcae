// What the race importers share: race codes and labels from a race head,
// block plans, and reads of stored rows into row buffers.
#include "zq_race.h"

#include <algorithm>
#include <cstring>

#include "tfbase.h"

namespace tfstore {

// Makes race codes and labels from the head of a record, adds the columns of repeated blocks to a
// row's plan, and reads stored columns back into a Row. A RowReader works in order: select notes
// the target row and which columns it has, prepare binds the keys and a buffer for each of those
// columns, and read then runs the statement for whatever the key buffers hold. read_same answers a
// repeated key from memory, and first_text reads a single column without any select.
std::string race_code(const char* head) {
    std::string code;
    code.append(head, 2);
    code.append(head + 12, 8);
    code.append(head + 10, 2);
    return code;
}

// A head with a blank in one of the bytes used gives a code that fails here, since only the digits
// 0 to 9 pass.
bool is_race_code(std::string_view code) {
    return code.size() == 12 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void report_race_head(const char* head) {
    zqb_report_record(head + 12, head, head + 6, head + 8, head + 10);
}

// The name needs no closing NUL, as n bounds it, but buf must hold ZQB_RACE_LABEL_SIZE bytes.
char* race_label_named(const char* head, const char* name, int n, char* buf) {
    race_label(head, buf);
    std::strcat(buf, " - ");
    size_t len = std::strlen(buf);
    // One byte is kept for the closing NUL. The subtraction is unsigned, so the label and its
    // separator must together be shorter than the buffer.
    size_t room = static_cast<size_t>(ZQB_RACE_LABEL_SIZE) - 1 - len;
    size_t take = std::min(static_cast<size_t>(n), room);
    std::memcpy(buf + len, name, take);
    buf[len + take] = '\0';
    // Stray NULs in a name would hide the rest; a label is for reading only.
    for (size_t i = len; i < len + take; ++i)
        if (buf[i] == '\0') buf[i] = ' ';
    return del_tspace(buf);
}

// Block fields count their offsets from the block's start, while a plan counts from the record's,
// hence the added base. With prefix KR and base 167, the field KBAMEI at 12 becomes the column
// KRKBAMEI at 179. A field whose column the row lacks is passed over.
void plan_block(const Row& row, const RecordLayout& block, int base, const char* prefix,
                const char* suffix, Row::Plan& plan) {
    for (const Field& f : block.fields) {
        if (f.form == Form::kInfo) continue;
        std::string column = std::string(prefix) + f.name + suffix;
        int slot = row.find(column);
        if (slot < 0) continue;
        Field g = f;
        g.offset += base;
        plan.steps.push_back({g, slot});
    }
}

namespace {

constexpr int kTextBytes = 4096;

}  // namespace

// The key buffers are bound by address: they must outlive the reader's use and hold the new key
// before each read. Any select has to come first, because bind_takes works from the columns it
// noted.
bool RowReader::prepare(SQLHDBC hdbc, const std::string& sql, std::initializer_list<char*> keys) {
    hdbc_ = hdbc;
    return st_.prepare(hdbc, sql) && bind_text_keys(st_, keys, ind_) && bind_takes();
}

bool RowReader::prepare(SQLHDBC hdbc, const std::string& sql, Row& params,
                        std::initializer_list<std::string_view> keys) {
    hdbc_ = hdbc;
    ind_.clear();
    return st_.prepare(hdbc, sql) && params.bind_some(st_, keys) && bind_takes();
}

bool RowReader::bind_takes() {
    values_.clear();
    // Sized once before binding, as the statement keeps the addresses of number and ind; growing
    // the vector later would move them.
    values_.resize(takes_.size());
    for (size_t i = 0; i < takes_.size(); ++i) {
        Value& v = values_[i];
        const Take& t = takes_[i];
        bool ok;
        if (into_->is_int(t.slot)) {
            ok = st_.bind_col_int(t.column, &v.number, &v.ind);
        } else {
            v.text = std::make_unique<char[]>(kTextBytes);
            ok = st_.bind_col_text(t.column, v.text.get(), kTextBytes, &v.ind);
        }
        if (!ok) return false;
    }
    // A newly prepared statement has no binding from first_text, so its next call must bind again.
    first_bound_ = false;
    return true;
}

std::string RowReader::select(Row& into, std::initializer_list<const char*> columns) {
    into_ = &into;
    takes_.clear();
    std::string sql = "select ";
    SQLUSMALLINT col = 0;
    for (const char* name : columns) {
        if (col) sql += ",";
        sql += name;
        ++col;
        int slot = into.find(name);
        // The column number counts every name, also those the row lacks. If the second of three
        // names is unknown, the takes hold columns 1 and 3.
        if (slot >= 0) takes_.push_back({col, slot});
    }
    return sql;
}

int RowReader::read() {
    for (SQLLEN& i : ind_) i = SQL_NTS;
    const int r = st_.fetch_first();
    if (r != 1) return r;
    for (size_t i = 0; i < takes_.size(); ++i) {
        const Value& v = values_[i];
        // A NULL leaves the slot untouched, so the caller clears the row first if old values must
        // not show through.
        if (v.ind == SQL_NULL_DATA) continue;
        if (v.text) into_->set_text(takes_[i].slot, v.text.get());
        else into_->set_int(takes_[i].slot, v.number);
    }
    return r;
}

int RowReader::read_same(std::string_view key) {
    // An answer of 0, no row, is remembered too. The key is only compared here: the bound key
    // buffers must hold the same one for the read below.
    if (last_answer_ >= 0 && key == last_key_) {
        for (const Kept& k : kept_) {
            if (k.is_int) into_->set_int(k.slot, k.number);
            else into_->set_text(k.slot, k.text);
        }
        return last_answer_;
    }
    // Forgotten before the read, so that a failure leaves no answer to be repeated and the next
    // call asks the database again.
    last_answer_ = -1;
    kept_.clear();
    int r = read();
    if (r < 0) return r;
    // Every taken slot is kept, also one a NULL (or no row) left cleared:
    // the caller clears the row before each call.
    for (const Take& t : takes_) {
        if (into_->is_int(t.slot)) kept_.push_back({t.slot, true, into_->integer(t.slot), {}});
        else kept_.push_back({t.slot, false, 0, into_->text(t.slot)});
    }
    last_key_ = key;
    last_answer_ = r;
    return r;
}

// A NULL returns 1 and a missing row 0, both with buf empty. The binding takes over values_, so
// after a prepare a reader serves either read or first_text, not both.
int RowReader::first_text(char* buf, int size) {
    buf[0] = '\0';
    if (!first_bound_) {
        // The reader of one column: its first, as a text.
        values_.clear();
        values_.resize(1);
        values_[0].text = std::make_unique<char[]>(kTextBytes);
        if (!st_.bind_col_text(1, values_[0].text.get(), kTextBytes, &values_[0].ind)) return -1;
        first_bound_ = true;
    }
    for (SQLLEN& i : ind_) i = SQL_NTS;
    const int r = st_.fetch_first();
    if (r != 1 || values_[0].ind == SQL_NULL_DATA || size <= 0) return r;
    // Cut as a read into a buffer of that size cuts.
    const size_t n = std::min(std::strlen(values_[0].text.get()), static_cast<size_t>(size - 1));
    std::memcpy(buf, values_[0].text.get(), n);
    buf[n] = '\0';
    return r;
}

}  // namespace tfstore
