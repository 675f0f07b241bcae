// Special race cards and runner changes.
#include "tflogic/spdenma.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tfbase/system.h"
#include "tflogic/coord.h"
#include "tflogic/db.h"
#include "tflogic/denma.h"
#include "tflogic/master.h"
#include "win/clock.h"
#include "win/file.h"
#include "win/path.h"

namespace {

// Record sizes in denmasp.dat, which conv_spdenma_old reads by byte offset rather than through a
// struct.
constexpr int kOldCardSize = 4044;
constexpr int kOldRunnerSize = 40;

// An empty folder gives the bare name, and a separator already at the end is not doubled.
std::string join(const std::string& folder, const char* name) {
    if (folder.empty() || folder.back() == '/' || folder.back() == '\\') return folder + name;
    return folder + "/" + name;
}

std::string data_file(const char* name) { return join(get_data_path(), name); }

// The whole file; nullopt when it cannot be opened or read.
std::optional<std::string> read_file(const std::string& path) {
    std::string bytes;
    if (!win::read_file(win::to_fs_path(path), bytes)) return std::nullopt;
    return bytes;
}

// Replaces the target whole, so a failed or cut write leaves it as it was.
bool replace_file(const std::string& target, const std::string& bytes) {
    std::error_code ec;
    return win::write_file_atomic(win::to_fs_path(target), bytes, ec);
}

// The complete cards of the file; nullopt when it cannot be read.
std::optional<std::vector<_tagSPDENMA>> read_cards(const std::string& path) {
    auto bytes = read_file(path);
    if (!bytes) return std::nullopt;
    // The division rounds down, so an incomplete card at the end of the file is dropped.
    std::vector<_tagSPDENMA> cards(bytes->size() / sizeof(_tagSPDENMA));
    if (!cards.empty()) std::memcpy(cards.data(), bytes->data(), cards.size() * sizeof(_tagSPDENMA));
    return cards;
}

// Writes the whole list over the stored one, so callers must pass the cards they want kept as well
// as the changed one.
bool write_cards(const std::vector<_tagSPDENMA>& cards) {
    std::string bytes(reinterpret_cast<const char*>(cards.data()), cards.size() * sizeof(_tagSPDENMA));
    return replace_file(data_file("denmasp2.dat"), bytes);
}

// Gives 0 for a number with a non-digit in it; set_spdenma then leaves it out when choosing a new
// number.
int card_number(const _tagSPDENMA& c) {
    for (char ch : c.head.NO)
        if (ch < '0' || ch > '9') return 0;
    return mui(c.head.NO, 4);
}

// The text goes through a buffer because snprintf adds a NUL, which would spill past the four
// bytes of NO. 12 becomes "0012".
void put_number(_tagSPDENMA& c, int n) {
    char b[16];
    std::snprintf(b, sizeof b, "%04d", n);
    std::memcpy(c.head.NO, b, 4);
}

// Fills a record converted from a card with spaces and puts its race code
// (place, number, today's month and day, two spaces), today's year (in the
// format given) and the card's meeting and day.
void start_special(void* rec, size_t size, char* racecd, const SpdenmaHead& h, char* year, const char* format,
                   char* kai, char* kaisai) {
    win::LocalTime now = win::local_time();
    // This wipes the record, so callers must set their own fields after the call.
    std::memset(rec, ' ', size);
    char b[16];
    // 5 March gives "0305". With place and number before it that fills 10 bytes of the race code;
    // the last two keep the spaces from the fill.
    std::snprintf(b, sizeof b, "%02d%02d", now.month, now.day);
    std::memcpy(racecd, h.BASYOCD, 2);
    std::memcpy(racecd + 2, h.NO, 4);
    std::memcpy(racecd + 6, b, 4);
    std::snprintf(b, sizeof b, format, now.year);
    std::memcpy(year, b, 4);
    std::memcpy(kai, h.KAI, 2);
    std::memcpy(kaisai, h.KAISAI, 2);
}

// A count rather than a flag: after two tn_lock calls, one tn_unlock still leaves it at 1.
int delete_lock = 0;

// Runner changes, sorted by the 14-byte key; nullopt until loaded.
std::optional<std::vector<_tagDENMATNREC>> tn_table;
// Set by init_denmatn and used again by write_denmatn2disk, which refuses to write while it is
// empty.
std::string tn_folder;

// The 14 bytes run from RACECD (12) on into UMABAN (2), so the order is by race, then by runner
// number. The comparison relies on the two fields being adjacent.
bool key_less(const _tagDENMATNREC& a, const _tagDENMATNREC& b) { return std::memcmp(a.RACECD, b.RACECD, 14) < 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Special cards.

void* get_spdenma_name_all() {
    // Copies just the heads of the stored cards. An unreadable file gives nullptr, whereas a
    // readable one without cards gives an allocation of zero records.
    auto cards = read_cards(data_file("denmasp2.dat"));
    if (!cards) return nullptr;
    auto* heads = static_cast<SpdenmaHead*>(alloc_data(sizeof(SpdenmaHead), static_cast<int>(cards->size())));
    if (!heads) return nullptr;
    for (size_t i = 0; i < cards->size(); ++i) heads[i] = (*cards)[i].head;
    return heads;
}

void* get_spdenma(const char* number) {
    // The four bytes are compared without a terminator, so a shorter string such as "12" is
    // refused here.
    if (!number || std::memchr(number, 0, 4)) return nullptr;
    auto cards = read_cards(data_file("denmasp2.dat"));
    if (!cards) return nullptr;
    for (const _tagSPDENMA& c : *cards) {
        if (std::memcmp(c.head.NO, number, 4) != 0) continue;
        auto* one = static_cast<_tagSPDENMA*>(alloc_data(sizeof(_tagSPDENMA), 1));
        if (one) *one = c;
        return one;
    }
    // Not found is told apart from failure: zero records here, nullptr for a bad number or an
    // unreadable file.
    return alloc_data(sizeof(_tagSPDENMA), 0);
}

// Replaces the stored card with the same number, or adds the card under a new number and writes
// that number back to the caller. A card whose TOKU15 starts with a space or NUL is refused.
int set_spdenma(_tagSPDENMA* card) {
    if (!card || card->head.TOKU15[0] == ' ' || card->head.TOKU15[0] == 0) return -1;
    std::vector<_tagSPDENMA> cards;
    std::string path = data_file("denmasp2.dat");
    // Without a file the list starts empty. A file that exists but cannot be read must stop the
    // call, or the write would replace its cards with this one alone.
    if (is_fileexist(path.c_str())) {
        auto stored = read_cards(path);
        if (!stored) return -1;
        cards = std::move(*stored);
    }
    bool replaced = false;
    for (_tagSPDENMA& c : cards) {
        if (std::memcmp(c.head.NO, card->head.NO, 4) == 0) {
            c = *card;
            replaced = true;
            break;
        }
    }
    if (!replaced) {
        // After the highest number; past 0999 the lowest free one.
        std::vector<bool> used(spdenma_max_cards + 1, false);
        // Cards 0001 and 0003 give the new card 4; the gap at 2 is used once the numbers above
        // have run out.
        int highest = 0;
        for (const _tagSPDENMA& c : cards) {
            int n = card_number(c);
            if (n > 0 && n <= spdenma_max_cards) used[static_cast<size_t>(n)] = true;
            highest = std::max(highest, n);
        }
        int n = highest + 1;
        if (n > spdenma_max_cards) {
            n = 0;
            for (int k = 1; k <= spdenma_max_cards && !n; ++k)
                if (!used[static_cast<size_t>(k)]) n = k;
            // Every number from 1 to the limit is taken.
            if (!n) return -1;
        }
        // The number goes into a copy first; the caller's card changes after the write has
        // succeeded, so a failure leaves it as it was.
        _tagSPDENMA added = *card;
        put_number(added, n);
        cards.push_back(added);
        if (!write_cards(cards)) return -1;
        put_number(*card, n);
        return 0;
    }
    return write_cards(cards) ? 0 : -1;
}

// A number that matches no card still rewrites the file and returns 0.
int del_spdenma(const char* number) {
    if (!number || std::memchr(number, 0, 4)) return -1;
    auto cards = read_cards(data_file("denmasp2.dat"));
    if (!cards) return -1;
    // The other cards keep their numbers: race codes held by tickets, marks
    // and memos name them.
    std::erase_if(*cards, [&](const _tagSPDENMA& c) { return std::memcmp(c.head.NO, number, 4) == 0; });
    return write_cards(*cards) ? 0 : -1;
}

// Converts denmasp.dat into denmasp2.dat, filling in names from the masters. Without the old file
// it returns 0 at once, so calling it again after a successful conversion does nothing.
int conv_spdenma_old() {
    auto old = read_file(data_file("denmasp.dat"));
    if (!old) return 0;
    std::vector<_tagSPDENMA> cards;
    int counter = 1;
    size_t n_old = old->size() / kOldCardSize;
    for (size_t r = 0; r < n_old && counter <= spdenma_max_cards; ++r) {
        const char* src = old->data() + r * kOldCardSize;
        _tagSPDENMA c;
        // Runner slots that are not filled below, and names the masters cannot supply, stay as
        // spaces.
        std::memset(&c, ' ', sizeof c);
        std::memcpy(&c.head, src, sizeof c.head);
        put_number(c, counter++);
        for (int i = 0; i < spdenma_max_runners; ++i) {
            const char* e = src + sizeof(SpdenmaHead) + i * kOldRunnerSize;
            // A blank first byte ends the runner list.
            if (e[0] == ' ') break;
            SpdenmaRunner& u = c.runner[i];
            // The fields lie end to end: 7 + 1 + 2 + 3 + 5 + 5 + 1 = 24 bytes of the 40 are read.
            std::memcpy(u.UMACD, e, 7);
            u.SEIBET[0] = e[7];
            std::memcpy(u.NENREI, e + 8, 2);
            std::memcpy(u.KINRYO, e + 10, 3);
            std::memcpy(u.BKISYCD, e + 13, 5);
            std::memcpy(u.BKYUSCD, e + 18, 5);
            u.BYOSO[0] = e[23];
            if (auto* h = static_cast<_tagZQBUMAREC*>(get_uma2code(u.UMACD))) {
                if (get_rec_size(h) == 1) {
                    std::memcpy(u.KBAMEI, h->KBAMEI, 30);
                    std::memcpy(u.UMAKICD, h->UMAKICD, 2);
                    std::memcpy(u.KYUSYA, h->KYUSYA, 32);
                    std::memcpy(u.BKYUSYA, h->BKYUSYA, 8);
                    std::memcpy(u.KYSYOZOK, h->KYSYOZOK, 2);
                    std::memcpy(u.RTMKMM, h->RTMKMM, 1);
                }
                release_data(h);
            }
            if (auto* j = static_cast<_tagJOCKEYREC*>(get_jockey2code(u.BKISYCD))) {
                if (get_rec_size(j) >= 1) {
                    std::memcpy(u.KISYU, j->KISYU, 32);
                    std::memcpy(u.BKISYU, j->BKISYU, 8);
                }
                release_data(j);
            }
        }
        cards.push_back(c);
    }
    // Cards already in the newer file follow the converted ones and are renumbered: after three
    // old cards the first becomes 0004.
    if (auto newer = read_cards(data_file("denmasp2.dat"))) {
        for (_tagSPDENMA c : *newer) {
            if (counter > spdenma_max_cards) break;
            put_number(c, counter++);
            cards.push_back(c);
        }
    }
    // On failure the old file is still there, so the conversion can be tried again.
    if (!write_cards(cards)) return -1;
    // Only once the converted file is in place.
    std::remove(win::to_fs_path(data_file("denmasp.dat")).c_str());
    return 0;
}

// Both characters must be digits: "08" gives 8, while "8 " or " 8" gives 0.
int spdenma_runners(const _tagSPDENMA* card) {
    if (!card) return 0;
    const char* t = card->head.TOSU;
    if (t[0] < '0' || t[0] > '9' || t[1] < '0' || t[1] > '9') return 0;
    return (t[0] - '0') * 10 + (t[1] - '0');
}

// Builds a race record from the card's head. Fields set neither here nor by start_special stay as
// spaces.
int conv_tn2rd(void* out, const _tagSPDENMA* card) {
    if (!out || !card) return -1;
    auto* r = static_cast<_tagRACEDREC*>(out);
    const SpdenmaHead& h = card->head;
    start_special(r, sizeof *r, r->RACECD, h, r->NE, "%4d", r->KAI, r->KAISAI);
    r->HIRSYO[0] = h.HIRSYO[0];
    if (h.HIRSYO[0] == '1') r->NSEIGEN[0] = '0';
    std::memcpy(r->TOKU15, h.TOKU15, 30);
    // TOKU7 takes the first 14 bytes of the same 30-byte name.
    std::memcpy(r->TOKU7, h.TOKU15, 14);
    r->SHIBADA[0] = h.SHIBADA[0];
    r->USA[0] = h.USA[0];
    r->UTISOTO[0] = h.UTISOTO[0];
    r->COURSE[0] = h.COURSE[0];
    std::memcpy(r->KYORI, h.KYORI, 4);
    std::memcpy(r->TOSU, h.TOSU, 2);
    r->CYUTI[0] = '0';
    r->IPNTOK[0] = '1';
    std::memcpy(r->TRITOS, "00", 2);
    std::memcpy(r->FIXED, "00000000", 8);
    return 0;
}

// Builds the runner record for one place on the card, counted from 0. An index at or past the
// count in TOSU is refused.
int conv_tn2rdh(void* out, const _tagSPDENMA* card, int index) {
    if (!out || !card) return -1;
    int n = spdenma_runners(card);
    if (index < 0 || index >= n) return -1;
    // Up to 8 runners one per bracket; beyond, the last brackets take one
    // more each.
    int bracket = index + 1;
    if (n > 8) {
        // With 14 runners base is 1 and extra 6, so brackets 1 and 2 hold one runner and 3 to 8
        // hold two. Index 5 then falls in bracket 4, which covers indexes 4 and 5.
        int base = n / 8, extra = n % 8, first = 0;
        for (int b = 1; b <= 8; ++b) {
            int size = base + (b > 8 - extra ? 1 : 0);
            if (index < first + size) {
                bracket = b;
                break;
            }
            first += size;
        }
    }
    auto* r = static_cast<_tagRACEDHREC*>(out);
    const SpdenmaHead& h = card->head;
    const SpdenmaRunner& u = card->runner[index];
    start_special(r, sizeof *r, r->RACECD, h, r->SPNE, "%04d", r->SPKAI, r->SPKAISAI);
    char b[16];
    r->WAKBAN[0] = static_cast<char>('0' + bracket);
    std::snprintf(b, sizeof b, "%02d", index + 1);
    std::memcpy(r->UMABAN, b, 2);
    std::memcpy(r->UMACD, u.UMACD, 7);
    std::memcpy(r->KBAMEI, u.KBAMEI, 30);
    std::memcpy(r->UMAKICD, u.UMAKICD, 2);
    r->SEIBET[0] = u.SEIBET[0];
    std::memcpy(r->NENREI, u.NENREI, 2);
    std::memcpy(r->KINRYO, u.KINRYO, 3);
    // A blank jockey code becomes 99999, and the name fields keep their spaces.
    if (std::memcmp(u.BKISYCD, "     ", 5) == 0) {
        std::memcpy(r->BKISYCD, "99999", 5);
    } else {
        std::memcpy(r->BKISYCD, u.BKISYCD, 5);
        std::memcpy(r->KISYU, u.KISYU, 32);
        std::memcpy(r->BKISYU, u.BKISYU, 8);
    }
    std::memcpy(r->BKYUSCD, u.BKYUSCD, 5);
    std::memcpy(r->KYUSYA, u.KYUSYA, 32);
    std::memcpy(r->BKYUSYA, u.BKYUSYA, 8);
    std::memcpy(r->KYSYOZOK, u.KYSYOZOK, 2);
    r->RTMKMM[0] = u.RTMKMM[0];
    r->BYOSO[0] = u.BYOSO[0];
    std::memcpy(r->FIXED, "00000000", 8);
    // The owner names are taken from the horse's master record; without exactly one record they
    // stay blank.
    if (auto* horse = static_cast<_tagZQBUMAREC*>(get_uma2code(u.UMACD))) {
        if (get_rec_size(horse) == 1) {
            std::memcpy(r->BANUSI, horse->BANUSI, 40);
            std::memcpy(r->BBANUSI, horse->BBANUSI, 20);
        }
        release_data(horse);
    }
    // The lookup takes the code from the card, not the 99999 that may have been put in the record.
    if (auto* j = static_cast<_tagJOCKEYREC*>(get_jockey2code(u.BKISYCD))) {
        if (get_rec_size(j) == 1) {
            r->TOUZAI[0] = j->TOUZAI[0];
            std::memcpy(r->KISYOZOK, j->KISYOZOK, 2);
            std::memcpy(r->BKKYUSCD, j->BKKYUSCD, 5);
            r->MINARAI[0] = j->MINARAI[0];
        }
        release_data(j);
    }
    return 0;
}

int is_tn_dellock() { return delete_lock; }
// Returns the count after the change, as tn_unlock does.
int tn_lock() { return ++delete_lock; }
int tn_unlock() { return --delete_lock; }

// ---------------------------------------------------------------------------
// Runner changes.

int init_denmatn(const char* folder) {
    // The old table goes first, so a failed read leaves no changes from an earlier folder.
    tn_table.reset();
    tn_folder = folder ? folder : "";
    auto bytes = read_file(join(tn_folder, "dtrnr.dat"));
    // An absent file is no error: the table stays unloaded, lookups find nothing, and
    // set_denmatn_ex can still start a new one.
    if (!bytes) return 0;
    std::vector<_tagDENMATNREC> recs(bytes->size() / sizeof(_tagDENMATNREC));
    if (!recs.empty()) std::memcpy(recs.data(), bytes->data(), recs.size() * sizeof(_tagDENMATNREC));
    // Lookups halve the table: it is put in key order whatever the file held.
    std::stable_sort(recs.begin(), recs.end(), key_less);
    tn_table = std::move(recs);
    return 0;
}

// Changes not yet written with write_denmatn2disk are lost.
void term_denmatn() { tn_table.reset(); }

// Finds the change for one runner of a race; the second argument is ignored. nullptr covers a
// locked system, an unloaded table, bad codes and no match alike.
void* get_denmatn2code(const char* racecode, const char*, const char* umaban) {
    if (is_locked() || !tn_table) return nullptr;
    if (!racecode || !umaban || std::memchr(racecode, 0, 12) || std::memchr(umaban, 0, 2)) return nullptr;
    if (racecode[10] == '0' && racecode[11] == '0') return nullptr;
    _tagDENMATNREC key{};
    std::memcpy(key.RACECD, racecode, 12);
    std::memcpy(key.UMABAN, umaban, 2);
    auto it = std::lower_bound(tn_table->begin(), tn_table->end(), key, key_less);
    // lower_bound gives the first key not below the one sought, which may be a later one, so
    // equality has to be checked as well.
    if (it == tn_table->end() || key_less(key, *it)) return nullptr;
    // The caller gets a copy, which later changes to the table do not touch.
    auto* copy = static_cast<_tagDENMATNREC*>(alloc_data(sizeof(_tagDENMATNREC), 1));
    if (copy) *copy = *it;
    return copy;
}

// Adds or replaces a change, or removes it when del is set. Removing a key that is not there also
// returns 0. This touches memory alone; write_denmatn2disk stores it.
int set_denmatn_ex(const _tagDENMATNREC* rec, int del) {
    if (is_locked() || !rec) return -1;
    if (!tn_table) tn_table.emplace();
    auto it = std::lower_bound(tn_table->begin(), tn_table->end(), *rec, key_less);
    bool found = it != tn_table->end() && !key_less(*rec, *it);
    if (found) {
        if (del) tn_table->erase(it);
        else *it = *rec;
    } else if (!del) {
        // Inserting at the position found keeps the key order that the lookups depend on.
        tn_table->insert(it, *rec);
    }
    return 0;
}

int write_denmatn2disk() {
    if (is_locked() || tn_folder.empty()) return -1;
    std::string bytes;
    // An unloaded table is written as an empty file.
    if (tn_table)
        bytes.assign(reinterpret_cast<const char*>(tn_table->data()), tn_table->size() * sizeof(_tagDENMATNREC));
    return replace_file(join(tn_folder, "dtrnr.dat"), bytes) ? 0 : -1;
}
