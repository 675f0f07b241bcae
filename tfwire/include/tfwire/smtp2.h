#pragma once
// Sends one plain-text mail, written in Shift-JIS, as an ISO-2022-JP
// message over SMTP, optionally cut into numbered mails of a byte size.
// The session starts with EHLO and upgrades to TLS (STARTTLS) whenever the
// server offers it, the certificate and the server's name checked; a
// failed upgrade fails the mail (3010), it never goes on in the clear.

// Six terminated texts of 256 bytes; an empty one is unused.
struct MailHeader {
    char From[256];
    char To[256];
    char Cc[256];
    char Subject[256];
    char ReplyTo[256];
    char XMailer[256];
};

// (200001, position, total, text); a nonzero answer asks to stop.
using ZWSMTP_Callback = int (*)(int code, int position, int total, const char* text);

// recipients: comma-separated mailboxes ("name <address>" or "address").
// part_size 0 sends one mail, else at most that many text bytes per mail
// (65535 at most). 1 when every mail was sent, else 0 (ZW_GetLastError).
int ZWSMTP_Send(const char* server, const char* sender, const char* recipients,
                const MailHeader* header, const char* text, int part_size, ZWSMTP_Callback progress);
