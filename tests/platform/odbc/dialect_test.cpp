// The Access dialect rewrite, as text (its meaning is checked against a real
// database in the database library's tests).
#include <gtest/gtest.h>

#include "odbc/odbc.h"

TEST(Dialect, LeavesPlainSqlAndQuotedTextsAlone) {
    EXPECT_EQ(odbc::to_sqlite("SELECT UMACD,KBAMEI FROM ZQHORSE WHERE KBAMEI Like 'ア%'"),
              "SELECT UMACD , KBAMEI FROM ZQHORSE WHERE KBAMEI LIKE 'ア%'");
    // A quote doubled inside a text, and a text of + and &, stay as written.
    EXPECT_EQ(odbc::to_sqlite("select 'it''s + & 表' from T"), "select 'it''s + & 表' from T");
}

TEST(Dialect, RewritesOperatorsByAccessMeaning) {
    EXPECT_EQ(odbc::to_sqlite("select A & B from T"), "select acc_cat(A, B) from T");
    EXPECT_EQ(odbc::to_sqlite("select A + B from T"), "select acc_add(A, B) from T");
    EXPECT_EQ(odbc::to_sqlite("select 1 + 2 from T"), "select (1 + 2) from T");
    EXPECT_EQ(odbc::to_sqlite("select 7/2 from T"), "select (CAST(7 AS REAL) / 2) from T");
    EXPECT_EQ(odbc::to_sqlite("select Left(A,2), Right(A,1) from T"),
              "select acc_left(A , 2) , acc_right(A , 1) from T");
    EXPECT_EQ(odbc::to_sqlite("select * from T where Mid(A,3,4)+KAI>=2008"),
              "select * from T where acc_add(Mid(A , 3 , 4), KAI) >= CAST(2008 AS NUMERIC)");
    EXPECT_EQ(odbc::to_sqlite("select * from T where KAI='01'"),
              "select * from T where KAI = '01'");
}

TEST(Dialect, MapsAccessColumnTypesInDefinitionsOnly) {
    EXPECT_EQ(odbc::to_sqlite("create table T (M MEMO, L LONG, A TEXT(4))"),
              "create table T(M TEXT , L INTEGER , A TEXT(4))");
    EXPECT_EQ(odbc::to_sqlite("select MEMO from T"), "select MEMO from T");
}
