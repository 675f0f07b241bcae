#pragma once
// The theory store: the user's prediction theories, their items, item
// parameters, categories and tags, and the filter set of theory codes, in
// the user database. Every operation makes the user database current for
// its own work and the main one again before it returns. Texts are CP932
// and go into the statements as bound values, so any text is stored and
// found exactly.
#include <cstdint>

struct _tagTHEORYMREC {
    std::int32_t CODE;
    char UID[9];
    char NAME[128];
    char UNUSED1[3];
    std::int32_t UCOUNT;
    char UDATE[15];
    char MDATE[15];
    char CDATE[15];
    char UNUSED2[3];
};
static_assert(sizeof(_tagTHEORYMREC) == 196);

struct _tagTHITEM {
    std::int32_t ITEM, VALUE, PARAM[3];
};
inline constexpr int theory_max_items = 20;
inline constexpr int theory_max_params = 3;
struct _tagTHEORYREC {
    std::int32_t CODE;
    char NAME[128];
    std::int32_t COUNT;
    _tagTHITEM ITEMS[theory_max_items];
};
static_assert(sizeof(_tagTHEORYREC) == 536);

struct _tagTHEORYLISTREC {
    std::int32_t CODE;
    char NAME[128];
};
struct _tagTHITEMROWREC {
    std::int32_t CODE, ITEMNO, ITEM, IVALUE;
};
struct _tagTHPARAMROWREC {
    std::int32_t CODE, ITEMNO, PARAMNO, PVALUE;
};
struct _tagTHNAMEREC {
    std::int32_t NO;
    char TEXT[256];
};
static_assert(sizeof(_tagTHEORYLISTREC) == 132 && sizeof(_tagTHNAMEREC) == 260);

// Creating.
int add_theory_master(_tagTHEORYMREC* m);
int add_theory_item(const _tagTHITEMROWREC* rows, int n);
int add_theory_itemparam(const _tagTHPARAMROWREC* rows, int n);
int add_theory_category(int code, int cno, int replace);
int add_theory_tag(int code, const char* tag);
int get_categoryno(const char* name);
int set_theory_oldtype(_tagTHEORYREC* theory, int mode);

// A whole theory for store_theory_whole: its master row, item rows with
// their parameter rows (the CODE fields are the store's business), its
// category links and its tags.
struct TheoryWhole {
    // CODE below 0 adds a new theory (its new code is written back, CDATE
    // kept when set, else now); otherwise that live theory's NAME and UID
    // are replaced and its items and parameters with them.
    _tagTHEORYMREC master{};
    const _tagTHITEMROWREC* items = nullptr;
    int item_count = 0;
    const _tagTHPARAMROWREC* params = nullptr;
    int param_count = 0;
    // NO above 0 links that category; otherwise the live category of the
    // name TEXT, made when missing.
    const _tagTHNAMEREC* categories = nullptr;
    int category_count = 0;
    const char* const* tags = nullptr;
    int tag_count = 0;
    // Replacing: non-zero keeps the theory's category links and tags (those
    // given are added); 0 drops them first.
    int keep_links = 0;
};
// Stores the whole theory in one transaction that holds the write lock
// from its start (a second writer waits for it): the code, or -1 with
// nothing changed.
int store_theory_whole(TheoryWhole* t);

// Changing.
int update_theory_master(_tagTHEORYMREC* m);
int update_theory_master_uid(int code, const char* uid);
int update_theory_master_used(int code);
int rebirth_theory(int code);
int renum_theorycode(int new_code, int old_code);

// Deleting.
int delete_theory(int code);
int delete_theories(const int* codes, int n);
// 6, or 5 with keep_master; -1 (nothing removed) when a statement failed.
int delete_complete_theorydata(int code, int keep_master);
int delete_category(const char* name);
int erase_deleted_data();

// Reading.
void* get_zqtheory_m(int code, int deleted);
void* get_theory_master(int deleted);
void* get_theory_all();
void* get_theory(int code);
void* get_zqitems(int code);
int get_zqitemcount(int code);
void* get_zqitemparams(int code);
void* get_zqitemparam(int code, int itemno);
void* get_category_all();
void* get_zqthcategory(int code);
int get_zqthcategory2theory_count(int cno);
char* get_zqthcategories_str(int code);
void* get_zqthtag(int code);
int get_theory_count();
int get_theory_usedcount();
int get_theoryname_count(char* out, const char* name);

// Filter set and codes. The builders answer a sub-select in a buffer of
// their own (null for a text they cannot take: dates of other than 8
// digits, item lists of other than digits and commas, texts too long);
// set_usedcode_subquery_res takes only what a builder answered last.
const char* make_usecode_subquery_theoryname(const char* text);
const char* make_usecode_subquery_tag(const char* text);
const char* make_usecode_subquery_category(const char* name);
const char* make_usecode_subquery_date(const char* from, const char* to);
const char* make_usecode_subquery_itemcode(const char* items);
int set_usedcode_subquery_res(const char* subquery, int mode);
int delete_usedcodes();
// The new code; -1 when the sequence could not advance.
int get_nextcode();
int set_nextcode(int n);
