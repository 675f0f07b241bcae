#pragma once
// What socket.cpp asks of the TLS sessions (tls.cpp): each call answers
// false when the socket has none, and the plain socket call applies.
#include <cstddef>

namespace net::tls_internal {

// Decrypted bytes wait to be read.
bool pending(int fd);
// One read or write; result -1 with err (an errno value) on failure.
bool recv(int fd, void* buffer, std::size_t n, long& result, int& err);
bool send(int fd, const void* data, std::size_t n, long& result, int& err);
// Ends and forgets the socket's session (before the socket is closed).
void end(int fd);

}  // namespace net::tls_internal
