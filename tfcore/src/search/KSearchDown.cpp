#include "tfcore/KSearchDown.h"

#include <new>
#include <type_traits>

#include "tfbase/records.h"
#include "tfcore/KSearchDetailRace.h"
#include "tfcore/KSearchHorse.h"
#include "tfcore/KSearchJockey.h"
#include "tfcore/KSearchRaceHorse.h"
#include "tfcore/KSearchSire.h"
#include "tfcore/KSearchStable.h"
#include "tfcore/ZOrivuDI.h"
#include "tflogic/cross.h"

namespace {

// The six kinds, in the order of the pair table's rows and columns.
enum Kind { horse, sire, jockey, stable, race, raceh, kinds };

using Cross = void* (*)(void* first_set, void* second_set);

// The cross search of each pair: row the target, column the source.
constexpr Cross crosses[kinds][kinds] = {
    {sc_uma_uma, sc_uma_sire, sc_uma_jockey, sc_uma_stable, sc_uma_race, sc_uma_raceh},
    {sc_sire_uma, sc_sire_sire, sc_sire_jockey, sc_sire_stable, sc_sire_race, sc_sire_raceh},
    {sc_jockey_uma, sc_jockey_sire, sc_jockey_jockey, sc_jockey_stable, sc_jockey_race, sc_jockey_raceh},
    {sc_stable_uma, sc_stable_sire, sc_stable_jockey, sc_stable_stable, sc_stable_race, sc_stable_raceh},
    {sc_racem_uma, sc_racem_sire, sc_racem_jockey, sc_racem_stable, sc_racem_race, sc_racem_raceh},
    {sc_raceh_uma, sc_raceh_sire, sc_raceh_jockey, sc_raceh_stable, sc_raceh_race, sc_raceh_raceh},
};

// Per class: its kind and the record its setzoldata takes.
template <Kind K, class R>
struct KindOf {
    static constexpr Kind kind = K;
    using Rec = R;
};
template <class T>
struct Traits;
template <>
struct Traits<KSearchHorse> : KindOf<horse, _tagZQBUMAREC> {};
template <>
struct Traits<KSearchSire> : KindOf<sire, _tagSIREREC> {};
template <>
struct Traits<KSearchJockey> : KindOf<jockey, _tagJOCKEYREC> {};
template <>
struct Traits<KSearchStable> : KindOf<stable, _tagSTABLEREC> {};
template <>
struct Traits<KSearchDetailRace> : KindOf<race, _tagRACECODEREC> {};
template <>
struct Traits<KSearchRaceHorse> : KindOf<raceh, _tagRACERHREC> {};

constexpr bool entity(Kind k) { return k <= stable; }

// The source's block as the target will read it: an entity's block
// re-expressed over runner results for a race or runner target, built on the
// side so that the source keeps its own. side is the new block to release.
template <class Target, class Source>
_tagSCMD* source_block(Source& source, _tagSCMD*& side) {
    side = nullptr;
    if constexpr (!entity(Traits<Target>::kind) && entity(Traits<Source>::kind)) {
        // When the conversion fails the block goes in as held, as it did
        // when the source itself was rebuilt and the answer not examined.
        side = source.raceparam();
        if (side) return side;
    }
    return source.getparam();
}

template <class T>
T* make(ZOrivuDI* db, _tagSCMD* first, _tagSCMD* second) {
    T* out = new (std::nothrow) T(db);
    if (!out) return nullptr;
    if (first) out->addparam(first, 0);
    if (second) out->addparam(second, 0);
    // The runner search fetches with 1 (0 only counts).
    if constexpr (Traits<T>::kind == raceh) out->search(1);
    else out->search();
    return out;
}

}  // namespace

KSearchDown::KSearchDown(ZOrivuDI* context) : db(context) {}

KSearchDown::~KSearchDown() = default;

template <class Target, class Source>
Target* KSearchDown::cross(Target* first, Source* second) {
    // Without an open context no target could take the records over.
    if (!first || !second || !db || !db->isinit()) return nullptr;
    void* a = first->getorgdata();
    void* b = second->getorgdata();
    void* found = crosses[Traits<Target>::kind][Traits<Source>::kind](a, b);
    if (!found) return nullptr;
    Target* out = new (std::nothrow) Target(db);
    if (!out) {
        release_data(found);
        return nullptr;
    }
    // An empty result is an object without rows.
    out->setzoldata(static_cast<typename Traits<Target>::Rec*>(found));
    return out;
}

template <class Target, class Source>
Target* KSearchDown::joined(Target* first, Source* second) {
    if (!first || !second || !db) return nullptr;
    _tagSCMD* side = nullptr;
    _tagSCMD* a = first->getparam();
    _tagSCMD* b = source_block<Target>(*second, side);
    Target* out;
    if constexpr (std::is_same_v<Target, KSearchHorse>) out = makehorse(a, b);
    else if constexpr (std::is_same_v<Target, KSearchSire>) out = makesire(a, b);
    else if constexpr (std::is_same_v<Target, KSearchJockey>) out = makejockey(a, b);
    else if constexpr (std::is_same_v<Target, KSearchStable>) out = makestable(a, b);
    else if constexpr (std::is_same_v<Target, KSearchDetailRace>) out = makerace(a, b);
    else out = makeraceh(a, b);
    release_data(side);
    return out;
}

KSearchHorse* KSearchDown::makehorse(_tagSCMD* first, _tagSCMD* second) { return make<KSearchHorse>(db, first, second); }
KSearchSire* KSearchDown::makesire(_tagSCMD* first, _tagSCMD* second) { return make<KSearchSire>(db, first, second); }
KSearchJockey* KSearchDown::makejockey(_tagSCMD* first, _tagSCMD* second) {
    return make<KSearchJockey>(db, first, second);
}
KSearchStable* KSearchDown::makestable(_tagSCMD* first, _tagSCMD* second) {
    return make<KSearchStable>(db, first, second);
}
KSearchDetailRace* KSearchDown::makerace(_tagSCMD* first, _tagSCMD* second) {
    return make<KSearchDetailRace>(db, first, second);
}
KSearchRaceHorse* KSearchDown::makeraceh(_tagSCMD* first, _tagSCMD* second) {
    return make<KSearchRaceHorse>(db, first, second);
}

// The 36 pairs: each overload hands its two objects to the one routine.
#define KSEARCHDOWN_PAIR(Target, Source)                                                                    \
    Target* KSearchDown::exec(Target* first, Source* second) { return cross(first, second); }                \
    Target* KSearchDown::search(Target* first, Source* second) { return joined(first, second); }
#define KSEARCHDOWN_TARGET(Target)                                                                             \
    KSEARCHDOWN_PAIR(Target, KSearchHorse)                                                                     \
    KSEARCHDOWN_PAIR(Target, KSearchSire)                                                                      \
    KSEARCHDOWN_PAIR(Target, KSearchJockey)                                                                    \
    KSEARCHDOWN_PAIR(Target, KSearchStable)                                                                    \
    KSEARCHDOWN_PAIR(Target, KSearchDetailRace)                                                                \
    KSEARCHDOWN_PAIR(Target, KSearchRaceHorse)
KSEARCHDOWN_TARGET(KSearchHorse)
KSEARCHDOWN_TARGET(KSearchSire)
KSEARCHDOWN_TARGET(KSearchJockey)
KSEARCHDOWN_TARGET(KSearchStable)
KSEARCHDOWN_TARGET(KSearchDetailRace)
KSEARCHDOWN_TARGET(KSearchRaceHorse)
#undef KSEARCHDOWN_TARGET
#undef KSEARCHDOWN_PAIR
