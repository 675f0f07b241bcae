// The result mail.
#include "tfbatch/mail.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "net/stop.h"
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

    // The password is fetched (or asked for) before the server wait
    // opens, so that its dialog is not under a disabled owner.
    if (o.m_pbSmtp && (!o.LoadSecrets(hooks.parent, COptionProperty::secret_pop3) || !o.m_pop3Passwd[0])) {
        explicit_bzero(o.m_pop3Passwd, sizeof o.m_pop3Passwd);
        say(mail_no_password);
        return MailEnd::no_password;
    }
    // The conversation with the servers; what failed is said after it, on
    // the caller's thread.
    MailEnd end = MailEnd::sent;
    std::string failure;
    auto talk = [&] {
        if (o.m_pbSmtp) {
            int r = ZWPOP3_Login(o.m_smtpServer, o.m_pop3User, o.m_pop3Passwd, o.m_pop3Plain ? ZWPOP3_ALLOW_PLAIN : 0);
            // The password is needed for this login only.
            explicit_bzero(o.m_pop3Passwd, sizeof o.m_pop3Passwd);
            if (r < 0) {
                failure = network_error();
                end = MailEnd::login_failed;
                return;
            }
            // The mail page's wait after the login, for servers that open
            // their SMTP door a moment later; a stop ends it.
            const auto until = std::chrono::steady_clock::now() +
                               std::chrono::milliseconds(std::clamp(o.m_pbsWaitTime, 0, 32767));
            while (!net::stop_requested() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                    std::chrono::milliseconds(net::kStopSliceMs), until - std::chrono::steady_clock::now()));
        }
        if (hooks.status) hooks.status(mail_sending);
        int sent = net::stop_requested() ? 0
                                         : ZWSMTP_Send(o.m_smtpServer, o.m_mailAddrFrom, o.m_mailAddrTo, &header,
                                                       body.c_str(), std::max(o.m_splitByte, 0), nullptr);
        if (!sent) {
            failure = network_error();
            end = MailEnd::send_failed;
        }
        ZWPOP3_Logoff();
    };
    const bool whole = hooks.converse ? hooks.converse(talk) : (talk(), true);
    explicit_bzero(o.m_pop3Passwd, sizeof o.m_pop3Passwd);
    if (!whole) return MailEnd::stopped;
    if (end != MailEnd::sent) say(failure);
    return end;
}

}  // namespace tfbatch
