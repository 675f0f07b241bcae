#pragma once
// A complete new main database in a temporary folder, opened for
// registration, with the progress texts of the registrations recorded.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "recwriter.h"
#include "schema.h"
#include "sql_rows.h"
#include "win/text.h"
#include "zq_fixture.h"
#include "zq_odbc.h"
#include "zq_register.h"

struct Progress {
    int position;
    int total;
    std::string text;  // CP932, as reported
};

class RegDb : public ::testing::Test {
protected:
    TempDir dir;
    std::string db;
    static inline std::vector<Progress> progress;

    static int on_progress(int position, int total, const char* text) {
        progress.push_back({position, total, text});
        return 0;
    }

    void SetUp() override {
        db = (dir.path / "zq3db.mdb").string();
        ASSERT_EQ(ZQB_mk_newDB(db.c_str()), 1);
        ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
        progress.clear();
        ZQB_SetUpdateAnswer(nullptr);
        zqb_set_last_error(0);
    }
    void TearDown() override {
        ZQB_end();
        ZQB_SetUpdateAnswer(nullptr);
    }

    std::string file(const std::string& name, const std::string& data) {
        std::string path = (dir.path / name).string();
        recwriter::write_file(path, data);
        return path;
    }
    std::string file(const std::string& name, const std::vector<recwriter::Record>& records) {
        return file(name, recwriter::join(records));
    }

    int reg(int kind, const std::string& path) {
        progress.clear();
        return ZQB_register(kind, path.c_str(), &on_progress, nullptr);
    }

    // Every row of a query; NULL values are nullopt.
    sqltest::Rows query(const std::string& sql) { return sqltest::rows(get_current_hdbc(), sql); }
    // First column of the first row; "<none>" without a row.
    std::optional<std::string> one(const std::string& sql) {
        auto r = query(sql);
        if (r.empty()) return std::string("<none>");
        return r[0][0];
    }
    int count(const std::string& table) { return std::stoi(*one("select count(*) from " + table)); }
    // A progress text for messages (UTF-8).
    static std::string u(const std::string& cp932) { return win::cp932_to_utf8(cp932); }
};
