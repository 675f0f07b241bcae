#pragma once
// The data context: opens and closes the main, prediction and user
// databases through the query layer, holds the one error slot that every
// object built on it reports into, and forwards the questions about the
// suite's other programs. One per program, used on the UI thread only.
#include <string>

class ZOrivuDI {
public:
    ZOrivuDI();
    virtual ~ZOrivuDI();
    ZOrivuDI(const ZOrivuDI&) = default;
    ZOrivuDI& operator=(const ZOrivuDI&) = default;

    // Opens the context on the data folder ("..\data" or "..\data\").
    // false with 1002 when a step fails (and nothing stays open), with 1005
    // when already open. A data folder or main database that does not exist
    // yet also gives 1002, with nodata set and errtext the database folder;
    // a failed open names in errtext the file or folder it concerns.
    virtual bool init(std::string folder);
    virtual void term();
    virtual bool isinit();
    virtual void seterror(int code, std::string text, int number);
    virtual void clearerror();
    virtual int geterrstatus();
    virtual std::string geterrmessage();
    // Left unchanged when the context is not open.
    virtual void getyear(int& first, int& last);
    virtual void getyear_denma(int& first, int& last);
    virtual bool islocked();
    virtual bool is1stinstance();
    virtual bool regrunpossible(char* text);
    virtual bool ismoneydataexist();
    virtual void begin_resulttotal();
    virtual void end_resulttotal();
    virtual bool is_resulttotal();

    // What a program says when init failed: for a user who has no data yet,
    // which folder holds no databases and how data gets registered; for a
    // real failure the code's text and the file it concerns.
    std::string initerrmessage() const;

    // The texts of the codes 1001 to 1005.
    static const char* const msg[5];

    bool initialized;
    int errcode;
    std::string errtext;
    int errnumber;
    bool nodata = false;

private:
    void close_all();
};
