#pragma once
// TLS over a connected socket, for the mail clients' STARTTLS (SMTP) and
// STLS (POP3): the connection starts in the clear and is upgraded in place.
// The server's certificate is checked against the trusted authorities (the
// system's, or set_ca_file's, as HTTPS is) and its name against the host
// the client connected to. Once upgraded, wait_readable, recv_some,
// send_some and close_socket of net/socket.h go through TLS for that
// socket, so the line-oriented clients need no other change.
#include <string>

namespace net {

// Upgrades the socket: 0, or a WinINet number (kInvalidCa, kCertDateInvalid,
// kCertNameInvalid, kInvalidCertificate, kSecureChannelError, kTimeout) with
// what went wrong in detail (ASCII). The handshake waits at most
// timeout_ms. After a failure the socket must be closed: its state is
// unknown.
int tls_start(int fd, const std::string& host, int timeout_ms, std::string& detail);

// Whether the socket has been upgraded.
bool tls_active(int fd);

}  // namespace net
