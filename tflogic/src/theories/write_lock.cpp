// A transaction that takes the write lock before its first statement.
#include "odbc/odbc.h"
#include "theorydb.h"
#include "zq_odbc.h"

bool tflogic_detail::begin_write_transaction() { return odbc::begin_write(get_current_hdbc()); }
