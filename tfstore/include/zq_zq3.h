#pragma once
// The third-generation files: the line importers of the supplementary
// files (kinds 23 to 26 and the second pass over kinds 5, 12 and 13), the
// pedigree charts (kind 27) and the register of downloaded files.
#include "zq_register.h"

// --- exports -----------------------------------------------------------------

// Records that the file name of type typecd was downloaded today (the row
// is added or replaced) on the current connection and commits. 1 stored; 0
// failed (rolled back).
int ZQB_SetDownloadfileZq3(const char* name, const char* typecd);
// 1 when the file name was registered on or after date (yyyymmdd, compared
// byte by byte), else 0.
int ZQB_IsDownloadedZq3(const char* name, const char* date);

namespace tfstore {

// The road of the files read as lines: each record is a line of exactly
// record_length bytes (CR LF included); count = file length /
// record_length lines are read, a trailing piece is ignored. A line that
// ends sooner (a line feed inside the record, or the end of the file) is
// refused with 1007 before the handler sees it, so no record is ever made
// of bytes left from an earlier one. The handler decides about
// transactions inside the file; the road commits at the end and rolls back
// on a failure (1006, 1007 or the handler's code). 1 read to the end.
int run_line_file(SQLHDBC hdbc, const char* path, int record_length, RecordHandler& handler);

}  // namespace tfstore
