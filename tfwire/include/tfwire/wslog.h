#pragma once
// A small remote log: leveled messages as UDP datagrams to a log host
// (service "wslog", port 5145), and a receiver that turns them into lines.
// The receiver listens on the loopback address unless the environment
// variable TURFORA_WSLOG_ADDRESS names another local address.

// Level 5 only collects the text for the next message. Returns the length
// of the text queued (the collected length for level 5), 0 on failure.
int ZWWSL_printf(const char* host, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int ZWWSL_SetLevel(int level);
int ZWWSL_SetupServer();  // 0 bound, -1 not
void ZWWSL_TerminateServer();
// One received message as "time sender program: text"; its length, or 0.
int ZWWSL_GetData(char* buffer, int length);
