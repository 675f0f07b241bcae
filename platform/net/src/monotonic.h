#pragma once
// What the transfers and the sockets of this library share.

namespace net {

// Milliseconds of a monotonic clock (<chrono> does not build with the CP932
// execution character set).
long long monotonic_ms();

}  // namespace net
