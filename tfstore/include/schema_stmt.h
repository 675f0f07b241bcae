#pragma once
// A prepared statement with bound text and integer parameters, for the
// schema, code-table and upgrade sources. Values from files and databases
// reach SQL only through these bindings.
#include <sql.h>
#include <sqlext.h>

#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace tfstore {

class BoundStmt {
public:
    BoundStmt() = default;
    BoundStmt(const BoundStmt&) = delete;
    BoundStmt& operator=(const BoundStmt&) = delete;
    ~BoundStmt();

    // Allocates and prepares (with the Access dialect applied). false on failure.
    bool prepare(SQLHDBC hdbc, std::string_view sql);
    // Parameter values for the next execute, in marker order. A null text
    // binds SQL NULL.
    void clear();
    void text(std::optional<std::string_view> value);
    void integer(int value);
    // Executes with the values given since the last clear(). Closes an open
    // cursor first, so a statement can be run again with new values.
    bool execute();
    // Next row of a query; false at the end or on failure.
    bool fetch();
    // Column (from 1) of the current row as text; nullopt for NULL or failure.
    std::optional<std::string> get_text(int column);
    // Column as an integer; nullopt for NULL or failure.
    std::optional<int> get_int(int column);
    SQLHSTMT handle() const { return h_; }

private:
    struct Param {
        std::string text;
        SQLINTEGER number = 0;
        SQLLEN indicator = 0;
        bool is_int = false;
    };
    SQLHSTMT h_ = SQL_NULL_HSTMT;
    std::deque<Param> params_;  // stable addresses for the driver
};

// One statement run with bound values; the single integer of its first row
// (a count) or nullopt when it failed. No row gives 0.
std::optional<int> count_bound(SQLHDBC hdbc, std::string_view sql,
                               std::initializer_list<std::string_view> values = {});

}  // namespace tfstore
