#pragma once
// One prediction theory in memory: a name and up to 20 weighted items, each
// an item number of the catalogue (KTheories) with up to three parameters.
// The record is the store's own (tflogic/theory.h); its layout is fixed by
// the user databases and files that hold it.
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <type_traits>

#include "tflogic/theory.h"

static_assert(std::is_standard_layout_v<_tagTHITEM> && sizeof(_tagTHITEM) == 20);
static_assert(offsetof(_tagTHITEM, ITEM) == 0 && offsetof(_tagTHITEM, VALUE) == 4 &&
              offsetof(_tagTHITEM, PARAM) == 8);
static_assert(std::is_standard_layout_v<_tagTHEORYREC> && sizeof(_tagTHEORYREC) == 536);
static_assert(offsetof(_tagTHEORYREC, CODE) == 0 && offsetof(_tagTHEORYREC, NAME) == 4 &&
              offsetof(_tagTHEORYREC, COUNT) == 132 && offsetof(_tagTHEORYREC, ITEMS) == 136);

class KTheory {
public:
    // Bytes of the title that count; the rest of NAME is never read.
    static constexpr int title_size = 60;

    KTheory();
    // Copies the record; null gives an empty theory with code -1.
    explicit KTheory(_tagTHEORYREC* record);
    KTheory(const KTheory&) = default;
    KTheory& operator=(const KTheory&) = default;
    virtual ~KTheory();

    virtual int getcode();
    // The title's first 60 bytes without trailing blanks.
    virtual std::string getname();
    virtual int getitemcount();
    // -1 when i is outside the items held.
    virtual int getitemno(int i);
    virtual int getitemvalue(int i);
    virtual int getitemparam(int i, int k);
    virtual void setcode(int code);
    // At most 60 bytes, cut at a character boundary, blank-padded.
    virtual void settitle(char* text);
    // Does nothing on a theory that already holds 20 items.
    virtual void additem(int no, int value, int param0, int param1);
    virtual void clear();
    virtual void print(std::ostream& out);

    // Theories are kept in standard vectors; they have no order.
    bool operator==(const KTheory&) const { return true; }
    bool operator<(const KTheory&) const { return false; }

    // The items held: COUNT read into 0..20, so a bad record is never read
    // past its array.
    int held() const;

    _tagTHEORYREC theory;
};
