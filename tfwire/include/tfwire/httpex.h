#pragma once
// The streaming HTTP client with its own error store (HTTP_GetLastError):
// open a request, read its body in pieces, close; or fetch in one call into
// memory, a file or a body kept inside the library.
#include "tfwire/http.h"

enum HttpRequestFlags { HTTP_REQ_MEMORY = 1, HTTP_REQ_FILE = 2, HTTP_REQ_KEEP = 4 };

// (bytes before this piece, content length, text, piece length, piece)
using HTTP_Callback = int (*)(int received, int length, const char* text, int piece_length,
                              const char* piece);
using HTTP_AllocFunc = void* (*)(int size);

void* HTTP_CreateConnection(const char* method, const char* url, const char* user,
                            const char* password, int timeout);
int HTTP_OpenFile(void* handle, const char* body);
void* HTTP_CloseFile(void* handle);
void* HTTP_CloseConnection(void* handle);
void* HTTP_OpenResource(const char* method, char* url, const char* user, const char* password,
                        int timeout);
void* HTTP_CloseResource(void* handle);
int HTTP_Read(void* handle, char* buffer, int size);
int HTTP_GetRequestCode(void* handle);
int HTTP_GetContentLength(void* handle);
SYSTEMTIME* HTTP_GetLastModifiedTime(void* handle);
void HTTP_GetServerError(int status, char* buffer);
int HTTP_Request(const char* method, char* url, const char* user, const char* password,
                 const char* path, int flags, int* status, SYSTEMTIME* last_modified, void** body,
                 int* size);
void HTTP_Free(void* body);
int HTTP_GetReadSize();
int HTTP_GetReadData(char* buffer, int offset, int length);
void HTTP_ClearReadData();
int HTTP_SetTimeoutTime(int milliseconds);
// Kept for compatibility: every mode verifies certificates.
int HTTP_SetHttpsMode(int mode);
HTTP_AllocFunc HTTP_SetMemoryAllocFunc(HTTP_AllocFunc func);
HTTP_Callback HTTP_SetCallbackFunc(HTTP_Callback func);
int HTTP_GetLastError(char* buffer, int length);
