/*
 * Cuts blocks, input tags and table rows out of an HTML text, and reduces such pieces to plain
 * text, without building a tree. The block and input functions are settings of one scanner,
 * scan_block, while table rows have a loop of their own; both write through Sink and leave g_pos
 * where a call with a null text goes on. A caller passes the page once, then null until the
 * position is cleared. Attribute lookup and the in-place converters do not touch g_pos. Converting
 * entities before dropping tags would turn "&lt;" into a "<" that the tag droppers then take for a
 * tag.
 */
#include "tfbase/html.h"

#include "win/text.h"

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Points into the caller's text, which is not copied. Null means there is nothing to go on from,
// and a call without a text then answers -1 and leaves its output untouched.
const char* g_pos = nullptr;  // the remembered scan position
// The size passed on by the forms without one: no real text reaches it, so nothing is cut.
constexpr std::size_t kUnbounded = static_cast<std::size_t>(-1) / 4;

// Bounded output, cut between characters; once a character does not fit
// nothing more is written, so a cut output is a prefix of the full one.
// total() counts what the unbounded form would have written, so that block
// joining and the remembered position do not depend on the buffer size.
class Sink {
public:
    // One byte is kept back for the NUL. With size 0 the capacity is 0 too, so neither put nor
    // finish writes through d.
    Sink(char* d, std::size_t size) : d_(d), size_(size), cap_(size ? size - 1 : 0) {}
    void put(const char* s, std::size_t k) {
        total_ += k;
        for (std::size_t i = 0; i < k && !full_;) {
            std::size_t c = static_cast<std::size_t>(win::char_len(s + i, s + k));
            // With size 4, cap_ is 3: after "ab" a two-byte character would need 4, so the output
            // stays at 2 bytes.
            if (n_ + c > cap_) {
                full_ = true;
                break;
            }
            std::memcpy(d_ + n_, s + i, c);
            n_ += c;
            i += c;
        }
    }
    void put(std::string_view s) { put(s.data(), s.size()); }
    void put(char c) { put(&c, 1); }
    std::size_t total() const { return total_; }
    int finish() {
        if (size_) d_[n_] = '\0';
        // The stored length, not total(): the result alone does not tell a caller that the output
        // was cut.
        return static_cast<int>(n_);
    }

private:
    char* d_;
    std::size_t size_, cap_, n_ = 0, total_ = 0;
    bool full_ = false;
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string lowered(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = lower(c);
    return r;
}
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// End of a tag name starting at s: white space, ">", "<" or the end.
const char* name_end(const char* s) {
    while (*s && !is_space(*s) && *s != '>' && *s != '<') ++s;
    return s;
}

// Word compares the lower-cased name up to white space, so the wanted names must be in lower case;
// Whole compares everything up to ">" byte for byte, attributes and case included.
enum class Names { Word, Whole };

struct BlockScan {
    const char* tag;
    const char* endtag;
    // Compared with the whole output so far, tags included: "<b>x</b>" counts 8, so it is returned
    // for a minimum of 7 but joined with the next block for 8.
    int minimum;
    bool prefix_rule;      // "<name" copies at once
    bool null_tag_copies;  // a null tag copies at once
    Names names;
};

// Walks the text once, tracking in depth how many blocks of the wanted name are open. Nested
// blocks of the same name raise it, so "<table><table></table></table>" goes 1, 2, 1, 0 and ends
// at the outer end tag.
int scan_block(char* out, std::size_t size, const char* text, const BlockScan& s) {
    const char* p = text ? text : g_pos;
    if (!p) return -1;
    Sink o(out, size);
    int depth = 0;
    bool pass = false;
    bool joining = false;  // a short block was kept: copy on into the next one
    std::string_view want;
    if (s.tag) {
        want = s.tag;
        if (s.prefix_rule && !want.empty() && want[0] == '<') {
            want.remove_prefix(1);
            // Text before the start tag is copied as well. The start tag ends this state, and from
            // then on its matching end tag is needed.
            pass = true;
        }
    } else if (s.null_tag_copies) {
        depth = 1;
    }
    // The depth a block starts from: without a start tag to count, the first
    // end tag closes the block.
    const int base = depth;
    // Every exit after the null check goes through here, so the position and the terminator are
    // set together.
    auto done = [&](const char* pos) {
        g_pos = pos;
        return o.finish();
    };
    while (*p) {
        bool copying = depth > 0 || pass || joining;
        if (*p != '<') {
            int k = win::char_len(p);
            if (copying) {
                o.put(p, k);
                // Without an end tag the block is a single tag. Its name was handled below, its
                // attributes arrive here as plain characters, and the first ">" among them closes
                // it.
                if (*p == '>' && !s.endtag) return done(p + 1);
            }
            p += k;
            continue;
        }
        // Byte steps are enough inside a tag: a CP932 trail byte is 0x40 or higher, so it cannot
        // equal "<", ">" or white space.
        const char* n0 = p + 1;
        const char* q = n0;
        if (s.names == Names::Whole)
            while (*q && *q != '>') ++q;
        else
            q = name_end(n0);
        if (!*q) break;  // the text ends inside a tag
        if (*q == '<') {
            // "a<b<c" in script code: not a tag; keep it as text.
            if (copying) {
                o.put('<');
                o.put(n0, q - n0);
            }
            // Goes on at the second "<", which may itself start a real tag.
            p = q;
            continue;
        }
        // For "<TD width=5>" the name is "td" and e is the space; the attributes are then read as
        // ordinary text by the next rounds. The copied name is the lower-cased one.
        std::string name(n0, q);
        if (s.names == Names::Word) name = lowered(name);
        const char e = *q;
        if (s.tag && name == want) {
            o.put('<');
            o.put(name);
            o.put(e);
            pass = false;
            // "<input>" has no attributes, so its ">" is already consumed here and would never
            // reach the check in the text branch.
            if (depth == 0 && e == '>' && !s.endtag) return done(q + 1);
            ++depth;
        } else if (s.endtag && name == s.endtag) {
            // With nothing open and no copying from the start, a stray end tag is skipped, also
            // between joined blocks.
            if (depth > 0) {
                --depth;
                o.put('<');
                o.put(name);
                o.put('>');
                if (depth == 0) {
                    // The comparison is signed so that a negative minimum stays below any total.
                    if (static_cast<long long>(o.total()) > s.minimum) return done(q + 1);
                    // Too short: append the next block, counting its start
                    // tag from where this one started.
                    depth = base;
                    joining = true;
                }
            } else if (pass) {
                o.put('<');
                o.put(name);
                o.put('>');
                return done(q + 1);
            }
        } else if (copying) {
            o.put('<');
            o.put(name);
            o.put(e);
        }
        p = q + 1;
    }
    // The text ran out: what was copied of an unclosed block is still returned, so a positive
    // length does not prove a complete block. A null get_nextpos() tells the two apart.
    return done(nullptr);
}

}  // namespace

// Skips everything up to a row, then copies until something ends it. Names match in any case and
// are copied as written, unlike in scan_block's word form.
int get_html_tableline(char* out, const char* text, std::size_t size) {
    const char* p = text ? text : g_pos;
    if (!p) return -1;
    Sink o(out, size);
    bool in_row = false;
    auto done = [&](const char* pos) {
        g_pos = pos;
        return o.finish();
    };
    while (*p) {
        if (*p != '<') {
            int k = win::char_len(p);
            if (in_row) o.put(p, k);
            p += k;
            continue;
        }
        const char* n0 = p + 1;
        const char* q = name_end(n0);
        if (!*q) break;
        if (*q == '<') {
            if (in_row) {
                o.put('<');
                o.put(n0, q - n0);
            }
            p = q;
            continue;
        }
        std::string_view name(n0, q - n0);
        if (!in_row) {
            if (iequals(name, "tr")) {
                o.put('<');
                o.put(name);
                o.put(*q);
                in_row = true;
            } else if (iequals(name, "/tr")) {
                // An end tag with no row open gives an empty result with the position kept, so a
                // length of 0 does not by itself mean the end of the text.
                return done(q + 1);
            }
        } else if (iequals(name, "/tr")) {
            o.put('<');
            o.put(name);
            o.put('>');
            return done(q + 1);
        } else if (iequals(name, "/table")) {
            // The table's end closes a row that has no </tr>; the tag itself is not copied.
            return done(q + 1);
        } else if (iequals(name, "tr") || iequals(name, "table")) {
            // For "<tr>" that call opens the new row. For a nested "<table>" it skips the tag and
            // looks for the first row inside, so the outer row ends before the nested table.
            return done(p);  // the next call starts on this tag
        } else {
            o.put('<');
            o.put(name);
            o.put(*q);
        }
        p = q + 1;
    }
    return done(nullptr);
}

// Splits the tag at spaces and tabs and takes the first word whose part before "=" is the name.
// The tag's own name is compared like any other word. Both tagtext and name must be non-null.
int get_tag_value(const char* tagtext, const char* name, char* out, std::size_t size) {
    std::string_view t(tagtext);
    if (!t.empty() && t.front() == '<') t.remove_prefix(1);
    if (!t.empty() && t.back() == '>') t.remove_suffix(1);
    Sink o(out, size);
    std::size_t i = 0;
    while (i < t.size()) {
        while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
        std::size_t j = i;
        while (j < t.size() && t[j] != ' ' && t[j] != '\t') ++j;
        if (j == i) break;
        std::string_view word = t.substr(i, j - i);
        std::size_t eq = word.find('=');
        // Without "=" eq is npos and the whole word is the name, so a bare "checked" is found with
        // an empty value. Only the first "=" splits: VALUE="a=b" gives a=b.
        std::string_view attr = word.substr(0, eq);
        if (iequals(attr, name)) {
            std::string_view value = eq == std::string_view::npos ? "" : word.substr(eq + 1);
            for (std::size_t k = 0; k < value.size();) {
                if (value[k] == '"') {
                    ++k;
                    continue;
                }
                int n = win::char_len(value.data() + k, value.data() + value.size());
                o.put(value.data() + k, n);
                k += n;
            }
            o.finish();
            return 1;
        }
        i = j;
    }
    // Nothing was put, so this just empties out.
    o.finish();
    return 0;
}

int get_html_tagsex(char* out, const char* text, const char* tag, const char* endtag, int minimum,
                    std::size_t size) {
    return scan_block(out, size, text, {tag, endtag, minimum, true, true, Names::Word});
}
int get_html_tagsex(char* out, const char* text, const char* tag, const char* endtag, int minimum) {
    return get_html_tagsex(out, text, tag, endtag, minimum, kUnbounded);
}
int get_html_tags(char* out, const char* text, const char* tag, const char* endtag,
                  std::size_t size) {
    // With minimum 0 the first closed block is returned, since its tags alone make it longer than
    // that.
    return get_html_tagsex(out, text, tag, endtag, 0, size);
}
int get_html_tags(char* out, const char* text, const char* tag, const char* endtag) {
    return get_html_tagsex(out, text, tag, endtag, 0, kUnbounded);
}
int get_html_tag_input(char* out, const char* text, std::size_t size) {
    return get_html_tags(out, text, "input", nullptr, size);
}
int get_html_tag_input(char* out, const char* text) {
    return get_html_tags(out, text, "input", nullptr, kUnbounded);
}
int get_html_tag2tag(char* out, const char* text, const char* tagtext, const char* endtagtext,
                     std::size_t size) {
    // The start text must match completely, so only identical tags nest: after "td class=x" an
    // inner plain "<td>" is not counted and its "</td>" ends the block. A null tagtext copies
    // nothing.
    return scan_block(out, size, text, {tagtext, endtagtext, 0, false, false, Names::Whole});
}
int get_html_tag2tag(char* out, const char* text, const char* tagtext, const char* endtagtext) {
    return get_html_tag2tag(out, text, tagtext, endtagtext, kUnbounded);
}
int get_html_tag2tag_ex(char* out, const char* text, const char* tag, const char* endtag,
                        std::size_t size) {
    // A null tag copies from the current position through the first end tag.
    return scan_block(out, size, text, {tag, endtag, 0, false, true, Names::Word});
}
int get_html_tag2tag_ex(char* out, const char* text, const char* tag, const char* endtag) {
    return get_html_tag2tag_ex(out, text, tag, endtag, kUnbounded);
}
int get_html_tableline(char* out, const char* text) {
    return get_html_tableline(out, text, kUnbounded);
}

const char* get_nextpos() { return g_pos; }
const char* set_nextpos(const char* pos) { return g_pos = pos; }

int get_tag_value(const char* tagtext, const char* name, char* out) {
    return get_tag_value(tagtext, name, out, kUnbounded);
}

// Decodes in a single pass: output is not read again, so "&amp;lt;" becomes "&lt;" and not "<".
// The write position never passes the read position, which makes working in place possible.
void html_convert_spchar(char* text) {
    static constexpr struct {
        std::string_view name, number;
        char c;
    } kEntities[] = {{"&nbsp;", "&#160;", ' '},
                     {"&quot;", "&#34;", '"'},
                     {"&amp;", "&#38;", '&'},
                     {"&lt;", "&#60;", '<'},
                     {"&gt;", "&#62;", '>'}};
    constexpr std::size_t kMaxName = 9;  // "&" + name + ";" stays within 11 bytes
    char* w = text;
    const char* r = text;
    while (*r) {
        if (*r == '&') {
            std::size_t n = 1;
            while (n <= kMaxName && (std::isalnum(static_cast<unsigned char>(r[n])) || r[n] == '#'))
                ++n;
            // For "&nbsp;" n stops at 5, on the ";", and 6 bytes are consumed. For "AT&T" the name
            // is not followed by ";", so the "&" is copied.
            if (n > 1 && r[n] == ';') {
                std::string_view entity(r, n + 1);
                for (const auto& e : kEntities)
                    if (entity == e.name || entity == e.number) *w++ = e.c;
                r += n + 1;  // unknown entities are dropped
                continue;
            }
            // A bare "&" (a URL, "AT&T") is text.
        }
        *w++ = *r++;
    }
    *w = '\0';
}

void html_delete_tag(char* text) {
    char* w = text;
    const char* r = text;
    while (*r) {
        if (*r != '<') {
            *w++ = *r++;
        } else if (std::strncmp(r, "<br>", 4) == 0 || std::strncmp(r, "<BR>", 4) == 0) {
            *w++ = '\n';
            r += 4;
        } else {
            while (*r && *r != '>') ++r;
            // At the NUL of an unclosed tag r must stay put, or the loop would run past the end;
            // the rest of the text is dropped.
            if (*r) ++r;
        }
    }
    *w = '\0';
}

void html_tbllncnv(char* text, char separator) {
    char* w = text;
    const char* r = text;
    bool last_is_separator = false;
    while (*r) {
        if (*r == '<') {
            if (std::strncmp(r, "</td>", 5) == 0 || std::strncmp(r, "</TD>", 5) == 0 ||
                std::strncmp(r, "</th>", 5) == 0 || std::strncmp(r, "</TH>", 5) == 0) {
                *w++ = separator;
                // Stays set across later tags, spaces and line ends, so the "</tr>" after the last
                // cell does not hide the separator.
                last_is_separator = true;
                r += 5;
            } else {
                while (*r && *r != '>') ++r;
                if (*r) ++r;
            }
        } else if (*r == '\n' || *r == '\r' || *r == ' ') {
            ++r;
        } else {
            // Whole characters, so a trail byte equal to the separator is
            // never taken for one.
            int k = win::char_len(r);
            // The ranges can overlap when w is one byte behind a two-byte character, hence
            // memmove.
            std::memmove(w, r, k);
            w += k;
            r += k;
            last_is_separator = false;
        }
    }
    // Drops one separator, not a run: "<td>a b</td><td></td>" with "," gives "ab,," and then
    // "ab,", which keeps the empty last cell visible. The flag implies that a separator was
    // written, so w cannot fall before text.
    if (last_is_separator) --w;
    *w = '\0';
}
