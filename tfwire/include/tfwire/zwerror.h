#pragma once
// The network library's last error: a code and a text ready to be shown.
// Codes below 10000 are local failures, 10000-99999 are 10000 + an HTTP
// status or a mail server's reply code, 100000 and above are 100000 + a
// WinINet or Winsock error number. Each thread has its own: what a thread
// reads is the error of its own last call.

// Records a failure: the code's message, the detail (printf-formatted) in
// 【】 when there is one, and the source name and line. Code 0 resets.
int ZW_SetError(int code, const char* source_path, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Copies the text (1024 bytes with its terminator at most) into buffer when
// it is not null; returns the code.
int ZW_GetLastError(char* buffer);

void ZW_ResetLastError();
