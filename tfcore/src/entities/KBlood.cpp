/*
 * Loads a horse's pedigree by its seven-character code and keeps it as display text: the name, two
 * parents with details and twelve further ancestors by name only. The constructor does the whole
 * load through setmember, and exist() tells afterwards whether a record was found. A failed fetch
 * leaves error 1002 in the context, while a record set with no rows sets no error.
 */
#include "tfcore/KBlood.h"

#include <cstring>

#include "tfbase/records.h"
#include "tfcore/KUtil.h"
#include "tfcore/ZOrivuDI.h"
#include "tflogic/pedigree.h"

namespace {

// A fixed field without its trailing blanks (a zero byte ends it too).
std::string trimmed(const char* p, size_t n) {
    // strnlen stops at n, so a field filling its whole width without a zero byte is still read
    // within bounds.
    n = strnlen(p, n);
    while (n > 0 && p[n - 1] == ' ') --n;
    return std::string(p, n);
}

// Import kind "1" is a horse bred here; every other kind is marked.
bool bred_here(const char* flag) { return flag[0] == '1'; }

}  // namespace

KBlood::KBlood(ZOrivuDI* context, std::string& horse) : KSubObject(context) {
    if (!context) return;
    context->clearerror();
    setmember(horse);
}

KBlood::~KBlood() = default;

bool KBlood::exist() { return !code.empty(); }

void KBlood::print(std::ostream&) {}

void KBlood::setmember(std::string& horse) {
    if (horse.size() != 7) return;
    void* recs = get_ped2code(horse.c_str());
    if (!recs) {
        if (ZOrivuDI* d = getdb()) d->seterror(1002, "", 0);
        return;
    }
    // Cleared only once the fetch has answered; with no rows the code then stays empty and exist()
    // is false.
    code.clear();
    name.clear();
    for (KBloodFM& p : parent) p = KBloodFM();
    for (std::string& a : ancestor) a.clear();
    if (get_rec_size(recs) > 0) {
        const auto& r = *static_cast<const _tagPEDREC*>(recs);
        code = horse;
        name = trimmed(r.KBAMEI, sizeof r.KBAMEI);
        const PedParent* blocks[2] = {&r.SIRE, &r.DAM};
        for (int k = 0; k < 2; ++k) {
            const PedParent& b = *blocks[k];
            KBloodFM& p = parent[k];
            p.name = trimmed(b.KBAMEI, sizeof b.KBAMEI);
            p.ename = trimmed(b.EBAMEI, sizeof b.EBAMEI);
            if (!bred_here(b.YUNYUF)) {
                p.name += '*';
                if (!p.ename.empty()) p.ename += '*';
            }
            p.birthyear.assign(b.SEINEN, sizeof b.SEINEN);
            char color[3] = {b.KEIROCD[0], b.KEIROCD[1], 0};
            p.color = KUtil::getcolor(reinterpret_cast<unsigned char*>(color));
        }
        for (int i = 0; i < 12; ++i) {
            ancestor[i] = trimmed(r.ANC[i].KBAMEI, sizeof r.ANC[i].KBAMEI);
            if (!bred_here(r.ANC[i].YUNYUF) && !ancestor[i].empty()) ancestor[i] += '*';
        }
    }
    // Reached with no rows as well, since an empty record set must be given back too.
    release_data(recs);
}
