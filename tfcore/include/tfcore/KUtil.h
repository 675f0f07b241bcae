/*
 * Turns the fixed-width character fields of race records, and numbers taken from them, into values
 * and display text. Numeric fields come as a byte pointer with a separate width and need no
 * terminating zero, so the caller must give a width that lies inside the record. The number
 * parsers feed the date, age, class and corner functions, while the code functions look their
 * texts up in tables. A field that cannot be read gives 0 or an empty text, so callers cannot tell
 * it from a real 0.
 */
#pragma once
// Code-to-text, date and money conversions used by every object of the
// model. All texts are CP932; every function is static and keeps no state.
// "Today" is tfbase's clock.
#include <string>

class KUtil {
public:
    // The copy operations have nothing to copy, since the class has no data members.
    KUtil() {}
    KUtil(const KUtil&) {}
    KUtil& operator=(const KUtil&) { return *this; }
    virtual ~KUtil() {}

    // Numbers and dates.
    static int getnum(unsigned char c);
    // Reads leading digits only, so a field padded with blanks on the left gives 0.
    static int getnum(unsigned char* field, int n);
    // Accepts a leading sign, after which blanks count as zero digits: "- 12" gives -12.
    static int getnumpm(unsigned char* field, int n);
    // Odds in tenths: "  5.5" and "00055" both give 55 (leading blanks and
    // the decimal point stepped over; any other character ends the number).
    static int getodds(unsigned char* field, int n);
    static std::string getnumstr(int value);
    static std::string getzennum(int n);
    static std::string getzennum(unsigned char* field);
    static std::string getage(int n);
    static std::string getage(unsigned char* field);
    static std::string getmarunum(int n);
    static std::string getmarunum(unsigned char* field);
    static std::string getseisekistring(unsigned char* field, int n);
    static std::string getdate(unsigned char* field);
    static std::string getdate(int date);
    static int gettoday();
    static int getcurrentyear();
    // Goes back whole months; a day that the target month lacks becomes the 1st of the month after
    // it.
    static int beforemonth(int date, int months);
    static int before1day(int date);
    static int getdiffday(int a, int b);
    static int J_day(int date);
    static int gethumanage_int(unsigned char* field, int n);
    static std::string gethumanage(unsigned char* field, int n);

    // Money.
    static std::string getyen(unsigned int amount, int unit);
    // The unit is what one count is worth in yen: 1, 10 or 1000. Another unit gives an empty text.
    static std::string getyen(unsigned char* field, int n, int unit);
    static std::string getyen(double amount);

    // Code to text.
    static std::string getseibetu(unsigned char code);
    static std::string getbaba(unsigned char code);
    static std::string getlr(unsigned char code);
    static std::string getpace(unsigned char code);
    static std::string getweather(unsigned char code);
    static std::string getcourse(unsigned char code);
    static std::string getuchi(unsigned char code);
    static std::string getp4(unsigned char code);
    static std::string getskill(unsigned char code);
    static std::string getdistprop(unsigned char code);
    static std::string getjkfuka2(unsigned char* field);
    static std::string getsibada(unsigned char surface, unsigned char agecondition);
    static std::string getshtype(int code);
    static std::string getblood(unsigned char* code);
    static std::string getcolor(unsigned char* code);
    static std::string getmark(unsigned char* code);
    static std::string getbornplace(unsigned char* code);
    static std::string getjkfuka1(unsigned char* code);
    static std::string getplace(unsigned char* code, bool shortform);
    static std::string getstableplace(unsigned char code, unsigned char* const place, bool longform);
    static std::string getkaisai(unsigned char* code, bool fullwidth);
    static std::string getchakusa(unsigned char* lengths, unsigned char kind);
    static std::string gettukamidashi(unsigned char kind, unsigned char* position);
    static std::string getjouken(unsigned char code);
    static std::string getjouken(unsigned char code, int year);
    static std::string getgrade(unsigned char grade, unsigned char jpnflag);
    // basic may be null; otherwise it is set on both paths, as setclass relies on.
    static std::string getclass(unsigned char* code, int n, bool withunit, bool* basic);
    static void setclass(std::string& name, std::string& grade, unsigned char gradecode, unsigned char jpnflag,
                         unsigned char* code, int n, bool withunit);
    static unsigned short getclassnum(unsigned char grade, unsigned char* code, int n);
    // exists may be null; it tells whether the race has a name of its own or got its condition
    // text instead.
    static std::string getracename(unsigned char agecondition, unsigned char* name, int n, bool shorten, bool* exists);
    static std::string getracename(unsigned char* year, unsigned char agecondition, unsigned char* name, int n,
                                   bool shorten, bool* exists);
    // corners must point at four positions. The result runs from 1 (in front) to 4 (at the rear),
    // or is 0 when a position is out of range.
    static int getkyakushitsu(int runners, unsigned char* const corners);
    static int getkyakushitsu(int runners, unsigned char (*const corners)[2]);
    static std::string delendspc(unsigned char* field, int n);
    // haskanji is overwritten in both modes, but can become true only with fullwidth.
    static std::string convstr(std::string text, bool& haskanji, bool fullwidth);
};
