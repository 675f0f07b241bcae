#pragma once
// Base of the objects over one race, runner or entity: constructing one on a
// data context clears the context's error, so the error read afterwards is
// this object's own.
class ZOrivuDI;

class KObject {
public:
    explicit KObject(ZOrivuDI* db);
    virtual ~KObject();
    KObject(const KObject&) = default;
    KObject& operator=(const KObject&) = default;

protected:
    virtual ZOrivuDI* getdb();

public:
    ZOrivuDI* db;
};
