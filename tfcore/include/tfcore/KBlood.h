#pragma once
// A horse's three-generation pedigree as texts: the parents with their
// details, the grandparents and great-grandparents by name. A name of a
// horse not imported carries a trailing '*'. Its users read the members in
// place.
#include <iosfwd>
#include <string>

#include "tfcore/KSubObject.h"

// One parent: name, English name, year of birth (as stored), coat colour.
class KBloodFM {
public:
    KBloodFM() = default;
    KBloodFM(const KBloodFM&) = default;
    KBloodFM& operator=(const KBloodFM&) = default;
    ~KBloodFM() = default;

    std::string name;
    std::string ename;
    std::string birthyear;
    std::string color;
};

class KBlood : public KSubObject {
public:
    // Filled for the code when a data context is given.
    KBlood(ZOrivuDI* db, std::string& code);
    ~KBlood() override;
    KBlood(const KBlood&) = default;
    KBlood& operator=(const KBlood&) = default;

    // True when a pedigree was found.
    virtual bool exist();
    virtual void print(std::ostream& out);

protected:
    // Replaces every text by the code's pedigree; a code that is not seven
    // characters changes nothing, a failed query keeps the texts (1002).
    virtual void setmember(std::string& code);

public:
    std::string code;
    std::string name;
    KBloodFM parent[2];  // father, mother
    // Father's father, father's mother, mother's father, mother's mother,
    // then their fathers and mothers in the same order.
    std::string ancestor[12];
};
