/*
 * Hands the data context on to KObject, which stores it.
 */
#include "tfcore/KSubObject.h"

KSubObject::KSubObject(ZOrivuDI* context) : KObject(context) {}

KSubObject::~KSubObject() = default;
