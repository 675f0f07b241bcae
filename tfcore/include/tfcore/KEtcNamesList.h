#pragma once
// One row of the other-names search: a name, an optional code and the kind
// of list the row came from. The row keeps copies of its texts.
#include <string>

#include "tfcore/KList.h"

class KEtcNamesList : public KList {
public:
    // Kind 0: a row of no list.
    KEtcNamesList();
    // Kinds 1 to 4: a 41-byte name record (code 7, name 34); kinds 5 and 6:
    // a 40-byte name; any other kind, or no record: an empty row.
    KEtcNamesList(ZOrivuDI* db, const void* record, int kind);
    KEtcNamesList(ZOrivuDI* db, char* name, char* code, int kind);
    KEtcNamesList(const KEtcNamesList& other);
    ~KEtcNamesList() override;

    virtual KEtcNamesList& operator=(const KEtcNamesList& other);
    virtual bool iscode();
    virtual std::string getname();
    virtual std::string getcode();
    virtual int gettype();

    std::string name;
    std::string code;
    bool hascode;
    int kind;
};
