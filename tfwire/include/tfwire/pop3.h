#pragma once
// POP3 login ("POP before SMTP"): log in, ask the mailbox status and keep
// the connection until ZWPOP3_Logoff. A new login logs off a kept one first.

// The number of messages (0 or more), or -1.
int ZWPOP3_Login(const char* server, const char* user, const char* password);
void ZWPOP3_Logoff();
