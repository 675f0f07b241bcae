#pragma once
// What the jockey and stable classes share: their master records hold the
// same figures at other offsets (career and this year's place counts, this
// year's prize money, reading, birth date, first licence year). This year's
// figures count only when the record was updated this year.
#include <cstdio>
#include <string>

#include "tfcore/KEntity.h"
#include "tfcore/KUtil.h"

namespace kentity {

// The four count blocks of a record: career flat and jump, this year's flat
// and jump (zeros when the record is from an earlier year).
template <class Rec>
struct PersonCounts {
    Places career[2], year[2];
    bool valid;
    explicit PersonCounts(const Rec& r) : valid(this_year(r.MKDATE)) {
        career[0] = Places::read(r.RTOTAL, 5);
        career[1] = Places::read(r.HRTOTAL, 5);
        if (valid) {
            year[0] = Places::read(r.TOTAL, 3);
            year[1] = Places::read(r.HTOTAL, 3);
        }
    }
};

// The first licence year as shown, "1998年"; empty when the record has
// none (blank, or zeros from the database).
inline std::string first_year_text(const char* hatumen) {
    std::string y = trimmed(hatumen, 4);
    if (y.find_first_not_of('0') == std::string::npos) return {};
    return y + "年";
}

// The texts a person's profile shows of its record.
struct PersonTexts {
    std::string age, birthday, firstyear;
    std::string prize[4];       // flat main, flat added, jump main, jump added
    std::string yearcount[2];   // flat, jump
    std::string careercount[2];
    std::string ratio[6];       // this year's win, top-two, top-three; the career's

    template <class Rec>
    explicit PersonTexts(const Rec& r) {
        std::string birth(r.SENEGAHI, 8);
        age = KUtil::gethumanage(field(birth.data()), 8);
        if (!age.empty()) age += "歳";
        birthday = KUtil::getdate(field(r.SENEGAHI)) + "生";
        firstyear = first_year_text(r.HATUMEN);
        PersonCounts<Rec> c(r);
        const char* fields[4] = {r.HONSHOU, r.FUKASHO, r.HHONSHOU, r.HFUKASHO};
        for (int i = 0; i < 4; ++i)
            prize[i] = c.valid ? KUtil::getyen(field(fields[i]), i % 2 ? 6 : 7, 1000) : std::string("0円");
        for (int i = 0; i < 2; ++i) {
            yearcount[i] = c.valid ? places_text("%3d-%3d-%3d-%3d/%4d", c.year[i]) : std::string("   0-   0-   0-   0");
            careercount[i] = places_text("%5d-%5d-%5d-%5d/%6d", c.career[i]);
        }
        profile_ratios(c.year[0] + c.year[1], ratio);
        profile_ratios(c.career[0] + c.career[1], ratio + 3);
    }
};

}  // namespace kentity

// A person's search-result row: the getters both rows have. The counts and
// ratios are computed together on first request, the age once.
template <class Rec>
class KPersonRow : public KRecordRow<Rec> {
public:
    KPersonRow() = default;
    KPersonRow(ZOrivuDI* db, const Rec* rec) : KRecordRow<Rec>(db, rec) {}
    KPersonRow(const KPersonRow& other) : KRecordRow<Rec>(other) {}
    KPersonRow& operator=(const KPersonRow& other) {
        if (this == &other) return *this;
        KRecordRow<Rec>::operator=(other);
        ready_ = false;
        age_ = this->record ? other.age_ : -1;
        return *this;
    }

    virtual std::string getkana() { return this->record ? kentity::trimmed(this->record->KANA, 48) : std::string(); }
    virtual int getage() {
        if (!this->record) return -1;
        if (age_ < 0) {
            std::string birth(this->record->SENEGAHI, 8);
            age_ = KUtil::gethumanage_int(kentity::field(birth.data()), 8);
        }
        return age_;
    }
    virtual std::string getfirstyear() {
        return this->record ? kentity::first_year_text(this->record->HATUMEN) : std::string();
    }
    virtual std::string getbirthday() {
        return this->record ? KUtil::getdate(kentity::field(this->record->SENEGAHI)) : std::string();
    }
    virtual std::string gethhrplize() {
        return this->record ? KUtil::getyen(kentity::field(this->record->HONSHOU), 7, 1000) : std::string();
    }
    virtual int gethhrplizenum() { return this->record ? KUtil::getnum(kentity::field(this->record->HONSHOU), 7) : 0; }
    virtual std::string gethsrplize() {
        return this->record ? KUtil::getyen(kentity::field(this->record->HHONSHOU), 7, 1000) : std::string();
    }
    virtual int gethsrplizenum() { return this->record ? KUtil::getnum(kentity::field(this->record->HHONSHOU), 7) : 0; }
    virtual std::string getrnh() {
        if (!this->record) return "";
        if (!ready_) compute();
        return counts_[0];
    }
    virtual std::string getrns() { return count(1); }
    virtual std::string gethnh() { return count(2); }
    virtual std::string gethns() { return count(3); }
    virtual std::string getwin1pr() { return ratio(0); }
    virtual int getwin1prnum() { return tenths(0); }
    virtual std::string getwin2pr() { return ratio(1); }
    virtual int getwin2prnum() { return tenths(1); }
    virtual std::string getwin3pr() { return ratio(2); }
    virtual int getwin3prnum() { return tenths(2); }
    virtual std::string getwin1ph() { return ratio(3); }
    virtual int getwin1phnum() { return tenths(3); }
    virtual std::string getwin2ph() { return ratio(4); }
    virtual int getwin2phnum() { return tenths(4); }
    virtual std::string getwin3ph() { return ratio(5); }
    virtual int getwin3phnum() { return tenths(5); }
    virtual void print(std::ostream&) {}
    virtual int getupdate() { return this->record ? KUtil::getnum(kentity::field(this->record->MKDATE), 8) : 0; }

private:
    std::string count(int i) {
        if (!this->record) return "";
        getrnh();
        return counts_[i];
    }
    std::string ratio(int i) {
        if (!this->record) return "";
        getrnh();
        return ratiotext_[i];
    }
    int tenths(int i) {
        if (!this->record) return 0;
        getrnh();
        return ratio_[i];
    }
    void compute() {
        kentity::PersonCounts<Rec> c(*this->record);
        counts_[0] = kentity::places_text("%5d-%5d-%5d-%5d/%5d", c.career[0]);
        counts_[1] = kentity::places_text("%5d-%5d-%5d-%5d/%5d", c.career[1]);
        counts_[2] = kentity::places_text("%3d-%3d-%3d-%3d/%3d", c.year[0]);
        counts_[3] = kentity::places_text("%3d-%3d-%3d-%3d/%3d", c.year[1]);
        const kentity::Places sums[2] = {c.career[0] + c.career[1], c.year[0] + c.year[1]};
        for (int s = 0; s < 2; ++s) kentity::row_ratios(sums[s], ratio_ + 3 * s, ratiotext_ + 3 * s);
        ready_ = true;
    }

    int age_ = -1;
    bool ready_ = false;
    std::string counts_[4];
    std::string ratiotext_[6];
    int ratio_[6] = {0, 0, 0, 0, 0, 0};
};
