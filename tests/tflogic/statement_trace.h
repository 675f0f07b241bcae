#pragma once
// Every statement text a connection's SQLite starts while the trace lives
// (the unexpanded text: markers, not their values), read from the SQLite
// the driver runs, for the tests that no typed text stands in a statement.
#include <sqlite3.h>

#include <string>
#include <vector>

#include "odbc/odbc.h"

namespace logictest {

class StatementTrace {
public:
    explicit StatementTrace(SQLHDBC hdbc) : db_(static_cast<sqlite3*>(odbc::sqlite_handle(hdbc))) {
        if (db_) sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &StatementTrace::seen, this);
    }
    ~StatementTrace() {
        if (db_) sqlite3_trace_v2(db_, 0, nullptr, nullptr);
    }
    StatementTrace(const StatementTrace&) = delete;
    StatementTrace& operator=(const StatementTrace&) = delete;
    bool active() const { return db_ != nullptr; }
    const std::vector<std::string>& texts() const { return texts_; }

private:
    static int seen(unsigned, void* self, void*, void* text) {
        if (text) static_cast<StatementTrace*>(self)->texts_.emplace_back(static_cast<const char*>(text));
        return 0;
    }
    sqlite3* db_;
    std::vector<std::string> texts_;
};

}  // namespace logictest
