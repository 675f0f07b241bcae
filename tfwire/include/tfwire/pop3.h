#pragma once
// POP3 login ("POP before SMTP"): log in, ask the mailbox status and keep
// the connection until ZWPOP3_Logoff. A new login logs off a kept one first.
//
// The password never goes out in the clear unless the caller allows it: a
// server that offers STLS (its CAPA list) is asked for TLS first, with its
// certificate and name checked; a server that does not is refused (3011,
// nothing sent but CAPA and QUIT) unless flags hold ZWPOP3_ALLOW_PLAIN.

inline constexpr int ZWPOP3_ALLOW_PLAIN = 1;

// The number of messages (0 or more), or -1.
int ZWPOP3_Login(const char* server, const char* user, const char* password, int flags = 0);
void ZWPOP3_Logoff();
// Whether the kept connection runs over TLS.
bool ZWPOP3_Secure();
