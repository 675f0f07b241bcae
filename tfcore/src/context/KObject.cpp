/*
 * Stores the data context pointer and, when it is not null, clears the shared error slot at
 * construction.
 */
#include "tfcore/KObject.h"

#include "tfcore/ZOrivuDI.h"

KObject::KObject(ZOrivuDI* context) : db(context) {
    if (db) db->clearerror();
}

KObject::~KObject() = default;

ZOrivuDI* KObject::getdb() { return db; }
