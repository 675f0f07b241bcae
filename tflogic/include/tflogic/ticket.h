#pragma once
// The bought-ticket book: kbet.dat in the user's folder (seeded from the
// data folder's), held as one sorted table per process and shared between
// programs only through the file.
#include <cstdint>

struct _tagBUYTICKETREC {
    std::int32_t NO;  // sequence number, never stored
    char NEGAHI[8];
    char RACECD[12];
    char KIND[1];
    char UMA1[2], UMA2[2], UMA3[2];
    char KINGAKU[4];
    char RESERVED[1];
};
static_assert(sizeof(_tagBUYTICKETREC) == 36);

// Module row 2: 0 always (a book that does not load leaves no table).
int init_buy_ticket(const char* folder);
void term_buy_ticket();
// Drops this process's changes and loads the book again: 0, or -1 when the
// book failed to load.
int reinit_buy_ticket();
int is_buy_data();
void* get_buy_ticket2year(const char* year);
void* get_buy_ticket2date(const char* date);
void* get_buy_ticket2code(const char* racecode);
int add_buy_ticket(_tagBUYTICKETREC* rec);
int del_buy_ticket(const void* rec);
int wf_buy_ticket();
void* get_old_buyticket(const char* folder);
void delete_bet_file();
int is_bet_file();
void sortno_bet(void* tickets);
int get_buy_ticket_mtime();
