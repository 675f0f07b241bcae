#pragma once
// Web media: race video playlist addresses, the paddock-photo index and
// photo page addresses, and the tipster lines.
//
// The servers are registry values under Software\turfora\TFLOGIC (scheme
// and host[:port]): MediaServer (photo index, photo pages, tipster file),
// VideoServer (race videos), CommentServer (previous-day comments, https
// only).

struct _tagPHOTOINDEXREC {
    char UMACD[8];  // 7 characters and a zero byte
    char DATE[9];   // YYYYMMDD and a zero byte
};
static_assert(sizeof(_tagPHOTOINDEXREC) == 17);

// The addresses are at most 255 bytes; buffer holds 256.
int make_jraviewer_url(const char* racecode, const char* kai, const char* day, char* buffer);
int make_jraviewer_url_g1(const char* racecode, const char* kai, const char* day, char* buffer);

// Loads the paddock-photo index (a thread procedure). The new index is built
// apart and published whole; an index once handed to a reader stays valid
// until release_photoindex.
void read_photoindex();
const _tagPHOTOINDEXREC* get_photoindex(const char* umacd, const char* date);
// Writes the photo page's address (buffer holds 1024 bytes, the address is
// cut there); the characters written.
int get_photopadock_url(char* buffer, const char* umacd, const char* date, const char* name);
// Waits for a running load, then frees every index.
void release_photoindex();

// The race's 48-character tipster line into line (49 bytes): 1 found, 0 not
// found, a negative code when the download failed.
int get_ysenddat2code(int download, const char* racecode, char* line);

