#pragma once
// The options of the whole suite. Constructing the object reads every option
// group from the settings store into the public members, which programs
// read by name; the DoModal family shows them on a property sheet
// ("オプション設定", made when shown, so reading needs no window layer) and,
// on OK, writes what changed back in one replace of the store.
//
// Where values live: the calling program's profile section OPTION; the
// main program's option key (marks), the race-day program's option key
// (betting accounts) and the newspaper printer's key (sheet values). PINs,
// P-ARS numbers and the POP3 password live in the desktop's keyring (Secret
// Service): the settings hold only a reference, construction reads none of
// them, and LoadSecrets fetches them (or asks) when a window needs them.
// docs/prefs.md has the rules.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tfcore/KTheoryOption.h"
#include "tfprefs/export.h"

namespace ui {
class Window;
}
namespace tfprefs {
class Writes;
struct OptionState;
}  // namespace tfprefs

class TFPREFS_API COptionProperty {
public:
    // The secrets, for LoadSecrets and StoredSecrets.
    static constexpr unsigned secret_pin1 = 0x01;   // m_patPassList[0]
    static constexpr unsigned secret_pin2 = 0x02;   // m_patPassList[1]
    static constexpr unsigned secret_pars1 = 0x04;  // m_parsList[0]
    static constexpr unsigned secret_pars2 = 0x08;  // m_parsList[1]
    static constexpr unsigned secret_pop3 = 0x10;   // m_pop3Passwd
    static constexpr unsigned secret_all = 0x1F;
    // The PIN and P-ARS number of the account in use (m_usePatInfoNo).
    static constexpr unsigned secret_account = 0x20;

    // Asks the user for one secret (one of the secret_ bits); true with the
    // answer, false when the user declined. The default is the library's
    // password dialog over parent.
    using SecretAsker = std::function<bool(ui::Window* parent, unsigned secret, std::string& answer)>;
    // Installs an asker (an empty one restores the dialog); answers the old.
    static SecretAsker SetSecretAsker(SecretAsker asker);

    explicit COptionProperty(ui::Window* parent = nullptr);
    virtual ~COptionProperty();
    COptionProperty(const COptionProperty&) = delete;
    COptionProperty& operator=(const COptionProperty&) = delete;

    // The full sheet (pages by the mode members); on OK every group is
    // written back. Answers ui::id::ok or ui::id::cancel.
    virtual int DoModal();
    // One page alone: the career columns, the result columns, the race card,
    // the betting accounts. On OK only that page's values are written.
    virtual int DoModalSenrekiView();
    virtual int DoModalSeisekiView();
    virtual int DoModalDenmaView();
    virtual int DoModalToday();

    // Writes every group; false when the store refused the write (nothing of
    // it landed then).
    bool RegOptionValue();
    // Sets m_useDenYosou and stores it at once.
    void SetUseDenYosouValue(int value);

    // Fills the secrets of `which` (secret_ bits) that this object does not
    // hold yet from the keyring, and asks for those it cannot give (no
    // reference stored, entry gone, keyring unusable). An answer is used,
    // never stored. False when the user declined an ask: then nothing is to
    // be sent.
    bool LoadSecrets(ui::Window* parent, unsigned which);
    // The secrets whose settings hold a keyring reference.
    unsigned StoredSecrets() const;
    // Whether every secret of `which` (secret_ bits; secret_account: the
    // account in use) is set: held by this object, or referenced in the
    // settings. The keyring is not read, so nothing is asked.
    bool HasSecret(unsigned which) const;

    // ---- the options, read by the suite's programs by name ----
    std::int32_t m_kaime[3][7];         // KAIME: older bet records
    KTheoryOption m_kaimeNewt[6];       // KAIMENEWT: bet options per slot
    char m_exMark[257];                 // EXMARK: 128 marks of 2 bytes, [256] = LF
    char m_hvOption[30];                // HVOPTION: career columns '1'/'0'
    std::int32_t m_buyB;                // BUYB: bet kind of return rates
    std::int32_t m_noUseChiho;          // NOUSECHIHO
    std::int32_t m_applyFilter;         // APPLYFILTER
    std::int32_t m_denma5;              // DENMA5
    std::string m_patUser;              // the account in use: subscriber number
    std::string m_patPass;              //   PIN (after LoadSecrets)
    std::string m_inetId;               //   INET-ID
    std::string m_pars;                 //   P-ARS number (after LoadSecrets)
    std::string m_patUserList[2];       // PATUSER1, PATUSER2
    std::string m_patPassList[2];       // PATPASS1, PATPASS2 (keyring)
    std::string m_inetIdList[2];        // INETID1, INETID2
    std::string m_parsList[2];          // PARS1, PARS2 (keyring)
    std::int32_t m_usePatInfoNo;        // USEPATINFONO: 0 account 1, 1 account 2
    std::int32_t m_cacheDay;            // CACHEDAY
    std::int32_t m_goWaitTime;          // GOWAITTIME (ms)
    std::int32_t m_goWaitTimeRace;      // GOWAITTIMERACE (ms)
    std::int32_t m_ssYear[4];           // SSYHORSE, SSYSIRE, SSYJOCKEY, SSYSTABLE
    std::int32_t m_tsCourse;            // TSCOURSE
    std::int32_t m_tsExVs;              // TSEXVS
    char m_rvOption[30];                // RVOPTION: result columns
    std::int32_t m_sheetDirection;      // newspaper sheet: Direction
    std::int32_t m_sheetColorMode;      //   ColorMode
    std::int32_t m_sheetInterval;       //   Interval
    std::int32_t m_sheetMargin;         //   Margin
    std::int32_t m_sheetPrintBC;        //   PrintBC
    std::int32_t m_sheetPrintOdds;      //   PrintOdds
    std::int32_t m_sheetPrintCmt;       //   PrintCmt
    std::int32_t m_sheetPrintOdds3rf;   //   PrintOdds3rf
    std::int32_t m_execToday;           // EXECTODAY
    std::int32_t m_todayUpdateInterval; // TODAYUPDATEINTERVAL (minutes)
    std::int32_t m_todayUpdateOdds;     // TODAYUPDATEODDS
    std::int32_t m_append;              // APPEND
    std::int32_t m_winEnd;              // WINEND: the action for tfbase win_shutdown
    std::int32_t m_batchMode;           // not stored: the batch predictor's pages
    std::int32_t m_builderMode;         // not stored: the theory builder's pages
    std::int32_t m_todayMode;           // not stored: no race-day and update pages
    char m_mailAddrFrom[1024];          // MAILADDRFROM
    char m_mailAddrTo[1024];            // MAILADDRTO
    char m_smtpServer[1024];            // SMTPSERVER
    std::int32_t m_addSubject;          // ADDSUBJECT
    std::int32_t m_splitByte;           // SPLITBYTE
    std::int32_t m_endOfSend;           // ENDOFSEND
    std::int32_t m_pbSmtp;              // PBSMTP
    std::int32_t m_pbsWaitTime;         // PBSWAITTIME (ms)
    std::int32_t m_useResDetail;        // USERESDETAIL
    std::int32_t m_pop3Plain;           // POP3PLAIN: the password may go to a POP3 server without TLS
    char m_pop3User[128];               // POP3USER
    char m_pop3Passwd[128];             // POP3PASSWD (keyring, after LoadSecrets)
    std::int32_t m_useDenYosou;         // UDYOSOU
    std::int32_t m_update;              // UPDATE: 0 tell, 2 nothing

protected:
    // One reader per group, and a writer that adds exactly what its reader
    // reads to a save.
    void GetExMark();
    void GetKaime();
    void GetHvOpt();
    void GetPat();
    void GetWu();
    void GetDen();
    void GetUseDenYosou();
    void GetOpMail();
    void GetSSYear();
    void GetTsVal();
    void GetRvOpt();
    void GetTfsheetOpt();
    void GetTodayOpt();
    void GetEndOpt();
    void GetZqciOpt();
    void SetExMark(tfprefs::Writes& w);
    void SetKaime(tfprefs::Writes& w);
    void SetHvOpt(tfprefs::Writes& w);
    void SetPat(tfprefs::Writes& w);
    void SetWu(tfprefs::Writes& w);
    void SetDen(tfprefs::Writes& w);
    void SetUseDenYosou(tfprefs::Writes& w);
    void SetOpMail(tfprefs::Writes& w);
    void SetSSYear(tfprefs::Writes& w);
    void SetTsVal(tfprefs::Writes& w);
    void SetRvOpt(tfprefs::Writes& w);
    void SetTfsheetOpt(tfprefs::Writes& w);
    void SetTodayOpt(tfprefs::Writes& w);
    void SetEndOpt(tfprefs::Writes& w);
    void SetZqciOpt(tfprefs::Writes& w);

private:
    friend struct tfprefs::OptionState;
    bool commit(tfprefs::Writes& w);
    void refresh_in_use();
    ui::Window* parent_;
    std::unique_ptr<tfprefs::OptionState> state_;
};
