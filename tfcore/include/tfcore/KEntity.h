#pragma once
// What the horse, jockey, stable and sire classes share: the search-result
// row over one master record (borrowed from the search, or an owned copy),
// the ratio texts of the rows and profiles, and the profile's runs, totals,
// watch mark and update text.
#include <cstring>
#include <iosfwd>
#include <new>
#include <string>
#include <vector>

#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tfcore/KList.h"
#include "tfcore/KMainObject.h"
#include "tfcore/KRaceTotal.h"
#include "tfcore/ZOrivuDI.h"

class KRaceHorse;

namespace kentity {

// A record field as the conversions take it.
inline unsigned char* field(const char* p) { return reinterpret_cast<unsigned char*>(const_cast<char*>(p)); }
// A fixed field without its trailing spaces.
std::string trimmed(const char* p, int n);

// Wins, seconds, thirds, unplaced of one count block.
struct Places {
    int n[4] = {0, 0, 0, 0};
    int sum() const { return n[0] + n[1] + n[2] + n[3]; }
    static Places read(const char* block, int width) {
        Places p;
        for (int k = 0; k < 4; ++k) p.n[k] = mui(block + width * k, width);
        return p;
    }
    Places operator+(const Places& o) const {
        Places p;
        for (int k = 0; k < 4; ++k) p.n[k] = n[k] + o.n[k];
        return p;
    }
};

// A row's win, top-two and top-three ratios in tenths with their texts.
void row_ratios(const Places& p, int* tenths, std::string* texts);
// A profile's win, top-two and top-three ratio texts.
void profile_ratios(const Places& p, std::string* texts);
// The four counts and their sum in a format of five numbers.
std::string places_text(const char* format, const Places& p);
// A row's ratio: tenths of a percent, rounded half up; 0 over no runs.
int tenths(int count, int total);
// "%5.1f％" of a row's tenths.
std::string tenths_text(int tenths);
// "%5.1f％" of a profile's ratio, rounded by the format alone.
std::string percent_text(int count, int total);
// "%d年%2d月%d日更新" of a YYYYMMDD.
std::string update_text(int date);
// Whether an update date lies in the current year.
bool this_year(const char* mkdate);
// "(" + short location + ")", or empty when there is none.
std::string stable_place(char location, const char* place);

// A profile's master record by code: `fill` gets the one record found.
// Nothing for a null context or a code of another width (no error), 1002
// for a failed query; a code that finds nothing leaves the profile empty.
template <class Rec, class Fill>
void fetch_one(ZOrivuDI* db, const std::string& code, size_t width, void* (*fetch)(const char*), Fill fill) {
    if (!db) return;
    db->clearerror();
    if (code.size() != width) return;
    auto* recs = static_cast<Rec*>(fetch(code.c_str()));
    if (!recs) {
        db->seterror(1002, "", 0);
        return;
    }
    if (get_rec_size(recs) == 1) fill(recs);
    release_data(recs);
}

}  // namespace kentity

// A search-result row over one master record. A row made by a search
// borrows the search's record; a copy owns its own, so it outlives the
// search. The derived rows keep what they compute from the record and drop
// it when the record changes.
template <class Rec>
class KRecordRow : public KList {
public:
    KRecordRow() = default;
    KRecordRow(ZOrivuDI* db, const Rec* rec) : KList(db), record(rec) {}
    KRecordRow(const KRecordRow& other) : KList(other) {
        if (db) db->clearerror();
        take(other.record);
    }
    KRecordRow& operator=(const KRecordRow& other) {
        if (this == &other) return *this;
        db = other.db;
        const Rec* from = other.record;
        Rec* copy = nullptr;
        if (from) copy = clone(from);
        release();
        record = copy;
        owned = copy != nullptr;
        return *this;
    }
    ~KRecordRow() override { release(); }

    const Rec* record = nullptr;
    bool owned = false;

private:
    Rec* clone(const Rec* from) {
        Rec* copy = new (std::nothrow) Rec;
        if (!copy) {
            if (db) db->seterror(1003, "", 0);
            return nullptr;
        }
        std::memcpy(copy, from, sizeof(Rec));
        return copy;
    }
    void take(const Rec* from) {
        Rec* copy = from ? clone(from) : nullptr;
        record = copy;
        owned = copy != nullptr;
    }
    void release() {
        if (owned) delete record;
        record = nullptr;
        owned = false;
    }
};

// The profile of an entity with runs: runs over a period, their totals,
// the watch mark and the update text. The runs are owned, so a profile is
// not copied.
class KEntity : public KMainObject {
public:
    // kind: the watch list's kind (1 horse, 2 jockey, 3 sire, 4 stable).
    KEntity(ZOrivuDI* db, int kind);
    ~KEntity() override;
    KEntity(const KEntity&) = delete;
    KEntity& operator=(const KEntity&) = delete;

    virtual int getracecount();
    virtual KRaceHorse* race(int i);
    virtual bool is_check();
    virtual int set_check();
    virtual int reset_check();
    // Reads the watch mark from the watch list again, after another window
    // (the watch list dialog) changed it.
    void recheck();
    virtual KRaceTotal* total();
    virtual void print(std::ostream& out);

protected:
    virtual void deletevector();
    // Fills the totals from the runs.
    virtual void tally();
    // The code the watch list knows the entity by (empty: none held).
    virtual std::string checkcode() = 0;
    // Replaces the runs by an array of runner records (released here) and
    // tallies them; null is a database failure: 1002, -1 and the totals
    // kept.
    int loadruns(void* records);
    // Replaces the runs by those of `code` over a period, fetched as
    // fetch(code, first, last); 0 for a code that is not `width` long (the
    // totals kept).
    using PeriodFetch = void* (*)(const char*, const char*, const char*);
    int loadperiod(PeriodFetch fetch, const std::string& code, size_t width, int mode, int value);
    // The first and last date of a period: mode 2 the year `value`,
    // otherwise the last `value` months up to today.
    static void period(int mode, int value, std::string& from, std::string& to);

public:
    bool check = false;
    KRaceTotal totals;
    std::vector<KRaceHorse*> runs;
    std::string update;

private:
    int kind_;
};
