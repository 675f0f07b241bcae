#pragma once
// FTP client on the network error store: open a connection from an FTP
// address, move about the remote tree and copy single files.

// (bytes so far, total bytes, text); a nonzero answer stops the transfer.
using ZWFTP_Callback = int (*)(int done, int total, const char* text);

// address: ftp://host[:port]/path (the path is taken relative to the login
// folder). Null on failure.
void* ZWFTP_Open(const char* address, const char* user, const char* password);
// 1 done, 0 refused by the server, -1 failure.
int ZWFTP_Cd(void* connection, const char* dir);
int ZWFTP_Pwd(void* connection, char* buffer);  // buffer of 1024 bytes
int ZWFTP_Rmdir(void* connection, const char* dir);
int ZWFTP_Mkdir(void* connection, const char* dir);
int ZWFTP_Rename(void* connection, const char* from, const char* to);
int ZWFTP_Remove(void* connection, const char* name);
void ZWFTP_Bye(void* connection);
// Bytes copied, or -1.
int ZWFTP_Get(void* connection, const char* remote, const char* local, int binary,
              ZWFTP_Callback progress);
int ZWFTP_Put(void* connection, const char* remote, const char* local, int binary,
              ZWFTP_Callback progress);
