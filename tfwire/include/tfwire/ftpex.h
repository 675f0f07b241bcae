#pragma once
// The FTP client with its own error store (FTP_GetLastError): whole-file
// transfers, directory operations and one streamed remote file per handle.

// server: a host name; the port is the "ftp" service's (21).
void* FTP_Open(const char* server, const char* user, const char* password, int passive, int timeout);
void* FTP_Close(void* handle);
int FTP_GetRemoteFileSize(void* handle, const char* name);  // a name or a wildcard pattern
int FTP_put(void* handle, const char* local, const char* remote);
int FTP_get(void* handle, const char* remote, const char* local);
int FTP_cd(void* handle, const char* dir);
int FTP_mkdir(void* handle, const char* dir);
int FTP_rmdir(void* handle, const char* dir);
int FTP_rename(void* handle, const char* from, const char* to);
int FTP_pwd(void* handle, char* buffer);  // buffer of 1024 bytes
// mode: up to two letters of "r" read, "w" write, "b" binary, "t" ASCII.
int FTP_OpenFile(void* handle, const char* name, const char* mode);
int FTP_CloseFile(void* handle);
int FTP_ReadFile(void* handle, char* buffer, int count);
int FTP_WriteFile(void* handle, const char* data, int count);
int FTP_SetTimeoutTime(int milliseconds);
// Copies the text, always terminated, into buffer when it is not null.
int FTP_GetLastError(char* buffer, int length);
