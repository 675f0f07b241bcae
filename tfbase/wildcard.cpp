// Wildcard matching: the wildcard is translated into a small regular
// expression syntax, compiled into nodes and matched with backtracking.
#include "tfbase/wildcard.h"

#include <bitset>
#include <cstring>
#include <string>
#include <vector>

#include "win/text.h"

namespace {

struct Node {
    enum Kind { Byte, Wide, Begin, End, Any, Set, NotSet } kind;
    unsigned char a = 0, b = 0;  // the byte, or the two bytes of a character
    std::bitset<256> set;
    bool repeat = false;
    int min = 1;
    int max = 1;  // -1: no upper bound
};

using Program = std::vector<Node>;

bool lead(const char* p) { return win::is_lead_byte(static_cast<unsigned char>(*p)); }

// Wildcard -> engine syntax: anchored, metacharacters escaped.
std::string translate(const std::string& w) {
    std::string r = "^";
    for (size_t i = 0; i < w.size();) {
        const char* p = w.c_str() + i;
        if (win::char_len(p) == 2) {
            r.append(p, 2);
            i += 2;
            continue;
        }
        char c = *p;
        switch (c) {
            case '$': case '+': case '.': case '[': case ']': case '^': case '{': case '}':
                r += '\\';
                r += c;
                break;
            case '*': r += ".*"; break;
            case '?': r += '.'; break;
            case '\\':
                if (i + 1 >= w.size()) {
                    r += "\\\\";  // a lone final backslash: itself, and "$" stays the anchor
                } else if (win::char_len(p + 1) == 2) {
                    r += "\\\\";
                    r.append(p + 1, 2);
                    i += 3;
                    continue;
                } else {
                    r += '\\';
                    r += p[1];
                    i += 2;
                    continue;
                }
                break;
            default: r += c;
        }
        ++i;
    }
    r += '$';
    return r;
}

// Reads "{m,n}" at re[i]; false when it is not one.
bool counted(const std::string& re, size_t& i, int& m, int& n) {
    size_t j = i + 1;
    auto number = [&](int& out) {
        size_t start = j;
        out = 0;
        while (j < re.size() && re[j] >= '0' && re[j] <= '9' && out <= 255) out = out * 10 + (re[j++] - '0');
        return j > start && out <= 255;
    };
    if (!number(m) || j >= re.size() || re[j++] != ',' || !number(n) || j >= re.size() || re[j] != '}')
        return false;
    i = j + 1;
    return m <= n;
}

// A byte class up to its "]"; i is just after "[" (and "^").
void class_set(const std::string& re, size_t& i, Node& node) {
    auto take = [&](size_t& j) {
        if (re[j] == '\\' && j + 1 < re.size()) ++j;
        return static_cast<unsigned char>(re[j++]);
    };
    size_t j = i;
    while (j < re.size() && re[j] != ']') {
        int lo = take(j);
        if (j + 1 < re.size() && re[j] == '-' && re[j + 1] != ']') {
            ++j;
            int hi = take(j);
            for (int x = lo; x <= hi; ++x) node.set.set(static_cast<size_t>(x));
        } else {
            node.set.set(static_cast<size_t>(lo));
        }
    }
    i = j < re.size() ? j + 1 : j;
}

Program compile(const std::string& re) {
    Program prog;
    for (size_t i = 0; i < re.size();) {
        char c = re[i];
        if ((c == '*' || c == '+' || c == '{') && !prog.empty()) {
            int m = c == '+' ? 1 : 0, n = -1;
            size_t next = i + 1;
            if (c == '{' && !counted(re, next, m, n)) {
                prog.push_back({Node::Byte, '{', 0, {}, false, 1, 1});
                ++i;
                continue;
            }
            Node& prev = prog.back();
            if (prev.repeat || prev.kind == Node::Begin || prev.kind == Node::End) break;
            prev.repeat = true;
            prev.min = m;
            prev.max = n;
            i = next;
            continue;
        }
        Node node{Node::Byte, static_cast<unsigned char>(c), 0, {}, false, 1, 1};
        const char* p = re.c_str() + i;
        if (c == '^' && i == 0) {
            node.kind = Node::Begin;
            ++i;
        } else if (c == '$' && i + 1 == re.size()) {
            node.kind = Node::End;
            ++i;
        } else if (c == '.') {
            node.kind = Node::Any;
            ++i;
        } else if (c == '[') {
            ++i;
            node.kind = Node::Set;
            if (i < re.size() && re[i] == '^') {
                node.kind = Node::NotSet;
                ++i;
            }
            class_set(re, i, node);
        } else if (c == '\\' && i + 1 < re.size()) {
            const char* x = p + 1;
            if (win::char_len(x) == 2) {
                node = {Node::Wide, static_cast<unsigned char>(x[0]), static_cast<unsigned char>(x[1]), {}, false, 1, 1};
                i += 3;
            } else {
                switch (*x) {
                    case 'n': case 'N': case 'r': case 'R': node.a = '\n'; break;
                    case 't': case 'T': node.a = '\t'; break;
                    default: node.a = static_cast<unsigned char>(*x);
                }
                i += 2;
            }
        } else if (win::char_len(p) == 2) {
            node = {Node::Wide, static_cast<unsigned char>(p[0]), static_cast<unsigned char>(p[1]), {}, false, 1, 1};
            i += 2;
        } else {
            ++i;
        }
        prog.push_back(node);
    }
    return prog;
}

// Bytes that node consumes at p, or -1. p is always at a character start.
int step(const Node& n, const char* text, size_t p) {
    const char* s = text + p;
    auto t = static_cast<unsigned char>(*s);
    switch (n.kind) {
        case Node::Begin: return p == 0 ? 0 : -1;
        case Node::End: return t == 0 || t == '\n' ? 0 : -1;
        case Node::Byte: return t != 0 && t != '\n' && !lead(s) && t == n.a ? 1 : -1;
        case Node::Wide: return t == n.a && static_cast<unsigned char>(s[1]) == n.b ? 2 : -1;
        case Node::Any: return t == 0 || t == '\n' ? -1 : win::char_len(s);
        case Node::Set: return t != 0 && !lead(s) && n.set.test(t) ? 1 : -1;
        case Node::NotSet:
            if (t == 0 || t == '\n') return -1;
            if (win::char_len(s) == 2) return 2;  // a two-byte character is in no byte set
            return n.set.test(t) ? -1 : 1;
    }
    return -1;
}

struct Matcher {
    const Program& prog;
    const char* text;
    size_t len;
    // (node, position) pairs already known to fail: without captures a failure
    // always repeats, and remembering it keeps "*a*b*c*" polynomial.
    std::vector<bool> failed;

    Matcher(const Program& p, const char* t)
        : prog(p), text(t), len(std::strlen(t)), failed((p.size() + 1) * (len + 1)) {}

    bool run(size_t i, size_t p) {
        for (; i < prog.size(); ++i) {
            const Node& n = prog[i];
            if (!n.repeat) {
                int r = step(n, text, p);
                if (r < 0) return false;
                p += static_cast<size_t>(r);
                continue;
            }
            const size_t key = i * (len + 1) + p;
            if (failed[key]) return false;
            // Greedy, then give back one whole character at a time: the
            // positions reached are kept so that the rest is never tried
            // inside a character.
            std::vector<size_t> reached{p};
            // A "*" need not go on where an earlier "*" of this node from a
            // later start has tried every place already.
            const bool open_star = n.max < 0 && n.min == 0;
            while (n.max < 0 || static_cast<int>(reached.size()) - 1 < n.max) {
                int r = step(n, text, reached.back());
                if (r <= 0) break;
                size_t q = reached.back() + static_cast<size_t>(r);
                if (open_star && failed[i * (len + 1) + q]) break;
                reached.push_back(q);
            }
            for (size_t k = reached.size(); k-- > static_cast<size_t>(n.min);)
                if (run(i + 1, reached[k])) return true;
            failed[key] = true;
            // An unbounded run started later on the same run ends at the same
            // place and tries fewer positions: it fails too.
            if (n.max < 0)
                for (size_t q : reached) failed[i * (len + 1) + q] = true;
            return false;
        }
        return true;
    }
};

// The last pattern and its program (one keyword is matched against many texts).
std::string g_last;
Program g_program;
bool g_compiled = false;

}  // namespace

int strcmpw(const char* pattern, const char* text) {
    const char* pat = pattern ? pattern : "";
    if (!g_compiled || g_last != pat) {
        g_last = pat;
        g_program = compile(translate(g_last));
        g_compiled = true;
    }
    Matcher m(g_program, text ? text : "");
    return m.run(0, 0) ? 1 : 0;
}
