/*
 * Keeps the data context pointer it is given, or null without one.
 */
#include "tfcore/KList.h"

KList::KList() : db(nullptr) {}

KList::KList(ZOrivuDI* context) : db(context) {}

KList::~KList() = default;
