#pragma once
// Base of the pedigree, odds and runner objects.
#include "tfcore/KObject.h"

class KSubObject : public KObject {
public:
    explicit KSubObject(ZOrivuDI* db);
    ~KSubObject() override;
    KSubObject(const KSubObject&) = default;
    KSubObject& operator=(const KSubObject&) = default;
};
