#pragma once
// The importer of a master table: one row per record, keyed by one column,
// looked up by key, then inserted, replaced or kept by the MKDATE rule, one
// progress text per record. Jockeys, stables, horses and sires are this;
// families with more tables hook in after each write.
#include <functional>
#include <string>
#include <string_view>

#include "zq_held_rows.h"
#include "zq_odbc.h"
#include "zq_register.h"

namespace tfstore {

class MasterHandler : public RecordHandler {
public:
    // The table's columns come from the schema (or are given in columns);
    // the layout's fields fill those of the same name. label_* is the
    // field whose trimmed text names the record in progress texts. indexed:
    // a column that an index of the table holds beside the key and that a
    // newer record nearly always repeats.
    MasterHandler(const RecordLayout& layout, std::string_view table, std::string_view key,
                  const ActionTexts& texts, int label_offset, int label_width, std::string_view indexed = {});
    MasterHandler(const RecordLayout& layout, std::string_view table,
                  std::initializer_list<std::string_view> columns, std::string_view key,
                  const ActionTexts& texts, int label_offset, int label_width);

    bool prepare(SQLHDBC hdbc) final;
    bool record(const char* rec, int position, int count) final;

protected:
    // Values that no single field gives, after the row was filled.
    virtual void complete(const char* /*rec*/) {}
    // More statements of the family.
    virtual bool prepare_more(SQLHDBC /*hdbc*/) { return true; }
    // After the master row was written (inserted when inserted), or held.
    virtual bool after_write(const char* /*rec*/, bool /*inserted*/) { return true; }
    // What a held row keeps to be written from (the family's writer reads
    // it): by default the row's values.
    virtual void keep(const char* /*rec*/, HeldRows::Pending& p) { row_.save(p.values); }
    void finish(bool committed) override {
        if (held_) held_->file_end(committed);
    }

    const RecordLayout& layout_;
    Row row_;
    Row::Plan plan_;
    SQLHDBC hdbc_ = SQL_NULL_HDBC;
    // Inside a batch, a family whose rows wait for its commit (set by
    // prepare_more, keyed by the key alone): the master row is held there,
    // and after_write adds the rows that go with it to held_now_.
    HeldRows* held_ = nullptr;
    HeldRows::Pending* held_now_ = nullptr;

private:
    // Decides against the row held for the key, else the table, by the
    // same rule as the table's road, and holds the row.
    bool hold(const char* rec, Action* action);

    std::string key_, indexed_;
    int key_slot_ = -1;
    ActionTexts texts_;
    int label_offset_, label_width_;
    Stmt insert_, update_;
    UpdateIf replace_same_, replace_;
    Lookup lookup_;
};

// Counts rows with a value and inserts one when there is none: the name
// lists that keep the first name of each code. One adder serves one file.
class ListAdder {
public:
    // columns: the list's columns; the first is the one counted by.
    ListAdder(std::string_view table, std::initializer_list<std::string_view> columns);
    bool prepare(SQLHDBC hdbc);
    Row& row() { return row_; }
    // false on failure (code recorded: 1010 count, 1008 insert).
    bool add();

private:
    Row row_;
    Stmt insert_;
    Lookup count_;
    // Values this file (inside a batch, the batch) found in the list or
    // added to it.
    TextSet own_;
    TextSet* present_ = &own_;
};

// The importers of this family: 1 registered and committed, 0 failed and
// rolled back. import_horse's past_runs: 0 the master (kind 0), 1 the five
// past runs into ZQSEI2 (kind 9).
int import_jockey(SQLHDBC hdbc, const char* path);
int import_stable(SQLHDBC hdbc, const char* path);
int import_horse(SQLHDBC hdbc, const char* path, int past_runs);
int import_sire(SQLHDBC hdbc, const char* path);
int import_pedigree(SQLHDBC hdbc, const char* path);

}  // namespace tfstore
