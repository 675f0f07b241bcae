/*
 * Turns sire records into list rows and profiles, and keeps a smaller code-and-name pair for dam's
 * sires. KSireList works out its ratios on first use and caches them; KSire copies everything at
 * construction and can then search runs through KEntity. KDimSire is built on KMainObject instead,
 * so it has neither runs nor a check mark.
 */
#include "tfcore/KSire.h"

#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tfcore/KUtil.h"
#include "tflogic/checklist.h"
#include "tflogic/uma.h"

using kentity::field;
using kentity::trimmed;

KSireList::~KSireList() = default;

// Dropping ready_ makes the next ratio getter compute from the new record, not show the previous
// sire's figures.
KSireList& KSireList::operator=(const KSireList& other) {
    if (this == &other) return *this;
    KRecordRow::operator=(other);
    ready_ = false;
    return *this;
}

std::string KSireList::getname() { return record ? trimmed(record->TBAMEI, 34) : std::string(); }
// Counted by calendar year alone, so the age goes up on 1 January whatever the birthday.
int KSireList::getage() { return record ? KUtil::getcurrentyear() - getbirthyear() : -1; }
int KSireList::getbirthyear() { return record ? KUtil::getnum(field(record->SEINEN), 4) : -1; }
std::string KSireList::getcode() { return record ? std::string(record->SYUBOCD, 7) : std::string(); }
std::string KSireList::getcolor() { return record ? KUtil::getcolor(field(record->KEIROCD)) : std::string(); }
std::string KSireList::getfather() { return record ? trimmed(record->TTBAMEI, 34) : std::string(); }
std::string KSireList::getmother() { return record ? trimmed(record->THBAMEI, 34) : std::string(); }
std::string KSireList::getsanchi() { return record ? KUtil::getbornplace(field(record->SANTICD)) : std::string(); }
std::string KSireList::getskill_omo() {
    return record ? KUtil::getskill(static_cast<unsigned char>(record->TOMO[0])) : std::string();
}
std::string KSireList::getskill_dirt() {
    return record ? KUtil::getskill(static_cast<unsigned char>(record->TDAT[0])) : std::string();
}

// Dereferences record without a test, so each getter checks it first. The cache is filled once per
// record.
void KSireList::compute() {
    if (ready_) return;
    using kentity::Places;
    // Counts of width 4 from three fields are added place by place before the ratios are taken.
    // Sums of 10-8-6-76 make 100, so tenths_ becomes 100, 180 and 240.
    Places p = Places::read(record->SNEN2, 4) + Places::read(record->SNEN3, 4) + Places::read(record->SNEN4, 4);
    kentity::row_ratios(p, tenths_, text_);
    ready_ = true;
}

// The comma operator finishes compute() before the cached value is read; swapping the two would
// return a stale or unset text on first use.
std::string KSireList::getwin1p() { return record ? (compute(), text_[0]) : std::string(); }
int KSireList::getwin1pnum() { return record ? (compute(), tenths_[0]) : 0; }
std::string KSireList::getwin2p() { return record ? (compute(), text_[1]) : std::string(); }
int KSireList::getwin2pnum() { return record ? (compute(), tenths_[1]) : 0; }
std::string KSireList::getwin3p() { return record ? (compute(), text_[2]) : std::string(); }
int KSireList::getwin3pnum() { return record ? (compute(), tenths_[2]) : 0; }
void KSireList::print(std::ostream&) {}
int KSireList::getupdate() { return record ? KUtil::getnum(field(record->MKDATE), 8) : 0; }

KSire::KSire(ZOrivuDI* context, KSireList& row) : KEntity(context, 3) {
    if (row.record) setmember(row.record);
}

KSire::KSire(ZOrivuDI* context, std::string& sire) : KEntity(context, 3) {
    kentity::fetch_one<_tagSIREREC>(context, sire, 7, get_sire2code, [this](const _tagSIREREC* r) { setmember(r); });
}

KSire::~KSire() = default;

// Kind 2 takes value as a year, so 2023 covers 1 January to 31 December; any other kind takes it
// as months back from today. Each search replaces the runs of the one before.
int KSire::searchrace(int kind, int value) {
    return loadperiod(get_sire_race2code, code, 7, kind, value);
}

// Returns the bare seven characters: recheck() appends its own '0', so adding one here would make
// the code nine long.
std::string KSire::checkcode() { return code; }

void KSire::setmember(const _tagSIREREC* rec) {
    const _tagSIREREC& r = *rec;
    code.assign(r.SYUBOCD, 7);
    name = trimmed(r.TBAMEI, 34);
    birthyear = std::string(r.SEINEN, 4) + "年生";
    // A blank year of birth has no age.
    int born = KUtil::getnum(field(r.SEINEN), 4);
    // Zero serves as the mark for an unknown year; without the test the age would come out as the
    // current year itself.
    age = born > 0 ? KUtil::getage(KUtil::getcurrentyear() - born) : std::string();
    if (!age.empty()) age += "歳";
    distance = KUtil::getdistprop(static_cast<unsigned char>(r.TKYO[0])) + "距離";
    omo = KUtil::getskill(static_cast<unsigned char>(r.TOMO[0]));
    dirt = KUtil::getskill(static_cast<unsigned char>(r.TDAT[0]));
    color = KUtil::getcolor(field(r.KEIROCD));
    sanchi = KUtil::getbornplace(field(r.SANTICD));
    father = trimmed(r.TTBAMEI, 34);
    mother = trimmed(r.THBAMEI, 34);
    // A living sire's year of death may come as zeros: no death then.
    death = trimmed(r.TDEATHY, 4);
    // Tested as a number, so a field of zeros counts as no death. The suffix is added only to what
    // remains: 2015 becomes 2015年死亡, and an empty text stays empty.
    if (KUtil::getnum(field(r.TDEATHY), 4) == 0) death.clear();
    if (!death.empty()) death += "年死亡";
    // The '0' in the eighth place keeps the list from reading the code as a
    // horse's and trying that horse's sire.
    check = is_code2checkhj((code + '0').c_str(), 3) != 0;
    update = kentity::update_text(KUtil::getnum(field(r.MKDATE), 8));
}

KDimSireList::~KDimSireList() = default;

std::string KDimSireList::getname() { return record ? trimmed(record->MFNAME, 34) : std::string(); }
std::string KDimSireList::getcode() { return record ? std::string(record->MFCODE, 7) : std::string(); }
void KDimSireList::print(std::ostream&) {}

KDimSire::KDimSire(ZOrivuDI* context, KDimSireList& row) : KMainObject(context) {
    if (row.record) setmember(row.record);
}

// Passes the expected code width, 7, along with the fetch function; setmember then receives the
// record.
KDimSire::KDimSire(ZOrivuDI* context, std::string& dimsire) : KMainObject(context) {
    kentity::fetch_one<_tagUMADIMSIRE>(context, dimsire, 7, get_umadimsire2code,
                                [this](const _tagUMADIMSIRE* r) { setmember(r); });
}

KDimSire::~KDimSire() = default;

void KDimSire::print(std::ostream&) {}

// Copies both values, so the object does not depend on the record afterwards.
void KDimSire::setmember(const _tagUMADIMSIRE* rec) {
    code.assign(rec->MFCODE, 7);
    name = trimmed(rec->MFNAME, 34);
}
