// The watch values of an open race card, made again from the records the
// card was made from.
#include "tfdesk/card/card_watch.h"

#include <cstring>
#include <string>

#include "tfbase/records.h"
#include "tfcore/KDenma.h"
#include "tflogic/checklist.h"
#include "tflogic/denma.h"
#include "tflogic/spdenma.h"
#include "tflogic/tok.h"
#include "tflogic/weight.h"

namespace tfdesk {

namespace {

// A database answer released when it goes.
class Records {
public:
    explicit Records(void* data) : data_(data) {}
    ~Records() { release_data(data_); }
    // Two copies would release the same data twice, so copying is ruled out.
    Records(const Records&) = delete;
    Records& operator=(const Records&) = delete;
    int size() const { return data_ ? get_rec_size(data_) : 0; }
    template <class T>
    T* at(int i) const {
        // T must be the record type the query answers with, since its size sets the step. An index
        // out of range gives null.
        return i >= 0 && i < size() ? static_cast<T*>(data_) + i : nullptr;
    }

private:
    void* data_;
};

// The checks of runner i from its records, when the record is still the
// card's horse's.
bool recheck_runner(KDenma& card, int i, const _tagRACEDREC& race, const _tagRACEDHREC& runner, const void* weight) {
    KRaceHorse* h = card.horse(i);
    // The code field has no terminator, so its length comes from sizeof. A record at the same
    // position but for another horse is passed over, and the card's old checks stay.
    if (!h || i >= KDenma::kMaxRunners || h->code != std::string(runner.UMACD, sizeof runner.UMACD)) return false;
    // Check k is kept in slot k - 1.
    for (int k = 1; k <= 4; ++k) card.check[i][k - 1] = static_cast<unsigned char>(is_checkdh(k, &race, &runner, weight));
    return true;
}

}  // namespace

// Returns how many runners had their checks made again; 0 also covers a missing source record.
int recheck_card_watch(KDenma& card, const _tagSPDENMA* sp, const _tagRACEDREC* record) {
    int done = 0;
    if (card.mode == 1) {
        if (!sp) return 0;
        _tagRACEDREC race;
        // Record fields are text, so what the conversion leaves unset must read as blanks, not as
        // stray bytes.
        std::memset(&race, ' ', sizeof race);
        conv_tn2rd(&race, sp);
        for (int i = 0; i < card.tosu; ++i) {
            _tagRACEDHREC h;
            std::memset(&h, ' ', sizeof h);
            if (conv_tn2rdh(&h, sp, i) < 0) break;
            done += recheck_runner(card, i, race, h, nullptr) ? 1 : 0;
        }
        return done;
    }
    if (card.mode == 2) {
        if (!record) return 0;
        Records runners(get_tokh2code(record->RACECD));
        for (int i = 0; i < card.tosu && i < runners.size(); ++i)
            done += recheck_runner(card, i, *record, *runners.at<_tagRACEDHREC>(i), nullptr) ? 1 : 0;
        return done;
    }
    // The database is asked only when the caller gave no record. race may point into stored, which
    // must therefore live to the end of the function.
    Records stored(record ? nullptr : get_denma2code(card.racecode.c_str()));
    const _tagRACEDREC* race = record ? record : stored.at<_tagRACEDREC>(0);
    if (!race) return 0;
    Records runners(get_denmah2code(race->RACECD));
    std::string kai(race->KAI, 2), day(race->KAISAI, 2);
    Records weights(get_patweight2code(card.racecode.c_str(), kai.c_str(), day.c_str()));
    // Weights are paired with runners by position; a runner beyond the last weight gets null, as
    // in the other modes.
    for (int i = 0; i < card.tosu && i < runners.size(); ++i)
        done += recheck_runner(card, i, *race, *runners.at<_tagRACEDHREC>(i), weights.at<_tagPATWEIGHTREC>(i)) ? 1 : 0;
    return done;
}

}  // namespace tfdesk
