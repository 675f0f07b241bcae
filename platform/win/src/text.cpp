#include "win/text.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>
#include <stdexcept>

namespace win {
namespace {

// glibc names Windows code page 932 "CP932" (it includes the NEC and IBM
// rows, unlike "SHIFT_JIS").
struct Converter {
    iconv_t cd;
    std::mutex mu;
    Converter(const char* to, const char* from) : cd(iconv_open(to, from)) {
        if (cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv_open failed: ") + from + " -> " + to);
    }
    ~Converter() { iconv_close(cd); }
};

std::string convert(Converter& c, std::string_view in, std::string_view replacement,
                    bool cp932_source) {
    std::lock_guard lock(c.mu);
    iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    out.reserve(in.size() * 3 / 2 + 8);
    char buf[4096];
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    while (left > 0) {
        char* dst = buf;
        size_t room = sizeof buf;
        size_t r = iconv(c.cd, &src, &left, &dst, &room);
        out.append(buf, dst - buf);
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // Invalid or incomplete input: replace one character and go on.
            out.append(replacement);
            size_t skip = 1;
            if (cp932_source) {
                if (is_lead_byte(static_cast<unsigned char>(*src)) && left >= 2) skip = 2;
            } else {
                unsigned char b = static_cast<unsigned char>(*src);
                if (b >= 0xF0) skip = 4;
                else if (b >= 0xE0) skip = 3;
                else if (b >= 0xC0) skip = 2;
                if (skip > left) skip = left;
                // Do not swallow ASCII that follows a broken sequence.
                for (size_t i = 1; i < skip; ++i)
                    if ((static_cast<unsigned char>(src[i]) & 0xC0) != 0x80) { skip = i; break; }
            }
            src += skip;
            left -= skip;
            iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

}  // namespace

std::string cp932_to_utf8(std::string_view cp932) {
    static Converter c("UTF-8", "CP932");
    return convert(c, cp932, "\xEF\xBF\xBD", true);
}

std::string utf8_to_cp932(std::string_view utf8) {
    static Converter c("CP932", "UTF-8");
    return convert(c, utf8, "?", false);
}

}  // namespace win
