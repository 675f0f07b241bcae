#pragma once
// One-call HTTP and HTTPS requests whose whole reply body comes back as a
// byte record array (free it with ZWHTTP_DataFree). Failures go to the
// network error store (ZW_GetLastError).

#ifndef TURFORA_SYSTEMTIME_DEFINED
#define TURFORA_SYSTEMTIME_DEFINED
// A date and time in sixteen bytes, as the system exchanges them.
struct SYSTEMTIME {
    unsigned short wYear;
    unsigned short wMonth;
    unsigned short wDayOfWeek;  // 0 Sunday
    unsigned short wDay;
    unsigned short wHour;
    unsigned short wMinute;
    unsigned short wSecond;
    unsigned short wMilliseconds;
};
#endif

// Called after every piece of the body with (bytes so far, body size, text);
// a nonzero answer stops the transfer.
using ZWHTTP_Callback = int (*)(int received, int size, const char* text);

// method 0 GET, 1 POST, 2 HEAD. For POST the text after the URL's last "?"
// is the body and the caller's URL is cut just after that "?". security is
// accepted for compatibility; certificates are always verified.
void* ZWHTTP_RequestMethod(int method, char* url, ZWHTTP_Callback callback, int security,
                           const char* user, const char* password);
void* ZWHTTP_Get(char* url, ZWHTTP_Callback callback, int security, const char* user,
                 const char* password);
void* ZWHTTP_Post(char* url, ZWHTTP_Callback callback, int security, const char* user,
                  const char* password);
void* ZWHTTP_Head(char* url, ZWHTTP_Callback callback, int security, const char* user,
                  const char* password);
void ZWHTTP_DataFree(void* body);
// Connect, send and receive time-outs of later requests, in milliseconds.
void ZWHTTP_SetTimeOutValue(int milliseconds);
// The Last-Modified time (UTC) of the latest request; all zero without one.
void ZWHTTP_GetLastModified(SYSTEMTIME* time);
// Whether a byte of the latest request may have left this machine: 0 only
// when it failed before its connection got as far as the request (no
// connection, a TLS handshake that failed or never ended, a URL refused),
// so that a request that may not be sent twice knows it was never sent.
int ZWHTTP_RequestLeft();
