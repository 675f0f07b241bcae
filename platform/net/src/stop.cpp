/*
 * Keeps a stop per thread; nested scopes restore the outer one, and stops outlive them.
 */
#include "net/stop.h"

namespace net {
namespace {
thread_local const Stop* t_stop = nullptr;
}  // namespace

StopScope::StopScope(const Stop& stop) : outer_(t_stop) { t_stop = &stop; }

StopScope::~StopScope() { t_stop = outer_; }

bool stop_requested() { return t_stop && t_stop->requested(); }

}  // namespace net
