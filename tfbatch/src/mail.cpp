// The result mail.
#include "tfbatch/mail.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "tfbase/system.h"
#include "tfbatch/products.h"
#include "tfprefs/COptionProperty.h"
#include "tfwire/pop3.h"
#include "tfwire/smtp2.h"
#include "tfwire/zwerror.h"

namespace tfbatch {

namespace {

void copy_header(char (&field)[256], const char* text) {
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text, std::min(std::strlen(text), sizeof field - 1));
}

std::string network_error() {
    char text[1024] = {};
    ZW_GetLastError(text);
    return text;
}

}  // namespace

std::string mail_subject(int today) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "ターフォラ予想結果(%4d/%02d/%02d)", today / 10000, today / 100 % 100, today % 100);
    return buf;
}

MailEnd send_batch_mail(COptionProperty& o, const Products& products, const MailHooks& hooks) {
    auto say = [&](const std::string& text) {
        if (hooks.message) hooks.message(text);
    };
    if (!o.m_smtpServer[0]) {
        say(mail_no_server);
        return MailEnd::not_set;
    }
    if (!o.m_mailAddrFrom[0]) {
        say(mail_no_from);
        return MailEnd::not_set;
    }
    if (!o.m_mailAddrTo[0]) {
        say(mail_no_to);
        return MailEnd::not_set;
    }
    MailHeader header{};
    copy_header(header.From, o.m_mailAddrFrom);
    copy_header(header.To, o.m_mailAddrTo);
    if (o.m_addSubject) copy_header(header.Subject, mail_subject(get_year() * 10000 + get_month() * 100 + get_day()).c_str());
    copy_header(header.XMailer, "turfora tfbatch");
    const std::string& body = o.m_useResDetail ? products.report : products.summary;

    // The password is fetched (or asked for) before the progress window
    // opens, so that its dialog is not under a disabled owner.
    if (o.m_pbSmtp && (!o.LoadSecrets(hooks.parent, COptionProperty::secret_pop3) || !o.m_pop3Passwd[0])) {
        explicit_bzero(o.m_pop3Passwd, sizeof o.m_pop3Passwd);
        say(mail_no_password);
        return MailEnd::no_password;
    }
    auto finish = [&] {
        if (hooks.finish) hooks.finish();
    };
    if (hooks.begin) hooks.begin();
    if (o.m_pbSmtp) {
        int r = ZWPOP3_Login(o.m_smtpServer, o.m_pop3User, o.m_pop3Passwd, o.m_pop3Plain ? ZWPOP3_ALLOW_PLAIN : 0);
        // The password is needed for this login only.
        explicit_bzero(o.m_pop3Passwd, sizeof o.m_pop3Passwd);
        if (r < 0) {
            std::string failure = network_error();
            finish();
            say(failure);
            return MailEnd::login_failed;
        }
        // The mail page's wait after the login, for servers that open
        // their SMTP door a moment later.
        if (int wait = std::clamp(o.m_pbsWaitTime, 0, 32767); wait > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    }
    if (hooks.status) hooks.status(mail_sending);
    int sent = ZWSMTP_Send(o.m_smtpServer, o.m_mailAddrFrom, o.m_mailAddrTo, &header, body.c_str(),
                           std::max(o.m_splitByte, 0), nullptr);
    std::string failure = sent ? std::string() : network_error();
    ZWPOP3_Logoff();
    finish();
    if (!sent) {
        say(failure);
        return MailEnd::send_failed;
    }
    return MailEnd::sent;
}

}  // namespace tfbatch
