#pragma once
// A test's own copy of the sample world opened as the main database, with
// the data folder's paths and the code table loaded, and small SQL helpers
// for reading what the database holds and for making odd rows.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "odbc/odbc.h"
#include "record_array.h"
#include "sample_data.h"
#include "sql_rows.h"
#include "tfbase/records.h"
#include "tflogic/code_table.h"
#include "tflogic/db.h"
#include "tflogic/frame.h"
#include "tflogic/spdenma.h"
#include "win/path.h"
#include "zq_catalog.h"
#include "zq_odbc.h"
#include "zq_query.h"

namespace logictest {

using testsupport::Records;
using testsupport::field;
#define FIELD(rec, name) logictest::field((rec).name, sizeof((rec).name))

// A race of the sample world, looked up by the race tests.
constexpr const char* kRace = "002008010503";

class QueryWorld : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        data_ = sample_data_copy(std::string("q-") + info->name());
        dbf_ = data_.parent_path().parent_path() / "dbf";
        ASSERT_EQ(ZQB_start_c(win::from_fs_path(dbf_ / "zq3db.mdb").c_str()), 1);
        ASSERT_EQ(init_db_ex(win::from_fs_path(data_).c_str(), 0), 0);
        ASSERT_EQ(init_code_table(), 0);
    }
    void TearDown() override {
        term_denmatn();
        term_code_table();
        ZQB_end();
    }
    static sqltest::Rows rows(const std::string& sql) { return sqltest::rows(get_current_hdbc(), sql); }
    static std::string value(const std::string& sql) {
        auto r = rows(sql);
        return r.empty() || r[0].empty() ? std::string("<none>") : r[0][0].value_or("<null>");
    }
    // Runs a changing statement and commits it.
    static void exec(const std::string& sql) {
        SQLHSTMT st = nullptr;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, get_current_hdbc(), &st)));
        SQLRETURN rc = odbc::exec_direct(st, sql);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        ASSERT_TRUE(SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) << sql;
        ASSERT_EQ(ZQB_commit(1), 0);
    }
    std::string data_path() const { return win::from_fs_path(data_); }

    std::filesystem::path data_, dbf_;
};

// The column names of a catalogue number's select list.
inline std::vector<std::string> select_columns(int no) {
    std::string text = zqb_select_text(no);
    size_t from = text.find("SELECT ") + 7, to = text.find(" FROM ");
    std::vector<std::string> cols;
    std::string list = text.substr(from, to - from), cur;
    for (char c : list + ",") {
        if (c == ',') {
            cols.push_back(cur);
            cur.clear();
        } else if (c != ' ') {
            cur += c;
        }
    }
    return cols;
}

// The field as the layout writes a value: padded, cut, aligned.
inline std::string expect_field(const std::string& v, const ColumnLayout& l) {
    std::string f(static_cast<size_t>(l.width), static_cast<char>(l.pad));
    size_t n = std::min(v.size(), f.size());
    if (l.right) f.replace(f.size() - n, n, v.substr(0, n));
    else f.replace(0, n, v.substr(0, n));
    return f;
}

// Each stored column of a catalogue number's select list against the same
// row read by SQL (from_where: "from T where ..." naming one row).
inline void check_layout(const void* record, const ColumnLayout* layout, int columns, int no,
                         const std::string& from_where) {
    auto cols = select_columns(no);
    ASSERT_EQ(static_cast<int>(cols.size()), columns) << "catalogue " << no;
    std::string list;
    for (const auto& c : cols) list += (list.empty() ? "" : ",") + c;
    auto r = sqltest::rows(get_current_hdbc(), "select " + list + " " + from_where);
    ASSERT_EQ(r.size(), 1u) << from_where;
    const char* rec = static_cast<const char*>(record);
    int stored = 0;
    for (int j = 0; j < columns; ++j) {
        const ColumnLayout& l = layout[j];
        if (!l.width) continue;
        ++stored;
        EXPECT_EQ(std::string(rec + l.offset, static_cast<size_t>(l.width)), expect_field(r[0][j].value_or(""), l))
            << "column " << cols[static_cast<size_t>(j)] << " at " << l.offset;
    }
    EXPECT_GT(stored, 0);
}

}  // namespace logictest
