#pragma once
// Base of the objects for one race or one entity.
#include "tfcore/KObject.h"

class KMainObject : public KObject {
public:
    explicit KMainObject(ZOrivuDI* db);
    ~KMainObject() override;
    KMainObject(const KMainObject&) = default;
    KMainObject& operator=(const KMainObject&) = default;
};
