/*
 * Offers two ways to combine a pair of finished or prepared searches, each as a full grid of six
 * target kinds by six source kinds, so 36 overloads of exec and 36 of search. The static types of
 * the two arguments pick the overload, and the result has the type of the first. The exec family
 * works from records already found, so both objects need their results in place before the call.
 * The search family needs only the condition blocks and runs a new query. The private makers build
 * the object for a joined condition, one maker per target kind.
 */
#pragma once
// Drill-down searches: the result of one search (the target, first argument)
// narrowed by the result of another (the source, second argument) into a new
// search object of the target's class. exec crosses the record sets the two
// objects hold; search runs the AND of their condition blocks. Every object
// handed back is new and the caller's, deleted through its virtual
// destructor; null when nothing could be made.
class ZOrivuDI;
class KSearchHorse;
class KSearchSire;
class KSearchJockey;
class KSearchStable;
class KSearchDetailRace;
class KSearchRaceHorse;
// One block type serves all six kinds of search, which is what lets the conditions of two
// different kinds be joined. It is only passed by pointer here, so the declaration is enough.
struct _tagSCMD;

// A seventh kind of search would need 13 more overloads in each family (7 x 7 = 49 against 36),
// besides its own maker. A subclass that overrides one exec or search hides the other 35 of that
// name unless it brings them back with a using declaration.
class KSearchDown {
public:
    explicit KSearchDown(ZOrivuDI* db);
    virtual ~KSearchDown();
    // Made for one drill-down; nothing to share.
    KSearchDown(const KSearchDown&) = delete;
    KSearchDown& operator=(const KSearchDown&) = delete;

    // The order of the arguments matters: a horse search first and a jockey search second gives
    // horses, the reverse gives jockeys. With two searches of the same kind the compiler cannot
    // notice a swap. A bare nullptr for either argument is ambiguous; a null must have a pointer
    // type.
    virtual KSearchRaceHorse* exec(KSearchRaceHorse* first, KSearchRaceHorse* second);
    virtual KSearchRaceHorse* exec(KSearchRaceHorse* first, KSearchDetailRace* second);
    virtual KSearchRaceHorse* exec(KSearchRaceHorse* first, KSearchStable* second);
    virtual KSearchRaceHorse* exec(KSearchRaceHorse* first, KSearchJockey* second);
    virtual KSearchRaceHorse* exec(KSearchRaceHorse* first, KSearchSire* second);
    virtual KSearchRaceHorse* exec(KSearchRaceHorse* first, KSearchHorse* second);
    // The caller needs the full definition of the result's class to delete it, because this header
    // only declares the names.
    virtual KSearchDetailRace* exec(KSearchDetailRace* first, KSearchRaceHorse* second);
    virtual KSearchDetailRace* exec(KSearchDetailRace* first, KSearchDetailRace* second);
    virtual KSearchDetailRace* exec(KSearchDetailRace* first, KSearchStable* second);
    virtual KSearchDetailRace* exec(KSearchDetailRace* first, KSearchJockey* second);
    virtual KSearchDetailRace* exec(KSearchDetailRace* first, KSearchSire* second);
    virtual KSearchDetailRace* exec(KSearchDetailRace* first, KSearchHorse* second);
    virtual KSearchStable* exec(KSearchStable* first, KSearchRaceHorse* second);
    virtual KSearchStable* exec(KSearchStable* first, KSearchDetailRace* second);
    virtual KSearchStable* exec(KSearchStable* first, KSearchStable* second);
    virtual KSearchStable* exec(KSearchStable* first, KSearchJockey* second);
    virtual KSearchStable* exec(KSearchStable* first, KSearchSire* second);
    virtual KSearchStable* exec(KSearchStable* first, KSearchHorse* second);
    virtual KSearchJockey* exec(KSearchJockey* first, KSearchRaceHorse* second);
    virtual KSearchJockey* exec(KSearchJockey* first, KSearchDetailRace* second);
    virtual KSearchJockey* exec(KSearchJockey* first, KSearchStable* second);
    virtual KSearchJockey* exec(KSearchJockey* first, KSearchJockey* second);
    virtual KSearchJockey* exec(KSearchJockey* first, KSearchSire* second);
    virtual KSearchJockey* exec(KSearchJockey* first, KSearchHorse* second);
    virtual KSearchSire* exec(KSearchSire* first, KSearchRaceHorse* second);
    virtual KSearchSire* exec(KSearchSire* first, KSearchDetailRace* second);
    virtual KSearchSire* exec(KSearchSire* first, KSearchStable* second);
    virtual KSearchSire* exec(KSearchSire* first, KSearchJockey* second);
    virtual KSearchSire* exec(KSearchSire* first, KSearchSire* second);
    virtual KSearchSire* exec(KSearchSire* first, KSearchHorse* second);
    virtual KSearchHorse* exec(KSearchHorse* first, KSearchRaceHorse* second);
    virtual KSearchHorse* exec(KSearchHorse* first, KSearchDetailRace* second);
    virtual KSearchHorse* exec(KSearchHorse* first, KSearchStable* second);
    virtual KSearchHorse* exec(KSearchHorse* first, KSearchJockey* second);
    virtual KSearchHorse* exec(KSearchHorse* first, KSearchSire* second);
    virtual KSearchHorse* exec(KSearchHorse* first, KSearchHorse* second);

    virtual KSearchRaceHorse* search(KSearchRaceHorse* first, KSearchRaceHorse* second);
    virtual KSearchRaceHorse* search(KSearchRaceHorse* first, KSearchDetailRace* second);
    virtual KSearchRaceHorse* search(KSearchRaceHorse* first, KSearchStable* second);
    virtual KSearchRaceHorse* search(KSearchRaceHorse* first, KSearchJockey* second);
    virtual KSearchRaceHorse* search(KSearchRaceHorse* first, KSearchSire* second);
    virtual KSearchRaceHorse* search(KSearchRaceHorse* first, KSearchHorse* second);
    // KSearchDetailRace::setparam stores a block without running it, so a race search can be ready
    // for this family while it holds no records of that condition for exec.
    virtual KSearchDetailRace* search(KSearchDetailRace* first, KSearchRaceHorse* second);
    virtual KSearchDetailRace* search(KSearchDetailRace* first, KSearchDetailRace* second);
    virtual KSearchDetailRace* search(KSearchDetailRace* first, KSearchStable* second);
    virtual KSearchDetailRace* search(KSearchDetailRace* first, KSearchJockey* second);
    virtual KSearchDetailRace* search(KSearchDetailRace* first, KSearchSire* second);
    virtual KSearchDetailRace* search(KSearchDetailRace* first, KSearchHorse* second);
    virtual KSearchStable* search(KSearchStable* first, KSearchRaceHorse* second);
    virtual KSearchStable* search(KSearchStable* first, KSearchDetailRace* second);
    virtual KSearchStable* search(KSearchStable* first, KSearchStable* second);
    virtual KSearchStable* search(KSearchStable* first, KSearchJockey* second);
    virtual KSearchStable* search(KSearchStable* first, KSearchSire* second);
    virtual KSearchStable* search(KSearchStable* first, KSearchHorse* second);
    virtual KSearchJockey* search(KSearchJockey* first, KSearchRaceHorse* second);
    virtual KSearchJockey* search(KSearchJockey* first, KSearchDetailRace* second);
    virtual KSearchJockey* search(KSearchJockey* first, KSearchStable* second);
    virtual KSearchJockey* search(KSearchJockey* first, KSearchJockey* second);
    virtual KSearchJockey* search(KSearchJockey* first, KSearchSire* second);
    virtual KSearchJockey* search(KSearchJockey* first, KSearchHorse* second);
    virtual KSearchSire* search(KSearchSire* first, KSearchRaceHorse* second);
    virtual KSearchSire* search(KSearchSire* first, KSearchDetailRace* second);
    virtual KSearchSire* search(KSearchSire* first, KSearchStable* second);
    virtual KSearchSire* search(KSearchSire* first, KSearchJockey* second);
    virtual KSearchSire* search(KSearchSire* first, KSearchSire* second);
    virtual KSearchSire* search(KSearchSire* first, KSearchHorse* second);
    virtual KSearchHorse* search(KSearchHorse* first, KSearchRaceHorse* second);
    virtual KSearchHorse* search(KSearchHorse* first, KSearchDetailRace* second);
    virtual KSearchHorse* search(KSearchHorse* first, KSearchStable* second);
    virtual KSearchHorse* search(KSearchHorse* first, KSearchJockey* second);
    virtual KSearchHorse* search(KSearchHorse* first, KSearchSire* second);
    virtual KSearchHorse* search(KSearchHorse* first, KSearchHorse* second);

    // KSearchDetailRace keeps a raw context pointer of its own, so a race result can still need
    // the context after this object is gone.
    ZOrivuDI* db;

private:
    // A new object of the kind holding the AND of the two blocks (a missing
    // one adds nothing), already run; null when it cannot be allocated.
    KSearchHorse* makehorse(_tagSCMD* first, _tagSCMD* second);
    // With one block missing the other applies alone: a null first and a block X second give the
    // results of X, not an empty set.
    KSearchSire* makesire(_tagSCMD* first, _tagSCMD* second);
    KSearchJockey* makejockey(_tagSCMD* first, _tagSCMD* second);
    KSearchStable* makestable(_tagSCMD* first, _tagSCMD* second);
    // A block obtained from KSearchDetailRace::getparam stays owned by that search and lives until
    // a call there replaces it, so it must not be freed here.
    KSearchDetailRace* makerace(_tagSCMD* first, _tagSCMD* second);
    KSearchRaceHorse* makeraceh(_tagSCMD* first, _tagSCMD* second);

    // A member template cannot be virtual, which is why the public overloads are spelled out pair
    // by pair. Target and Source are deduced from the arguments, and the body must be visible
    // wherever a pair is instantiated.
    template <class Target, class Source>
    Target* cross(Target* first, Source* second);
    template <class Target, class Source>
    Target* joined(Target* first, Source* second);
};
