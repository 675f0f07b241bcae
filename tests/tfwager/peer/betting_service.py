#!/usr/bin/python3
"""Loopback betting service for the tfwager tests.

An HTTPS server on 127.0.0.1 (ephemeral port) with a certificate authority
made at start in the folder given as the first argument, and the same
service over plain HTTP on a second port. It serves the information
server's pages (login, odds, race card, refunds) under /p/s and the vote
server's pages (top page, login, menu, vote, purchase limit), and records
every request with the scheme it really arrived by. Its pages echo the
account and session values outside input fields too (links, scripts), as a
careless service might. Prints one line when ready:
    READY port=<port> http_port=<port> ca=<pem path>
Then reads commands on stdin, one per line, and answers each with one line
(REQS answers a count line followed by that many lines):
    RACE <short code> <runners> <scratched,...|-> <state> <hhmm> [<shift>]
        state: 0 odds as of hhmm, 9 final, C cancelled, N not published
        W weights not announced yet
        shift: tenths added to every odds value of the race (default 0)
    VALUES <short code> <path>
                            the race's own values in place of the model's,
                            from a file of lines (tenths of odds): "win h v",
                            "place h lo hi", "bracket a b v" (0: not sold),
                            "quinella a b v", "wide a b lo hi", "exacta a b v",
                            "trio a b c v", "trifecta a b c v", "weight h kg
                            change" (change as the card shows it, - for none)
    REFUNDS <path>          refund pages from a file of lines "<meeting code>
                            <race> <kind 0-8> <combination> <payout>" (kinds in
                            the page's order: 単勝 複勝 枠連 ワイド 枠単 馬連
                            馬単 ３連複 ３連単); a meeting of the file is served
                            from it, a kind without lines as 発売なし; a line
                            "<meeting code> <race> C" makes the race cancelled
    SET <name> <value>      notice on|off, receipt on|off (the vote reply's
                            receipt number), votetext <name of VOTE_TEXTS>,
                            results <digits>, euc on|off, utf8 on|off (the
                            information server's pages in UTF-8),
                            weight1 <cell>, change1 <cell> (horse 1's cells on
                            the race card), refund <name of REFUND_SETS>,
                            balance <name of BALANCES>
    ACCOUNT <i> <p> <r>     the account the vote server accepts
    MEETING <place> <kai> <nichi>
                            a meeting of the vote menu (the service's place
                            1-10); the menu then lists these meetings and
                            their MENURACE lines in place of its own
    MENURACE <meeting> <race> <hhmm> <runners> <state> <kinds hex> <scratched,...|->
                            a race of the vote menu: the meeting's index
                            (from 0), race 1-12, closing time, runners, sale
                            state (0 on sale, 1 closed, 2 cancelled), sale
                            bits, scratched horses
    MENUCLEAR               the menu's own meetings and races again
    ANSWER <path> <kind> [<args>]
                            queues the answer of the next request to path
                            (before SET and the others): receipt <number>
                            <result digits> (one digit per voted line, "1"
                            taken; the lines past the digits are taken),
                            phrase <name of VOTE_TEXTS> (no receipt; on
                            /p/s a page of that text), status <code>, stall (recorded, never answered)
    STALL <path>            the next request to path is recorded and never answered
    HOLD <path>             the next request to path is recorded at once
                            and answered when RELEASE <path> comes
    RELEASE <path>          lets the request HOLD held be answered
    HOLDTLS <n>             the next n connections to the HTTPS port are
                            accepted and held without a TLS handshake
                            (nothing of their requests ever arrives)
    DELAY <path> <ms>       the next request to path is recorded at once and
                            answered after ms
    WAIT <path> <n>         answers once n requests to path were recorded
    CLEAR                   forgets the recorded requests
    REQS                    the recorded requests: method TAB path TAB scheme
                            TAB body TAB headers (hex)
Stops when stdin closes.
"""
import http.server
import os
import socketserver
import ssl
import subprocess
import sys
import threading
import urllib.parse

LOCK = threading.Condition()
REQUESTS = []
STALLS = set()
DELAYS = {}
HOLD_TLS = [0]
# path -> Event: the next request to path waits for it; RELEASE sets it.
HOLDS = {}
RELEASES = {}
STOP = threading.Event()
CONF = {"notice": "off", "receipt": "on", "votetext": "none", "results": "", "euc": "off",
        "utf8": "off", "weight1": "", "change1": "", "refund": "normal", "balance": "normal"}
ACCOUNT = {"i": "12345678", "p": "7319", "r": "9876"}
INFO_SESSIONS = {}
COUNTERS = {"w": 0, "u": 0}
# The session values last handed out, echoed by the pages that leak.
LAST = {"u": "", "zj": "ZJ1", "nm": "NM1", "v": "", "w": ""}
# short code -> (runners, scratched set, state, hhmm, shift, values)
RACES = {}
# The vote menu's meetings ("0" + place hex + flag + kai + nichi + weather,
# turf, dirt) and race lines (meeting index, race index, data), when set.
MENU_MEETINGS = []
MENU_RACES = []
# path -> queued answers, each a list of words
ANSWERS = {}
# meeting code -> {race: [9 lists of (combination, payout)]}
REFUND_FILE = {}


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certs(folder):
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl("req", "-x509", *ec, "-days", "2", "-subj", "/CN=tfwager test CA",
            "-keyout", "ca.key", "-out", "ca.pem",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
    openssl("req", *ec, "-subj", "/CN=localhost", "-keyout", "srv.key", "-out", "srv.csr",
            cwd=folder)
    with open(os.path.join(folder, "srv.ext"), "w") as f:
        f.write("subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n")
    openssl("x509", "-req", "-in", "srv.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-days", "2", "-extfile", "srv.ext", "-out", "srv.pem",
            cwd=folder)


# ---------------------------------------------------------------- odds model
# Tenths of odds before the race's shift; the tests compute the same values.
def win_odds(h): return 13 * h + 7
def place_lo(h): return 5 * h + 10
def place_hi(h): return 7 * h + 20
def bracket_odds(a, b): return 30 * (10 * a + b)
def quinella_odds(a, b): return 100 * a + 3 * b
def wide_lo(a, b): return 20 * a + b
def wide_hi(a, b): return 30 * a + 2 * b
def exacta_odds(a, b): return 50 * a + 7 * b
def trio_odds(a, b, c): return 300 * a + 20 * b + c
def trifecta_odds(a, b, c): return 1000 * a + 40 * b + c


def fmt(v):
    return "%d.%d" % (v // 10, v % 10)


def given(race, key, default):
    """A value the race was given with VALUES, else the model's."""
    return race[5].get(key, default) if len(race) > 5 else default


def brackets(n):
    """Bracket of each horse 1..n."""
    if n <= 8:
        return {h: h for h in range(1, n + 1)}
    base, extra = divmod(n, 8)
    sizes = [base + (1 if b > 8 - extra else 0) for b in range(1, 9)]
    r, h = {}, 1
    for b, s in enumerate(sizes, 1):
        for _ in range(s):
            r[h] = b
            h += 1
    return r


def page(tables_before, body, header_row, title="オッズ"):
    """Two tables, <br>, the header table, then more tables up to
    tables_before in all, then the body."""
    t = ["<html><head><title>%s</title></head><body>" % title,
         "<table class=\"logo\"><tr><td>JRA</td></tr></table>",
         "<table class=\"menu\"><tr><td>%s</td></tr></table>" % title,
         "<br>",
         "<table class=\"head\"><tr>%s</tr></table>" % header_row]
    for i in range(tables_before - 3):
        t.append("<table class=\"nav\"><tr><td>nav%d</td></tr></table>" % i)
    t.append(body)
    t.append("</body>")
    t.append("</html>")
    return "\n".join(t)


def header_cells(race):
    n, scr, state, hhmm = race[:4]
    if state == "9":
        when = "確定"
    else:
        when = "%d:%s現在" % (int(hhmm[:2]), hhmm[2:])
    return "<td>東京</td><td>11R</td><td>%s&nbsp;オッズ</td>" % when


def td(x): return "<td>%s</td>" % x
def th(x): return "<th>%s</th>" % x


def win_page(race, year):
    n, scr = race[:2]
    k = race[4]
    rows = ["<tr>" + "".join(th(x) for x in ("枠", "馬番", "馬名", "単勝", "複勝", "", "")) + "</tr>"]
    br = brackets(n)
    for h in range(1, n + 1):
        if h in scr:
            cells = [br[h], h, "ウマ%d" % h, "取消", "取消", "", "取消"]
        else:
            lo, hi = given(race, ("place", h), (place_lo(h) + k, place_hi(h) + k))
            cells = [br[h], h, "ウマ%d" % h, fmt(given(race, ("win", h), win_odds(h) + k)), fmt(lo), "-",
                     fmt(hi)]
        rows.append("<tr>" + "".join(td(c) for c in cells) + "</tr>")
    body = "<table class=\"odds\">\n" + "\n".join(rows) + "\n</table>"
    if not (year >= 2005 and n < 9):
        body += "\n<table class=\"t\"><tr><td>枠連</td></tr></table>\n" + bracket_table(race)
    return body


def bracket_cell(race, a, b):
    n, scr = race[:2]
    br = brackets(n)
    members = {k: [h for h in br if br[h] == k] for k in range(1, 9)}
    alive = {k: [h for h in members[k] if h not in scr] for k in members}
    if not alive[a] or not alive[b]:
        return "取消"
    if a == b and len(members[a]) < 2:
        return "----"
    v = given(race, ("bracket", a, b), bracket_odds(a, b) + race[4])
    return fmt(v) if v > 0 else "----"


def bracket_table(race):
    rows = ["<tr><th colspan=8>枠連</th></tr>", "<tr><th>1</th><th>2</th><th>3</th><th>4</th></tr>"]
    for r in range(11):
        left = [(j + 1, j + 1 + r) for j in range(max(0, min(4, 8 - r)))]
        right = [(5 + i, r - 2) for i in range(min(r - 6, 4))] if r >= 7 else []
        cells = "".join(td(b) + td(bracket_cell(race, a, b)) for a, b in left)
        cells += td("") * 2
        cells += "".join(td(b) + td(bracket_cell(race, a, b)) for a, b in reversed(right))
        rows.append("<tr>" + cells + "</tr>")
    return "<table class=\"waku\">\n" + "\n".join(rows) + "\n</table>"


def pair_scr(race, *hs):
    return any(h in race[1] for h in hs)


def quinella_page(race):
    n = race[0]
    rows = ["<tr><th>馬連</th></tr>"]
    last = n if n > 10 else n - 2
    for r in range(last + 1):
        left = [(j + 1, j + 2 + r) for j in range(max(0, min(9, n - 1 - r)))]
        right = [(10 + i, r) for i in range(r - 10)] if n > 9 and r >= 11 else []
        cell = lambda a, b: td(b) + td("取消" if pair_scr(race, a, b) else fmt(given(race, ("quinella", a, b), quinella_odds(a, b) + race[4])))
        rows.append("<tr>" + "".join(cell(a, b) for a, b in left) + td("") * 2 +
                    "".join(cell(a, b) for a, b in reversed(right)) + "</tr>")
    return "<table class=\"odds\">\n" + "\n".join(rows) + "\n</table>"


def wide_group(race, a, b):
    if pair_scr(race, a, b):
        return th(b) + td("取消") + td("") + td("")
    k = race[4]
    lo, hi = given(race, ("wide", a, b), (wide_lo(a, b) + k, wide_hi(a, b) + k))
    return th(b) + td(fmt(lo)) + td("-") + td(fmt(hi))


def wide_page(race):
    n = race[0]
    rows = ["<tr><th>ワイド</th></tr>"]
    count = 2 * n - 9 if n >= 8 else n - 1
    r0 = n - 2 if n == 7 else n - 3
    for r in range(count):
        left = [(j + 1, j + 2 + r) for j in range(max(0, min(5, n - 1 - r)))]
        right = []
        if n >= 7 and r >= r0:
            k = r - r0
            right = [(6 + i, 7 + k) for i in range(min(k + 1, 5))]
        # A spacer cell stands before the first label of the row.
        rows.append("<tr>" + td("") + "".join(wide_group(race, a, b) for a, b in left) +
                    td("") * 4 + "".join(wide_group(race, a, b) for a, b in reversed(right)) +
                    "</tr>")
    if n >= 12:
        rows.append("<tr><th>ワイド</th></tr>")
        rows.append("<tr><th>11</th><th>12</th></tr>")
        for r in range(n - 11):
            left = [(11 + j, 12 + j + r) for j in range(max(0, min(5, n - 11 - r)))]
            right = []
            if n >= 17 and 5 <= r <= n - 12:
                k = r - 5
                right = [(16 + i, 17 + k) for i in range(min(k + 1, 2))]
            rows.append("<tr>" + "".join(wide_group(race, a, b) for a, b in left) +
                        td("") * 4 + "".join(wide_group(race, a, b) for a, b in reversed(right)) +
                        "</tr>")
    return "<table class=\"odds\">\n" + "\n".join(rows) + "\n</table>"


def exacta_page(race):
    n = race[0]
    out = []
    for firsts in (range(1, min(9, n) + 1), range(10, n + 1)):
        if not firsts:
            continue
        rows = ["<tr>" + "".join(th(a) for a in firsts) + "</tr>"]
        for s in range(1, n + 1):
            cells = ""
            for a in firsts:
                if a == s:
                    cells += td(s) + td("-")
                elif pair_scr(race, a, s):
                    cells += td(s) + td("取消")
                else:
                    cells += td(s) + td(fmt(given(race, ("exacta", a, s), exacta_odds(a, s) + race[4])))
            rows.append("<tr>" + cells + "</tr>")
        out.append("<table class=\"odds\">\n" + "\n".join(rows) + "\n</table>")
    return "\n".join(out)


def trio_page(race, x):
    n = race[0]
    others = [y for y in range(1, n + 1) if y != x]
    left_cols = others[:8]
    right_cols = [y for y in range(9 if x >= 9 else 10, n + 1) if y != x]
    zs = lambda y: [z for z in range(y + 1, n + 1) if z != x]
    rows = ["<tr><th>３連複</th></tr>", "<tr>" + "".join(th(y) for y in left_cols) + "</tr>"]

    def cell(y, z):
        if pair_scr(race, x, y, z):
            return td(z) + td("取消")
        a, b, c = sorted((x, y, z))
        return td(z) + td(fmt(given(race, ("trio", a, b, c), trio_odds(a, b, c) + race[4])))
    nrows = max(n - 2, n + 1 if n >= 10 else 0)
    for r in range(nrows):
        left = [y for y in left_cols if r < len(zs(y))]
        assert len(left) == max(0, min(8, n - 2 - r)), (x, r)
        right = []
        if n >= 10 and r >= 11:
            right = [(k, y) for k, y in enumerate(right_cols) if 0 <= r - 11 - k < len(zs(y))]
            assert len(right) == min(r - 10, 8), (x, r)
        cells = "".join(cell(y, zs(y)[r]) for y in left) + td("") * 2
        cells += "".join(cell(y, zs(y)[r - 11 - k]) for k, y in reversed(right))
        rows.append("<tr>" + cells + "</tr>")
    return "<table class=\"odds\">\n" + "\n".join(rows) + "\n</table>"


def trifecta_page(race, a):
    n = race[0]
    seconds = [s for s in range(1, n + 1) if s != a]
    thirds = seconds
    rows = []
    for b0 in range(0, len(seconds), 6):
        cols = seconds[b0:b0 + 6]
        rows.append("<tr>" + td("1着") + td(a) + "</tr>")
        rows.append("<tr>" + td("2着") + "".join(td(s) for s in cols) + "</tr>")
        for i, t in enumerate(thirds):
            cells = td("3着") if i == 0 else ""
            for s in cols:
                if s == t:
                    cells += td(t) + td("-")
                elif pair_scr(race, a, s, t):
                    cells += td(t) + td("取消")
                else:
                    v = given(race, ("trifecta", a, s, t), trifecta_odds(a, s, t) + race[4])
                    cells += td(t) + td("%d" % (v // 10) if a >= 15 else fmt(v))
            rows.append("<tr>" + cells + "</tr>")
    return "<table class=\"odds\">\n" + "\n".join(rows) + "\n</table>"


def horse_of(ch):
    return int(ch) if ch.isdigit() else ord(ch) - ord("a") + 10


def odds_reply(g, s, year):
    race = RACES.get(s[:6])
    if race is None:
        return "<html><body>情報はありません\n</body>\n</html>"
    n, scr, state, hhmm = race[:4]
    if state == "C":
        return "<html><body>このレースは中止になりました\n</body>\n</html>"
    if state == "N" and g != "Owi01":
        return "<html><body>オッズは発表されておりません\n</body>\n</html>"
    head = header_cells(race)
    if g == "Ota01":
        return page(5, win_page(race, year), head)
    if g == "Oum01":
        return page(4, quinella_page(race), head)
    if g == "Owi01":
        return page(4, wide_page(race), head)
    if g == "Out01":
        return page(4, exacta_page(race), head)
    first = horse_of(s[6])
    if first in scr:
        # A bare notice: no odds tables and no time line.
        return "<html><body><p>%d番の馬は出走を取り消されました</p>\n</body>\n</html>" % first
    if g == "Osa01":
        return page(5, trio_page(race, first), head)
    if g == "Ost01":
        return page(5, trifecta_page(race, first), head)
    return "<html><body>実行エラー\n</body>\n</html>"


# ----------------------------------------------------------- race-card page
def weight_cells(h):
    special = {1: "+4", 2: "-12", 3: "0"}
    change = special.get(h, "+%d" % (h % 7) if h % 2 else "-%d" % (h % 5))
    return "%d" % (440 + 3 * h), change


def den_reply(s):
    race = RACES.get(s[:6])
    if race is None:
        return "<html><body>情報はありません\n</body>\n</html>"
    n, scr, state = race[:3]
    if state == "C":
        return "<html><body>中止\n</body>\n</html>"
    pad = " class=\"cell\" style=\"text-align:center;padding:2px\""
    rows = ["<tr%s>" % pad + "".join("<th%s>%s</th>" % (pad, x) for x in
                                    ("枠", "馬番", "馬名", "性齢", "馬体重", "増減", "騎手", "斤量"))
            + "</tr>"]
    for h in range(1, n + 1):
        if h in scr:
            cells = [1, "取消", "ウマ%d" % h, "牡3", "", "", "騎手", "56.0"]
        else:
            w, c = given(race, ("weight", h), weight_cells(h))
            if state == "W":
                w, c = "", ""
            if h == 1:
                w = CONF["weight1"] or w
                c = CONF["change1"] or c
            cells = [1, h, "ウマ%d" % h, "牡3", w, c, "騎手", "56.0"]
        rows.append("<tr%s>" % pad + "".join("<td%s>%s</td>" % (pad, x) for x in cells) + "</tr>")
    body = "<table class=\"card\">\n" + "\n".join(rows) + "\n</table>"
    return page(3, body, header_cells(race), "出馬表")


# -------------------------------------------------------------- refund page
def pay_table(entries):
    if entries is None:
        return "<table><tr><td>発売なし</td></tr></table>"
    return "<table>" + "".join("<tr><td>%s</td><td>%s円</td><td>%d番人気</td></tr>" % (c, p, i + 1)
                               for i, (c, p) in enumerate(entries)) + "</table>"


REFUND_RACES = [
    # race, then per kind: 単勝 複勝 枠連 ワイド (枠単) 馬連 馬単 ３連複 ３連単
    (1, [("7", "1,230"), ], [("7", "310"), ("3", "150"), ("12", "1,020")], [("4-6", "890")],
     [("03-07", "420"), ("07-12", "2,310"), ("03-12", "1,500")], [("4-6", "990")],
     [("03-07", "1,110")], [("07-03", "2,640")], [("03-07-12", "5,550")],
     [("07-03-12", "28,760")]),
    (2, [("5", "480"), ("9", "620")], [("5", "160"), ("9", "210"), ("2", "390")], [("3-5", "740")],
     [("05-09", "300"), ("02-05", "800"), ("02-09", "950")], [("3-5", "700")],
     [("05-09", "910")], [("05-09", "960"), ("09-05", "1,280")], [("02-05-09", "3,020")],
     [("05-09-02", "9,990"), ("09-05-02", "11,110")]),
    (3, [("4", "250")], [("4", "110"), ("1", "170")], None, [("01-04", "230")], None,
     [("01-04", "560")], [("04-01", "720")], [("01-04-06", "1,340")], [("04-01-06", "3,050")]),
    (4, "中止"),
]


REFUND_SETS = {
    "normal": REFUND_RACES,
    # a payout beyond what the table's 32-bit field holds
    "big": [(1, [("7", "99,999,999,999")], [("7", "310"), ("3", "150"), ("12", "1,020")],
             None, None, None, None, None, None, None)],
    # three winners (a dead heat) with numbers that no byte holds
    "horses300": [(1, [("300", "410"), ("301", "420"), ("302", "430")], None, None, None, None,
                   None, None, None, None)],
}


def refund_reply(s):
    rows = []
    races = REFUND_SETS[CONF["refund"]]
    if s[:5] in REFUND_FILE:
        races = [(num, kinds) if kinds == "中止" else (num,) + tuple(kinds)
                 for num, kinds in sorted(REFUND_FILE[s[:5]].items())]
    for race in races:
        num = race[0]
        rows.append("<tr><td>%dR</td><td>レース</td></tr>" % num)
        if race[1] == "中止":
            rows.append("<tr><td>このレースは中止になりました</td></tr>")
            rows.append("<tr><td></td></tr>")
            rows.append("<tr><td></td></tr>")
            continue
        tables = [pay_table(k) for k in race[1:]]
        rows.append("<tr><td>" + "".join(tables[:5]) + "</td></tr>")
        rows.append("<tr><td>払戻金</td></tr>")
        rows.append("<tr><td>" + "".join(tables[5:]) + "</td></tr>")
    body = "<table class=\"pay\">\n" + "\n".join(rows) + "\n</table>"
    return page(5, body, "<td>払戻金</td>", "払戻金")


# ---------------------------------------------------------------- vote pages
def top_page():
    return ("<html><body><form action=\"/pw_090_i.cgi\" method=post>\n"
            "<input type=hidden name=ck value=C0ffee>\n"
            "<input type=hidden name=sq value=\"x/y&z=1\">\n"
            "<input type=hidden name=p value=0000>\n"
            "<input type=hidden name=zz value=evil>\n"
            "<input type=text name=inetid>\n<input type=hidden name=g value=080>\n"
            "<input type=submit name=submit value=\"ログイン\">\n</form></body>\n</html>")


def menu_script():
    """The meeting and race lines: the ones set with MEETING and MENURACE,
    else the service's own."""
    if not MENU_MEETINGS:
        return ["Mg = new Array(\"0500108112\",\"0800204120\");",
                "Jg = new Array();",
                "Jg[0] = new Array();",
                "Jg[0][0] = \"0950120f000000000555555000\";",
                "Jg[0][1] = \"1015000f000000000000000000\";",
                "Jg[0][10] = \"1525160f000000000555555550\";",
                "Jg[1][0] = \"1030101f800000000f64100000\";",
                "Jg[1][11] = \"1640182ff00000000555555555\";"]
    lines = ["Mg = new Array(%s);" % ",".join("\"%s\"" % m for m in MENU_MEETINGS), "Jg = new Array();"]
    for m in range(len(MENU_MEETINGS)):
        lines.append("Jg[%d] = new Array();" % m)
    for m, r, data in MENU_RACES:
        lines.append("Jg[%d][%d] = \"%s\";" % (m, r, data))
    return lines


def menu_race_data(hhmm, runners, state, kinds, scratched):
    """A race line's data: closing time, runners, state, sale bits, eight
    zeros, then two horses to a hex digit (1 runs)."""
    digits = ""
    for k in range(9):
        a = 1 if 2 * k + 1 <= runners and 2 * k + 1 not in scratched else 0
        b = 1 if 2 * k + 2 <= runners and 2 * k + 2 not in scratched else 0
        digits += "%x" % (a << 2 | b)
    return "%s%02d%s%02x%s%s" % (hhmm, runners, state, kinds, "0" * 8, digits)


def menu_page(acct=("", "", ""), inetid=""):
    u = "U%d" % COUNTERS["u"]
    LAST["u"] = u
    lines = ["<html><head><title>投票メインメニュー</title>",
             "<script>var acct = \"%s\"; var pin = \"%s\"; var pars = \"%s\";" % acct,
             "var sess = \"%s\"; var id = \"%s\";</script>" % (u, inetid),
             "<script>"] + menu_script() + [
             "</script></head><body>投票メインメニュー",
             "<a href=\"/pw_030_i.cgi?u=%s&zj=ZJ1&nm=NM1&i=%s\">照会</a>" % (u, acct[0]),
             "<input type=hidden name=u value=%s>" % u,
             "<input type=hidden name=zj value=ZJ1>",
             "<input type=hidden name=nm value=NM1>",
             "</body>",
             "</html>"]
    return "\n".join(lines)


def notice_page():
    return ("<html><body>お知らせ\n<form action=\"/pw_020_i.cgi\" method=post>\n"
            "<input type=hidden name=nt value=N1>\n<input type=hidden name=ack value=\"x&y=z\">\n"
            "<input type=hidden name=zz value=evil>\n<input type=hidden name=inetid value=EVIL1>\n"
            "<input type=hidden name=p value=0000>\n"
            "<input type=submit value=\"次へ\">\n</form></body>\n</html>")


VOTE_TEXTS = {
    "none": "",
    "partial": "一部の投票は受け付けられませんでした",
    "closed": "発売締切後のため一部の投票は受け付けておりません",
    "limit": "一部の投票は購入限度額を超えました",
    "all": "全ての投票が受け付けられませんでした",
    "refused": "投票は受け付けられませんでした",
    "wait": "しばらくお待ちください",
    "badid": "INET-IDに誤りがあります",
}


def vote_reply(q, answer=None):
    items = [q.get("%02d" % m, "0") for m in range(1, 51)]
    voted = [c for c in items if c != "0"]
    res = CONF["results"]
    receipt = "0042" if CONF["receipt"] == "on" else None
    text = VOTE_TEXTS[CONF["votetext"]]
    if answer and answer[0] == "receipt":
        receipt, res, text = answer[1], answer[2] if len(answer) > 2 else "", ""
    elif answer and answer[0] == "phrase":
        receipt, text = None, VOTE_TEXTS[answer[1]]
    lines = ["<html><body>"]
    if receipt is not None:
        lines.append("受付番号：%s" % receipt)
    if text:
        lines.append(text)
    for m, code in enumerate(voted):
        ch = res[m] if m < len(res) else "1"
        lines.append("Nb[%d] = \"%s%s\";" % (m, ch, code))
    lines.append("Nb[%d] = \"0\";" % len(voted))
    lines += ["</body>", "</html>"]
    return "\n".join(lines)


BALANCES = {"normal": "12,300円", "huge": "99,999,999,999円", "date": "2008/01/14"}


def balance_reply():
    return ("<html><body><input type=hidden name=zj value=ZJ2>\n"
            "<table><tr><th>購入限度額</th><td>%s</td></tr></table>\n</body>\n</html>"
            % BALANCES[CONF["balance"]])


RAW = {
    "sjis": "<html><body>\n東京　晴れ　表示\n</body>\n</html>",
    "both": "<html><body>受け付けておりません。認証エラー\n</body>\n</html>",
}
PHRASES = ["認証エラー", "受け付けておりません", "やり直してください", "番号が間違っています",
           "投票は受け付けられませんでした", "サービスを提供しておりません。",
           "申し込みを受け付けできません。", "INET-IDに誤りがあります"]


def account_ok(q):
    return all(q.get(k) == v for k, v in ACCOUNT.items())


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle(self):
        # Held before the first read, which would run the TLS handshake.
        with LOCK:
            held = self.server.scheme == "https" and HOLD_TLS[0] > 0
            if held:
                HOLD_TLS[0] -= 1
        if held:
            STOP.wait(120)
            return
        super().handle()

    def reply(self, text, code=200, enc=None):
        enc = enc or "cp932"
        data = text if isinstance(text, bytes) else text.encode(enc)
        self.send_response(code)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def handle_any(self):
        n = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(n) if n else b""
        path = urllib.parse.urlsplit(self.path).path
        headers = "".join("%s: %s\n" % kv for kv in self.headers.items())
        with LOCK:
            REQUESTS.append((self.command, self.path, self.server.scheme, body.decode("latin-1"),
                             headers.encode("latin-1").hex()))
            stall = path in STALLS
            STALLS.discard(path)
            delay = DELAYS.pop(path, 0)
            hold = HOLDS.pop(path, None)
            queued = ANSWERS.get(path)
            answer = queued.pop(0) if queued else None
            LOCK.notify_all()
        if answer and answer[0] == "stall":
            stall = True
        if answer and answer[0] == "status":
            return self.reply("status", code=int(answer[1]))
        self.answer = answer
        if stall:
            STOP.wait(120)
            return
        if delay and STOP.wait(delay / 1000.0):
            return
        if hold is not None:
            while not hold.wait(0.05):
                if STOP.is_set():
                    return
        q = {}
        for k, v in urllib.parse.parse_qsl(body.decode("ascii"), keep_blank_values=True,
                                           encoding="cp932"):
            q.setdefault(k, v)
        self.route(path, q, urllib.parse.parse_qs(body.decode("ascii"), keep_blank_values=True,
                                                  encoding="cp932"))

    def route(self, path, q, qlists):
        if path.startswith("/raw/"):
            name = path[5:]
            if name == "utf8":
                return self.reply("<html><body>\n<table><tr><td>東京</td><td>1,230円</td></tr></table>"
                                  "\n</body>\n</html>", enc="utf-8")
            if name == "euc":
                return self.reply("<html><body>\n東京　晴れ\n</body>\n</html>", enc="euc_jp")
            if name == "binary":
                echo = "<a href=\"/x?u=%s&zj=%s&nm=%s\">x</a><script>v=\"%s\";w=\"%s\";</script>" % (
                    LAST["u"], LAST["zj"], LAST["nm"], LAST["v"], LAST["w"])
                return self.reply(bytes([0xff, 0xfe, 0xfd, 0xfc]) * 8
                                  + b"<input name=u value=SECRETU>" + echo.encode("ascii"))
            if name.startswith("phrase"):
                return self.reply("<html>%s</html>" % PHRASES[int(name[6:])])
            return self.reply(RAW[name])
        if path.startswith("/status/"):
            return self.reply("status", code=int(path[8:]))
        if path == "/p/s":
            # A refusal page of the information server (the login's answer).
            if self.answer and self.answer[0] == "phrase":
                return self.reply("<html>%s</html>" % VOTE_TEXTS[self.answer[1]])
            return self.reply(self.info(q), enc="utf-8" if CONF["utf8"] == "on" else None)
        if path == "/":
            return self.reply(top_page())
        if path == "/pw_090_i.cgi":
            if not account_ok(q):
                return self.reply("<html>認証エラー</html>")
            COUNTERS["u"] += 1
            LAST["v"] = "V%d" % COUNTERS["u"]
            return self.reply("<html><input type=hidden name=u value=%s></html>" % LAST["v"])
        if path == "/pw_020_i.cgi":
            if "nt" in q:
                return self.reply(menu_page())
            acct = (q.get("i", ""), qlists.get("p", ["", ""])[-1], q.get("r", ""))
            if not account_ok(dict(zip(("i", "p", "r"), acct))):
                return self.reply("<html>認証エラー</html>")
            COUNTERS["u"] += 1
            if CONF["notice"] == "on":
                return self.reply(notice_page())
            text = menu_page(acct, q.get("inetid", ""))
            if CONF["euc"] == "on":
                return self.reply(text.replace("\n", "\n"), enc="euc_jp")
            return self.reply(text)
        if path == "/pw_070_i.cgi":
            if not account_ok(q):
                return self.reply("<html>認証エラー</html>")
            return self.reply(vote_reply(q, getattr(self, "answer", None)))
        if path == "/pw_100_i.cgi":
            return self.reply(balance_reply())
        self.reply("not here", code=404)

    def info(self, q):
        g = q.get("g", "")
        if g == "Mnu02":
            COUNTERS["w"] += 1
            w = "W%d" % COUNTERS["w"]
            LAST["w"] = w
            INFO_SESSIONS[w] = q.get("i", "")
            return "<html><form><input type=hidden name=w value=%s></form></html>" % w
        if q.get("w") not in INFO_SESSIONS:
            return "<html>認証エラー</html>"
        s = q.get("s", "")
        year = 2000 + int(s[1:3]) if len(s) >= 3 and s[1:3].isdigit() else 2000
        if g == "Den01":
            return den_reply(s)
        if g == "Har01":
            return refund_reply(s)
        return odds_reply(g, s, year)

    do_GET = do_POST = handle_any


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def command(line):
    parts = line.split()
    if not parts:
        return "ERR"
    c = parts[0]
    if c == "RACE":
        scr = set() if parts[3] == "-" else {int(x) for x in parts[3].split(",")}
        shift = int(parts[6]) if len(parts) > 6 else 0
        RACES[parts[1]] = (int(parts[2]), scr, parts[4], parts[5], shift)
        return "OK"
    if c == "VALUES":
        vals = {}
        with open(parts[2], encoding="ascii") as f:
            for line in f:
                w = line.split()
                if not w:
                    continue
                kind = w[0]
                if kind == "weight":
                    vals[("weight", int(w[1]))] = (w[2], "" if w[3] == "-" else w[3])
                elif kind in ("place", "wide"):
                    nums = [int(x) for x in w[1:]]
                    vals[(kind,) + tuple(nums[:-2])] = (nums[-2], nums[-1])
                else:
                    nums = [int(x) for x in w[1:]]
                    vals[(kind,) + tuple(nums[:-1])] = nums[-1]
        RACES[parts[1]] = RACES[parts[1]][:5] + (vals,)
        return "OK"
    if c == "REFUNDS":
        REFUND_FILE.clear()
        with open(parts[1], encoding="cp932") as f:
            for line in f:
                w = line.split()
                if len(w) == 3 and w[2] == "C":
                    REFUND_FILE.setdefault(w[0], {})[int(w[1])] = "中止"
                    continue
                if len(w) < 5:
                    continue
                kinds = REFUND_FILE.setdefault(w[0], {}).setdefault(int(w[1]), [None] * 9)
                k = int(w[2])
                kinds[k] = (kinds[k] or []) + [(w[3], w[4])]
        return "OK"
    if c == "SET":
        CONF[parts[1]] = parts[2] if len(parts) > 2 else ""
        return "OK"
    if c == "STALL":
        with LOCK:
            STALLS.add(parts[1])
        return "OK"
    if c == "HOLD":
        with LOCK:
            HOLDS[parts[1]] = RELEASES[parts[1]] = threading.Event()
        return "OK"
    if c == "RELEASE":
        with LOCK:
            ev = RELEASES.pop(parts[1], None)
        if ev is None:
            return "ERR"
        ev.set()
        return "OK"
    if c == "HOLDTLS":
        with LOCK:
            HOLD_TLS[0] = int(parts[1])
        return "OK"
    if c == "DELAY":
        with LOCK:
            DELAYS[parts[1]] = int(parts[2])
        return "OK"
    if c == "ACCOUNT":
        ACCOUNT.update(i=parts[1], p=parts[2], r=parts[3])
        return "OK"
    if c == "MEETING":
        MENU_MEETINGS.append("0%x0%02d%02d111" % (int(parts[1]), int(parts[2]), int(parts[3])))
        return "OK"
    if c == "MENURACE":
        scr = set() if parts[7] == "-" else {int(x) for x in parts[7].split(",")}
        MENU_RACES.append((int(parts[1]), int(parts[2]) - 1,
                           menu_race_data(parts[3], int(parts[4]), parts[5], int(parts[6], 16), scr)))
        return "OK"
    if c == "MENUCLEAR":
        MENU_MEETINGS.clear()
        MENU_RACES.clear()
        return "OK"
    if c == "ANSWER":
        with LOCK:
            ANSWERS.setdefault(parts[1], []).append(parts[2:])
        return "OK"
    if c == "WAIT":
        want = int(parts[2])
        with LOCK:
            ok = LOCK.wait_for(lambda: sum(1 for r in REQUESTS
                                           if urllib.parse.urlsplit(r[1]).path == parts[1]) >= want,
                               timeout=20)
        return "OK" if ok else "TIMEOUT"
    if c == "CLEAR":
        with LOCK:
            REQUESTS.clear()
        return "OK"
    if c == "REQS":
        with LOCK:
            lines = ["\t".join(r) for r in REQUESTS]
        return "\n".join(["%d" % len(lines)] + lines)
    return "ERR"


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    make_certs(folder)
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(os.path.join(folder, "srv.pem"), os.path.join(folder, "srv.key"))
    srv = Server(("127.0.0.1", 0), Handler)
    srv.socket = ctx.wrap_socket(srv.socket, server_side=True, do_handshake_on_connect=False)
    srv.scheme = "https"
    plain = Server(("127.0.0.1", 0), Handler)
    plain.scheme = "http"
    for s in (srv, plain):
        threading.Thread(target=s.serve_forever, daemon=True).start()
    print("READY port=%d http_port=%d ca=%s" % (srv.server_address[1], plain.server_address[1],
                                                os.path.join(folder, "ca.pem")), flush=True)
    for line in sys.stdin:
        print(command(line.strip()), flush=True)
    STOP.set()
    os._exit(0)


if __name__ == "__main__":
    main()
