// The Access SQL dialect on SQLite. Functions live in the extension; this
// rewrite covers what a function cannot: operators whose meaning depends on
// the operands' types, comparisons of texts with numbers, function names
// that SQLite reserves, and Access column types in table definitions.
//
// The text is tokenised (CP932-aware: a double-byte character never splits
// or ends a token) and expressions are rebuilt with Access precedence:
//   unary -, * /, \, Mod, + -, &, comparisons; NOT, AND, OR stay as written.
// Everything that is not an expression (keywords, commas, joins) is copied.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "odbc/odbc.h"
#include "win/text.h"

namespace odbc {
namespace {

// Word covers keywords, names and function names alike; is_keyword and the Rewriter tell them
// apart later. Other holds a character that fits no rule and is copied as it stands.
enum class T { Word, Number, String, Bracket, Op, LParen, RParen, Comma, Other };

// For a String, text is already the literal SQLite will see, quotes included. For the other kinds
// it is the source text, which map_types may still replace.
struct Tok {
    T kind;
    std::string text;
};

// Bytes from 0x80 up count as letters, so names in Japanese need no brackets. '$' may continue a
// word but not begin one.
bool word_start(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool word_char(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }

std::vector<Tok> tokenize(std::string_view s) {
    std::vector<Tok> out;
    const char* p = s.data();
    const char* end = p + s.size();
    while (p < end) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (std::isspace(c)) { ++p; continue; }
        const char* b = p;
        if (c == '\'' || c == '"') {
            // A quoted text; the quote doubled stands for itself.
            char q = static_cast<char>(c);
            std::string body;
            ++p;
            while (p < end) {
                if (*p == q) {
                    // This must come before the test for the closing quote, or 'it''s' would end
                    // after "it" and leave a second text behind.
                    if (p + 1 < end && p[1] == q) { body += q; p += 2; continue; }
                    ++p;
                    break;
                }
                int n = win::char_len(p, end);
                body.append(p, static_cast<size_t>(n));
                p += n;
            }
            // Access takes "..." as a text as well; SQLite wants '...'.
            std::string lit = "'";
            // Only a double-quoted text uses this literal: "it's" becomes 'it''s', and "say
            // ""hi""" becomes 'say "hi"'. A single-quoted text is passed on exactly as written.
            for (char ch : body) {
                lit += ch;
                if (ch == '\'') lit += '\'';
            }
            lit += '\'';
            out.push_back({T::String, q == '\'' ? std::string(b, p) : lit});
            continue;
        }
        // A bracketed name is one token with its brackets, so blanks or signs in it are not read
        // as operators, nor is a name such as [Order] read as a keyword. When no ] follows, the
        // token runs to the end of the text.
        if (c == '[') {
            while (p < end && *p != ']') p += win::char_len(p, end);
            if (p < end) ++p;
            out.push_back({T::Bracket, std::string(b, p)});
            continue;
        }
        // A point starts a number only when a digit follows it; otherwise it stays an operator, as
        // in t.col.
        if (std::isdigit(c) || (c == '.' && p + 1 < end && std::isdigit((unsigned char)p[1]))) {
            while (p < end && (std::isdigit((unsigned char)*p) || *p == '.')) ++p;
            // The e joins the number only when digits follow, with or without a sign: 2e-3 is one
            // token, while 2east gives the number 2 and the word "east".
            if (p < end && (*p == 'e' || *p == 'E')) {
                const char* q = p + 1;
                if (q < end && (*q == '+' || *q == '-')) ++q;
                if (q < end && std::isdigit((unsigned char)*q)) {
                    p = q;
                    while (p < end && std::isdigit((unsigned char)*p)) ++p;
                }
            }
            out.push_back({T::Number, std::string(b, p)});
            continue;
        }
        if (word_start(c)) {
            while (p < end && word_char((unsigned char)*p)) p += win::char_len(p, end);
            out.push_back({T::Word, std::string(b, p)});
            continue;
        }
        if (c == '(') { out.push_back({T::LParen, "("}); ++p; continue; }
        if (c == ')') { out.push_back({T::RParen, ")"}); ++p; continue; }
        if (c == ',') { out.push_back({T::Comma, ","}); ++p; continue; }
        // Pairs are tried before single signs, since "<=" taken one sign at a time would reach the
        // Rewriter as "<" and "=", and cmp would find no right operand after the "<".
        static const char* two[] = {"<=", ">=", "<>", "!=", "==", "||"};
        bool done = false;
        if (p + 1 < end) {
            for (const char* t : two) {
                if (p[0] == t[0] && p[1] == t[1]) {
                    out.push_back({T::Op, std::string(p, 2)});
                    p += 2;
                    done = true;
                    break;
                }
            }
        }
        if (done) continue;
        if (std::strchr("=<>+-*/\\&.?;", c)) {
            out.push_back({T::Op, std::string(1, static_cast<char>(c))});
            ++p;
            continue;
        }
        p += win::char_len(p, end);
        out.push_back({T::Other, std::string(b, p)});
    }
    return out;
}

// Only ASCII letters change, byte by byte, so the second byte of a double-byte character may
// change too. Use the result for comparing and never write it into the SQL.
std::string upper(std::string_view s) {
    std::string u(s);
    for (char& ch : u)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return u;
}

// A word listed here starts no operand, so seq copies it; an unlisted word is parsed as a name or
// a function call. A missing entry would let cmp take a clause word for an operand, and an extra
// one would stop a column of that name from being rewritten. NULL is left out because it is a
// value.
bool is_keyword(const std::string& w) {
    static const char* const kw[] = {
        "SELECT", "DISTINCT", "DISTINCTROW", "ALL", "FROM", "WHERE", "AND", "OR", "NOT", "ON",
        "AS", "INNER", "LEFT", "RIGHT", "OUTER", "FULL", "CROSS", "JOIN", "NATURAL", "USING",
        "ORDER", "GROUP", "BY", "HAVING", "ASC", "DESC", "UNION", "EXCEPT", "INTERSECT",
        "INSERT", "INTO", "VALUES", "UPDATE", "SET", "DELETE", "CREATE", "TABLE", "INDEX",
        "UNIQUE", "DROP", "ALTER", "ADD", "COLUMN", "PRIMARY", "KEY", "CONSTRAINT",
        "REFERENCES", "FOREIGN", "DEFAULT", "IS", "IN", "BETWEEN", "LIKE", "ESCAPE", "EXISTS",
        "CASE", "WHEN", "THEN", "ELSE", "END", "LIMIT", "OFFSET", "MOD", "TOP", "PRAGMA",
        "BEGIN", "COMMIT", "ROLLBACK", "TRANSACTION", "VACUUM", "WITH", "IF", "REPLACE",
        "COLLATE"};
    std::string u = upper(w);
    for (const char* k : kw)
        if (u == k) return true;
    return false;
}

// What an expression is known to yield; decides how + and comparisons read.
enum class K { NumLit, StrLit, Number, Text, Unknown };

// A piece of rebuilt SQL with what is known of its value. The arithmetic and joining levels wrap
// their result in parentheses or a call, so an outer level can put it beside any operator without
// SQLite grouping it anew.
struct Ex {
    std::string sql;
    K kind;
};

bool numeric(K k) { return k == K::NumLit || k == K::Number; }

// A recursive-descent parser that writes its output as it reads. seq copies what is no expression
// and calls cmp for each operand; from there each level calls the next tighter one: cat, add, mod,
// idiv, mul, unary, primary. A parenthesis in primary leads through group back to seq, so
// subqueries and argument lists get the same treatment. The position only moves forward, so an
// object serves for one run().
class Rewriter {
public:
    explicit Rewriter(std::vector<Tok> toks) : t_(std::move(toks)) {}

    std::string run() {
        bool ddl = false;
        if (!t_.empty() && t_[0].kind == T::Word) {
            std::string u = upper(t_[0].text);
            ddl = u == "CREATE" || u == "ALTER";
        }
        // The types are replaced before parsing and only in definitions; elsewhere a word such as
        // Long or Byte may well be a column's name.
        if (ddl) map_types();
        K k;
        return seq(false, k);
    }

private:
    std::vector<Tok> t_;
    size_t i_ = 0;

    // Null past the last token, which is_word and is_op accept as "no match", so callers can look
    // ahead without checking the end. The pointer stays valid after i_ moves, because the vector
    // does not change once parsing has begun.
    const Tok* peek(size_t ahead = 0) const {
        return i_ + ahead < t_.size() ? &t_[i_ + ahead] : nullptr;
    }
    bool is_word(const Tok* t, const char* w) const {
        return t && t->kind == T::Word && upper(t->text) == w;
    }
    bool is_op(const Tok* t, const char* op) const {
        return t && t->kind == T::Op && t->text == op;
    }

    // Access column types that SQLite would give another affinity (a MEMO
    // column would turn "0012" into 12).
    void map_types() {
        // Only bare words are compared, so a column named [Long] in brackets keeps its name.
        for (auto& tk : t_) {
            if (tk.kind != T::Word) continue;
            std::string u = upper(tk.text);
            if (u == "MEMO" || u == "LONGTEXT" || u == "LONGCHAR") tk.text = "TEXT";
            else if (u == "LONG" || u == "COUNTER" || u == "SHORT" || u == "BYTE" ||
                     u == "YESNO" || u == "BIT" || u == "AUTOINCREMENT")
                tk.text = "INTEGER";
            else if (u == "SINGLE" || u == "DOUBLE" || u == "CURRENCY" || u == "FLOAT")
                tk.text = "REAL";
        }
    }

    // Tells seq whether to parse or to copy. A "*" is no operand, so SELECT * and COUNT(*) are
    // copied rather than taken for a multiplication.
    bool starts_operand(const Tok* t) const {
        if (!t) return false;
        switch (t->kind) {
        case T::Number: case T::String: case T::Bracket: case T::LParen: return true;
        case T::Op: return t->text == "-" || t->text == "+" || t->text == "?";
        case T::Word: {
            std::string u = upper(t->text);
            // LEFT and RIGHT are functions only before a parenthesis: Left(a, 2) is parsed, LEFT
            // JOIN is copied. peek(1) is the token after t only while t is the current token,
            // which the address comparison makes sure of.
            if ((u == "LEFT" || u == "RIGHT") && peek(1) && peek(1)->kind == T::LParen &&
                &t_[i_] == t)
                return true;
            return !is_keyword(t->text);
        }
        default: return false;
        }
    }

    // A run of items up to the end or the closing parenthesis. kind tells
    // the caller what the run yields when it is one expression.
    std::string seq(bool in_paren, K& kind) {
        std::string out;
        int exprs = 0, others = 0;
        K last = K::Unknown;
        while (const Tok* t = peek()) {
            if (t->kind == T::RParen) {
                // The closing parenthesis is left for group() to consume. Outside parentheses a
                // stray one is copied, so the loop still moves on.
                if (in_paren) break;
                out += ") ";
                ++i_;
                ++others;
                continue;
            }
            if (starts_operand(t)) {
                Ex e = cmp();
                out += e.sql;
                out += ' ';
                last = e.kind;
                ++exprs;
                continue;
            }
            out += t->text;
            out += ' ';
            ++i_;
            ++others;
        }
        if (!out.empty() && out.back() == ' ') out.pop_back();
        // (5) holds one expression and nothing else, so it keeps the kind NumLit. (1, 2) or
        // (SELECT a FROM t) contains copied items as well and is Unknown.
        kind = (exprs == 1 && others == 0) ? last : K::Unknown;
        return out;
    }

    static std::string as_number(const Ex& e) { return "CAST(" + e.sql + " AS NUMERIC)"; }

    // Access compares a text with a number as numbers. SQLite does the same
    // when one side carries numeric affinity, which a CAST gives it; a plain
    // column of a numeric type keeps its index.
    void balance(Ex& l, Ex& r) {
        // Unknown counts as possibly text, since column types are not looked up here. A quoted
        // literal does not, so a number beside one is left without a cast.
        auto other_side_textish = [](const Ex& e) {
            return e.kind != K::NumLit && e.kind != K::Number && e.kind != K::StrLit;
        };
        // The cast goes on the numeric side, never on the column: n = 5 becomes n = CAST(5 AS
        // NUMERIC). With two numeric sides neither line applies.
        if (numeric(l.kind) && other_side_textish(r)) l.sql = as_number(l);
        else if (numeric(r.kind) && other_side_textish(l)) r.sql = as_number(r);
    }

    // Reads one comparison at most. Whatever it does not recognise, such as AND, a comma or FROM,
    // is left unconsumed for seq to copy. The result is Number because a comparison yields a truth
    // value.
    Ex cmp() {
        Ex l = cat();
        const Tok* t = peek();
        if (!t) return l;
        static const char* ops[] = {"=", "<>", "!=", "<", ">", "<=", ">=", "=="};
        if (t->kind == T::Op) {
            for (const char* op : ops) {
                if (t->text == op) {
                    ++i_;
                    Ex r = cat();
                    balance(l, r);
                    return {l.sql + " " + op + " " + r.sql, K::Number};
                }
            }
            return l;
        }
        bool neg = false;
        // NOT is consumed only when the next word shows that it belongs to this comparison;
        // otherwise it stays for seq.
        if (is_word(t, "NOT") && (is_word(peek(1), "LIKE") || is_word(peek(1), "IN") ||
                                  is_word(peek(1), "BETWEEN"))) {
            neg = true;
            ++i_;
            t = peek();
        }
        std::string n = neg ? " NOT" : "";
        if (is_word(t, "LIKE")) {
            ++i_;
            Ex r = cat();
            std::string s = l.sql + n + " LIKE " + r.sql;
            if (is_word(peek(), "ESCAPE")) {
                ++i_;
                Ex e = cat();
                s += " ESCAPE " + e.sql;
            }
            return {s, K::Number};
        }
        // The bounds are read with cat, which stops at AND, and that AND is consumed here as part
        // of BETWEEN. Each bound is balanced against its own copy of the left side, because either
        // may call for a cast of it: in 5 BETWEEN 1 AND hi only the second does, and ls takes the
        // copy that changed. n BETWEEN 1 AND 9 casts both bounds and leaves n alone.
        if (is_word(t, "BETWEEN")) {
            ++i_;
            Ex a = cat();
            if (is_word(peek(), "AND")) ++i_;
            Ex b = cat();
            Ex l1 = l, l2 = l;
            balance(l1, a);
            balance(l2, b);
            std::string ls = l1.sql != l.sql ? l1.sql : l2.sql;
            return {ls + n + " BETWEEN " + a.sql + " AND " + b.sql, K::Number};
        }
        if (is_word(t, "IN")) {
            ++i_;
            std::string s = l.sql + n + " IN ";
            // group() serves a list of values and a subquery alike, since seq copies SELECT and
            // commas.
            if (peek() && peek()->kind == T::LParen) s += group().sql;
            return {s, K::Number};
        }
        if (is_word(t, "IS")) {
            ++i_;
            std::string s = l.sql + " IS";
            // Only NOT and NULL are taken here; anything else after IS is left to seq.
            if (is_word(peek(), "NOT")) { ++i_; s += " NOT"; }
            if (is_word(peek(), "NULL")) { ++i_; s += " NULL"; }
            return {s, K::Number};
        }
        return l;
    }

    // The loosest of the operator levels below comparisons. SQLite binds || tighter than + and *,
    // so the parentheses are needed: 1 + 2 || 3 comes out as ((1 + 2) || 3). A chain nests to the
    // left: a & b & c is acc_cat(acc_cat(a, b), c).
    Ex cat() {
        Ex l = add();
        while (is_op(peek(), "&") || is_op(peek(), "||")) {
            bool amp = peek()->text == "&";
            ++i_;
            Ex r = add();
            l = {amp ? "acc_cat(" + l.sql + ", " + r.sql + ")" : "(" + l.sql + " || " + r.sql + ")",
                 K::Text};
        }
        return l;
    }

    // + stays SQLite's own only when both sides are known to be numbers. Otherwise the choice
    // between adding and joining is left to acc_add when the statement runs, and the result is
    // Unknown: 1 + 2 + x becomes acc_add((1 + 2), x). A minus always yields a number.
    Ex add() {
        Ex l = mod();
        while (is_op(peek(), "+") || is_op(peek(), "-")) {
            bool plus = peek()->text == "+";
            ++i_;
            Ex r = mod();
            if (!plus) l = {"(" + l.sql + " - " + r.sql + ")", K::Number};
            else if (numeric(l.kind) && numeric(r.kind)) l = {"(" + l.sql + " + " + r.sql + ")", K::Number};
            else l = {"acc_add(" + l.sql + ", " + r.sql + ")", K::Unknown};
        }
        return l;
    }

    Ex mod() {
        Ex l = idiv();
        while (is_word(peek(), "MOD")) {
            ++i_;
            Ex r = idiv();
            l = {"acc_mod(" + l.sql + ", " + r.sql + ")", K::Number};
        }
        return l;
    }

    Ex idiv() {
        Ex l = mul();
        while (is_op(peek(), "\\")) {
            ++i_;
            Ex r = mul();
            l = {"acc_idiv(" + l.sql + ", " + r.sql + ")", K::Number};
        }
        return l;
    }

    // The loop groups from the left: a / b * c becomes ((CAST(a AS REAL) / b) * c).
    Ex mul() {
        Ex l = unary();
        while (is_op(peek(), "*") || is_op(peek(), "/")) {
            bool times = peek()->text == "*";
            ++i_;
            Ex r = unary();
            // Access divides as floating point: 7/2 is 3.5.
            l = {times ? "(" + l.sql + " * " + r.sql + ")"
                       : "(CAST(" + l.sql + " AS REAL) / " + r.sql + ")",
                 K::Number};
        }
        return l;
    }

    Ex unary() {
        if (is_op(peek(), "-")) {
            ++i_;
            Ex e = unary();
            // A negated literal is still a literal, so n = -5 gets its cast as n = CAST(-5 AS
            // NUMERIC).
            return {"-" + e.sql, e.kind == K::NumLit ? K::NumLit : K::Number};
        }
        // A leading plus is dropped from the output, and the operand keeps its kind.
        if (is_op(peek(), "+")) {
            ++i_;
            return unary();
        }
        return primary();
    }

    // Call only with the opening parenthesis as the current token, which is skipped unchecked. The
    // kind found inside passes through. If the text ends before the closing parenthesis, the
    // output gets one all the same.
    Ex group() {
        ++i_;  // (
        K k;
        std::string inner = seq(true, k);
        if (peek() && peek()->kind == T::RParen) ++i_;
        return {"(" + inner + ")", k};
    }

    // Takes the name in capitals. A function in neither list is Unknown, which is the cautious
    // answer: a number compared with it gets a cast, and + with it goes through acc_add.
    static K function_kind(const std::string& u) {
        static const char* num[] = {"CLNG", "CINT", "CDBL", "CSNG", "CCUR", "VAL", "INT", "FIX",
                                    "LEN", "INSTR", "COUNT", "SUM", "AVG", "ABS", "SGN", "ACC_MOD",
                                    "ACC_IDIV", "YEAR", "MONTH", "DAY"};
        static const char* txt[] = {"MID", "LEFT", "RIGHT", "UCASE", "LCASE", "TRIM", "LTRIM",
                                    "RTRIM", "CSTR", "SPACE", "STRCONV"};
        for (const char* n : num)
            if (u == n) return K::Number;
        for (const char* n : txt)
            if (u == n) return K::Text;
        return K::Unknown;
    }

    // The tightest level. At the end of the text it returns an empty piece instead of failing, so
    // an operator without a right operand leaves a gap in the output.
    Ex primary() {
        const Tok* t = peek();
        if (!t) return {"", K::Unknown};
        switch (t->kind) {
        case T::Number: ++i_; return {t->text, K::NumLit};
        case T::String: ++i_; return {t->text, K::StrLit};
        case T::Bracket: ++i_; return {t->text, K::Unknown};
        case T::LParen: return group();
        case T::Op: ++i_; return {t->text, K::Unknown};  // ?
        case T::Word: break;
        default: ++i_; return {t->text, K::Unknown};
        }
        std::string name = t->text;
        ++i_;
        if (peek() && peek()->kind == T::LParen) {
            std::string u = upper(name);
            // The kind is looked up by the Access name, before LEFT or RIGHT is replaced. The kind
            // of the argument list is not used: Left(a, 2) is Text whatever a is.
            K k = function_kind(u);
            // SQLite reserves LEFT and RIGHT for joins.
            if (u == "LEFT") name = "acc_left";
            else if (u == "RIGHT") name = "acc_right";
            Ex args = group();
            return {name + args.sql, k};
        }
        if (upper(name) == "NULL") return {"NULL", K::Unknown};
        // A dotted name is joined here without blanks. The * of t.* must be taken here too, or mul
        // would read it as a multiplication. The kind stays Unknown, as no schema is consulted.
        while (is_op(peek(), ".") && peek(1) &&
               (peek(1)->kind == T::Word || peek(1)->kind == T::Bracket || is_op(peek(1), "*"))) {
            name += "." + peek(1)->text;
            i_ += 2;
        }
        return {name, K::Unknown};
    }
};

}  // namespace

// For example, SELECT a & b FROM t WHERE n = 5 becomes SELECT acc_cat(a, b) FROM t WHERE n =
// CAST(5 AS NUMERIC). No error is reported from here; tokens that fit no rule are passed on to
// SQLite.
std::string to_sqlite(std::string_view access_sql) {
    return Rewriter(tokenize(access_sql)).run();
}

// The driver compiles an INSERT, UPDATE or DELETE again at every execution
// and throws the compiled statement away; a text that starts with WITH it
// compiles once and steps again. The common table of the prefix is named
// so that no table of a schema can be shadowed by it, and is never read.
std::string keep_compiled(std::string sqlite_sql) {
    // A comment could hide a statement boundary from the tokenizer.
    if (sqlite_sql.find("--") != std::string::npos || sqlite_sql.find("/*") != std::string::npos)
        return sqlite_sql;
    // The tokens serve only to inspect the text; what is returned is the text itself, with or
    // without the prefix.
    std::vector<Tok> toks = tokenize(sqlite_sql);
    if (toks.empty() || toks[0].kind != T::Word) return sqlite_sql;
    std::string first = upper(toks[0].text);
    if (first != "INSERT" && first != "UPDATE" && first != "DELETE" && first != "REPLACE")
        return sqlite_sql;
    // One statement only: the kept road runs the first statement of a text.
    bool ended = false;
    // Semicolons at the end are allowed, but a token after one means a second statement, and the
    // text is returned without the prefix. A semicolon inside a quoted text belongs to its String
    // token and does not count.
    for (const Tok& t : toks) {
        bool semi = t.kind == T::Op && t.text == ";";
        if (ended && !semi) return sqlite_sql;
        ended = ended || semi;
    }
    return "WITH \"odbc kept statement\" AS (SELECT 1) " + sqlite_sql;
}

}  // namespace odbc
