#pragma once
// Dial-up connections through the platform's dial-up service (which on
// Linux lists no entries and reports no connection).

// (3001, 0, 0, text); a nonzero answer stops.
using ZWRAS_Callback = int (*)(int code, int position, int total, const char* text);

constexpr int kDialupNameSlot = 264;

// Null buffer: the number of entries. Else up to count names, one per
// 264-byte slot, and the number copied. -1 on failure.
int ZWRAS_GetDialupName(char* buffer, int count);
// 1 when connected (also when a connection was already up), else 0.
int ZWRAS_ConnectNetwork(const char* entry, ZWRAS_Callback progress);
// Mode 1 hangs up every dial-up connection, any other mode the one dialled
// here. 1 when nothing is left to hang up, else 0.
int ZWRAS_DisconnectNetwork(int mode);
