/*
 * Hands the data context on to KObject, which stores it.
 */
#include "tfcore/KMainObject.h"

KMainObject::KMainObject(ZOrivuDI* context) : KObject(context) {}

KMainObject::~KMainObject() = default;
