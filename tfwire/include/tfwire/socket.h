#pragma once
// TCP connections for the line-oriented mail clients. A connection is a
// socket number; -1 stands for none. Failures go to the network error store.

// Connects to host at the port of the named service (the default port when
// the services database has none). The socket, or -1.
int ZW_ConnectServer(const char* host, const char* service, const char* protocol, int default_port);
int ZW_DisconnectServer(int socket, int linger_seconds);
// Bytes received, or -1. The time-out (seconds, <= 0 none) bounds every wait.
int ZW_RecvBuffer(int socket, char* buffer, int size, int timeout_seconds);
// Receives until a receive ends with a line feed; terminated when room is left.
int ZW_RecvLine(int socket, char* buffer, int size, int timeout_seconds);
// length < 0: data is a terminated text. Bytes sent, 0 for nothing, -1.
int ZW_SendData(int socket, const char* data, int length);
// Upgrades a connection to TLS (STARTTLS, STLS): the server's certificate
// must be trusted and name host. 1, or 0 with 3010 (the certificate's or
// the handshake's failure in the detail); the connection is then unusable.
int ZW_StartTls(int socket, const char* host, int timeout_seconds);
