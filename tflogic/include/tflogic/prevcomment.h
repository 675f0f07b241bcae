#pragma once
// Previous-day comments: fetched from the maker's comment service (https)
// in one request and held as one list per process.
#include <string>

// One comment; every field is a zero-terminated text in its slot.
struct _tagPREVCOMMENTREC {
    char RACECD[13];
    char BASYO[5];
    char RACE[3];
    char RACENAME[31];
    char UMABAN[3];
    char UMACD[8];   // 7 spaces when the name is not in the horse table
    char KBAMEI[31];
    char HEAD[81];
    char BODY[10240];
};
static_assert(sizeof(_tagPREVCOMMENTREC) == 10415);

// n > 0 comments now held; -1 no reply; -2 outside the hours; -10 the
// service has ended; -3 no comment in the reply; -4 no memory. A failure
// keeps the list held before.
int get_prevcomment();
int get_prevcomment_count();
const _tagPREVCOMMENTREC* get_prevcommentdata(int n);
void release_prevcomment();

// The request code: nine random digits and their Luhn check digit.
std::string make_prevcomment_code();
