#!/usr/bin/env bash
# Retakes the README's pictures from the real program:
#   docs/torvex-grid.png     the grid with a matched trade, an open one and their P&L lines
#   docs/torvex-ladders.png  three ladders with traded volume
#   docs/torvex-chart.png    a selection's chart window with indicators
#   docs/torvex-confirm.png  the confirmation of a back with its offset lay
#
# Run by hand, not part of CI: scripts/screenshots.sh (about three minutes once
# built). It installs what is missing (Xvfb, xdotool, ImageMagick, tesseract),
# builds, and runs everything out of sight: a private Xvfb screen, a D-Bus
# session and keyring of its own, a fresh practice exchange (--seed 1, its own
# flow and life off; books and trades are set through its control interface)
# and Torvex in a throw-away profile under a temporary folder, so the user's
# settings, passwords and windows are never touched. The window is driven with
# xdotool; the texts to click are found on the screen with tesseract. Look at
# the pictures before committing them. TORVEX_SHOTS_KEEP=1 keeps the temporary
# folder (logs, the last screen) for a look when a step fails.
set -euo pipefail
cd "$(dirname "$0")/.."
docs_dir=$PWD/docs

TORVEX_EXTRA_PACKAGES="xdotool imagemagick tesseract-ocr x11-utils python3" scripts/install-deps.sh

if [ -z "${TORVEX_SHOTS_IN_SESSION:-}" ]; then
  export TORVEX_SHOTS_IN_SESSION=1
  exec dbus-run-session -- scripts/with-keyring.sh "$0" "$@"
fi

build=${TORVEX_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target torvex torvex-practice torvex-profile -j "${TORVEX_JOBS:-$(nproc)}"
build=$(cd "$build" && pwd)

tmp=$(mktemp -d "${TMPDIR:-/tmp}/torvex-shots.XXXXXX")
docs=$tmp/out                                 # into docs/ only when all four are taken
mkdir "$docs"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  [ -n "${TORVEX_SHOTS_KEEP:-}" ] || rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

say() { echo "screenshots: $*"; }
die() { echo "screenshots: $*" >&2; exit 1; }

# ---- helpers (Python: finding text on the screen, talking to the practice exchange)

# ocr.py PNG TEXT [X,Y,W,H]: the centre "x y" on the screen of the first place,
# top to bottom, where the words of TEXT stand in a row (case and punctuation
# aside); exit 1 when nowhere. A band (X,Y,W,H) helps with small text.
cat > "$tmp/ocr.py" <<'EOF'
import os, subprocess, sys, tempfile
png, want = sys.argv[1], sys.argv[2]
band = [int(v) for v in sys.argv[3].split(",")] if len(sys.argv) > 3 else None
norm = lambda s: "".join(c for c in s.lower() if c.isalnum() or c in ".-")
want = [norm(w) for w in want.split()]
for scale in (200, 300):
    with tempfile.TemporaryDirectory() as d:
        big = os.path.join(d, "big.png")
        crop = ["-crop", "%dx%d+%d+%d" % (band[2], band[3], band[0], band[1]), "+repage"] if band else []
        subprocess.run(["convert", png, *crop, "-resize", "%d%%" % scale, big], check=True)
        tsv = subprocess.run(["tesseract", big, "-", "tsv"], capture_output=True, text=True).stdout
    lines = {}
    for row in tsv.splitlines()[1:]:
        f = row.split("\t")
        if len(f) >= 12 and f[11].strip():
            lines.setdefault(tuple(f[2:5]), []).append([int(v) for v in f[6:10]] + [norm(f[11])])
    hits = []
    for words in lines.values():
        words.sort()
        for i in range(len(words) - len(want) + 1):
            ws = words[i:i + len(want)]
            if [w[4] for w in ws] == want:
                hits.append((min(w[1] for w in ws), ws[0][0], ws[-1][0] + ws[-1][2],
                             max(w[1] + w[3] for w in ws)))
                break
    if hits:
        y0, x0, x1, y1 = min(hits)
        k = scale / 100
        ox, oy = (band[0], band[1]) if band else (0, 0)
        print(int((x0 + x1) / 2 / k) + ox, int((y0 + y1) / 2 / k) + oy)
        sys.exit(0)
sys.exit(1)
EOF

# practice.py URL COMMAND ARGS: what the pictures need from the control interface.
#   market NAMES...       the Match Odds market with these selections: "market sel..."
#   best SEL back|lay     the best price to back or to lay
#   shape SEL FACTOR      scales the lay side's money (the weight of money shows)
#   volume SEL            trades around the best prices (the ladders' traded volume)
#   save SEL FILE         keeps the selection's book
#   walk SEL FILE SECS    moves the kept book a few ticks up and down, with trades,
#                         once a second (a price line for the chart)
#   orders N              waits until the demo account has N orders
#   match SEL FILE        backs all the money down to the demo account's resting
#                         lay on SEL (so it is matched), then puts the kept book back
cat > "$tmp/practice.py" <<'EOF'
import json, math, random, sys, time, urllib.request
url, cmd, args = sys.argv[1], sys.argv[2], sys.argv[3:]

def post(path, body):
    req = urllib.request.Request(url + "/practice/" + path, json.dumps(body).encode(),
                                 {"Content-Type": "application/json"})
    with urllib.request.urlopen(req) as r:
        return json.load(r)

def rungs():   # the exchange's odds ladder in hundredths
    out, p = [101], 101
    for up_to, step in ((200, 1), (300, 2), (400, 5), (600, 10), (1000, 20), (2000, 50),
                        (5000, 100), (20000, 200), (100000, 500)):
        while p + step <= up_to:
            p += step
            out.append(p)
    return out
R = rungs()
cents = lambda price: int(round(float(price) * 100))
text = lambda c: ("%.2f" % (c / 100)).rstrip("0").rstrip(".")
shift = lambda price, ticks: text(R[R.index(cents(price)) + ticks])

def book(sel):
    s = post("selection", {"selectionId": int(sel)})
    return s["toBack"], s["toLay"]

def put(sel, backs, lays):
    post("selection/book", {"selectionId": int(sel), "toBack": backs, "toLay": lays})

def trade(sel, price, stake, kind=1):
    post("selection/trade", {"selectionId": int(sel), "price": price, "stake": "%.2f" % stake,
                             "tradeType": kind})

if cmd == "market":
    for m in post("markets", {}):
        if m["name"] == "Match Odds" and [s["name"] for s in m["selections"]] == args:
            print(m["id"], *[s["id"] for s in m["selections"]])
            break
elif cmd == "best":
    print(book(args[0])[0 if args[1] == "back" else 1][0][0])
elif cmd == "shape":
    backs, lays = book(args[0])
    put(args[0], backs, [[p, "%.2f" % (float(a) * float(args[1]))] for p, a in lays])
elif cmd == "volume":
    best = book(args[0])[0][0][0]
    stakes = {-4: 60, -3: 140, -2: 310, -1: 620, 0: 880, 1: 790, 2: 450, 3: 230, 4: 110, 5: 40}
    # The last trade is at the best back price: the ladders centre on it.
    for ticks in sorted(stakes, key=abs, reverse=True):
        trade(args[0], shift(best, ticks), stakes[ticks], 1 if ticks <= 0 else 2)
elif cmd == "save":
    json.dump(book(args[0]), open(args[1], "w"))
elif cmd == "walk":
    backs, lays = json.load(open(args[1]))
    rnd = random.Random(7)
    for t in range(int(args[2])):
        k = round(3.2 * math.sin(t / 11) + 1.6 * math.sin(t / 4.3 + 1))
        b = [[shift(p, k), a] for p, a in backs]
        l = [[shift(p, k), a] for p, a in lays]
        put(args[0], b, l)
        side = rnd.random() < 0.6
        trade(args[0], (b if side else l)[0][0], rnd.uniform(20, 600), 1 if side else 2)
        time.sleep(1)
elif cmd == "orders":
    for _ in range(100):
        if len(post("orders", {"user": "demo"})) >= int(args[0]):
            sys.exit(0)
        time.sleep(0.2)
    sys.exit("the demo account has no " + args[0] + " orders")
elif cmd == "match":
    lay = [o for o in post("orders", {"user": "demo"})
           if o["selectionId"] == int(args[0]) and o["polarity"] == 2 and float(o["unmatched"]) > 0]
    if not lay:
        sys.exit("no resting lay to match")
    price = lay[0]["price"]
    backs, lays = book(args[0])
    stake = sum(float(a) for p, a in backs if cents(p) >= cents(price))
    post("selection/money", {"selectionId": int(args[0]), "polarity": 1, "price": price,
                             "stake": "%.2f" % stake})
    put(args[0], *json.load(open(args[1])))
EOF

# ---- screen

Xvfb -displayfd 3 -screen 0 1400x950x24 -nolisten tcp 3> "$tmp/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || die "Xvfb did not start"
export DISPLAY=":$(cat "$tmp/display")"

window() {   # window NAME_REGEX: id of the first visible window so named
  local w
  for _ in $(seq 80); do
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.25
  done
  die "no window named '$1'"
}
# A window's own picture: a popup can come out black in a picture of the whole screen.
shot() { import -window "${2:-root}" "$1"; }
click() { xdotool mousemove --sync "$1" "$2" click 1; sleep "${3:-1}"; }
click_text() {   # click_text TEXT BAND [PAUSE]: clicks the text where the screen shows it
  local xy
  shot "$tmp/screen.png"
  xy=$(python3 "$tmp/ocr.py" "$tmp/screen.png" "$1" "$2") || die "'$1' is not on the screen (see $tmp/screen.png)"
  # shellcheck disable=SC2086
  click $xy "${3:-1.5}"
}
click_price() {   # click_price NAME PRICE: clicks PRICE in the selection's row of the grid
  local y xy
  shot "$tmp/screen.png"
  y=$(python3 "$tmp/ocr.py" "$tmp/screen.png" "$1" "$grid_names") || die "no row '$1' (see $tmp/screen.png)"
  y=${y#* }
  # Only the row: tesseract misses numbers in a wide band.
  xy=$(python3 "$tmp/ocr.py" "$tmp/screen.png" "$2" "400,$((y - 16)),500,32") ||
    die "no $2 in the row of $1 (see $tmp/screen.png)"
  # shellcheck disable=SC2086
  click $xy 2
}
keep() {   # keep WINDOW OUT.png: the window's picture, with a thin frame (no window manager draws one)
  shot "$tmp/keep.png" "$1"
  convert "$tmp/keep.png" -bordercolor '#9a9a9a' -border 1 -strip -define png:compression-level=9 "$2"
  say "$(basename "$2"): $(identify -format '%wx%h' "$2"), $(( $(stat -c %s "$2") / 1024 )) KB"
}
main_size() { xdotool windowsize --sync "$main" "$1" "$2"; sleep 1; }

# ---- practice exchange

export XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
"$build/practice/torvex-practice" --port 0 --seed 1 > "$tmp/practice.out" 2> "$tmp/practice.log" &
pids+=($!)
url=""
for _ in $(seq 200); do
  url=$(head -n 1 "$tmp/practice.out" 2>/dev/null || true)
  case "$url" in http://*) break ;; esac
  url=""; sleep 0.05
done
[ -n "$url" ] || die "the practice exchange did not start: $(cat "$tmp/practice.log")"
practice() { python3 "$tmp/practice.py" "$url" "$@"; }

# Nothing moves but what this script moves, so every run takes the same pictures
# (but for the clock). The match starts about half an hour after the exchange.
curl -sf -X POST "$url/practice/config" -d '{"flow":false,"life":false}' >/dev/null
read -r _ arsenal brighton draw <<< "$(practice market Arsenal Brighton Draw)"
[ -n "${draw:-}" ] || die "no Arsenal v Brighton Match Odds at the practice exchange (another seed?)"
practice shape "$arsenal" 0.7
practice shape "$brighton" 1.6
practice shape "$draw" 0.85
for sel in "$arsenal" "$brighton" "$draw"; do practice volume "$sel"; done
practice save "$arsenal" "$tmp/arsenal.json"
practice save "$brighton" "$tmp/brighton.json"
brighton_back=$(practice best "$brighton" back)
draw_lay=$(practice best "$draw" lay)

# ---- profile

profile_tool="$build/tools/torvex-profile"
set_option() { "$profile_tool" set "$@" >/dev/null; }
set_option Options UserName demo
printf 'demo\n' | "$profile_tool" set-password >/dev/null
set_option Options RememberPassword 1
set_option Options BetdaqSite 0
for name in ApiUrl0 ApiUrl1 WebUrl DataUrl; do set_option Options "$name" "$url"; done
set_option Settings ManualTimeInterval 0.5    # two points a second on the chart
set_option Settings ManualTrading 1           # a bet brings its offset bet
set_option Settings ManualOffset 2
set_option Settings ManualConfirm 1
set_option Settings ManualBackStake 50
set_option Settings ManualLayStake 50
for i in 1 2 3; do set_option Settings "TradedVolumeLadder$i" 1; done
set_option Settings TimeScale 0               # tick by tick, two and a half minutes wide
set_option Settings LineStyle 2
set_option Settings ChartWidth 0.001736111
set_option Settings PageIndex 0
set_option MainForm NormPos "0,0,1180,560"
set_option SelectionChartNewForm NormPos "60,40,1020,680"

# ---- Torvex

"$build/src/gui/torvex" > "$tmp/torvex.log" 2>&1 &
pids+=($!)
main=$(window 'Torvex$')
sleep 2
nav="0,110,200,400"
grid_names="165,190,200,110"
click_text Login "900,0,300,110" 3
click_text Football "$nav"
click_text "English Premier League" "$nav"
click_text "Arsenal v Brighton" "$nav"
click_text "Match Odds" "$nav" 3
walk_seconds=150
walk_end=$((SECONDS + walk_seconds))
python3 "$tmp/practice.py" "$url" walk "$arsenal" "$tmp/arsenal.json" "$walk_seconds" &
pids+=($!)

# A back on Brighton at its best price: the confirmation shows it with its offset lay.
click_price Brighton "$brighton_back"
dialog=$(window 'Dual Bet Confirmation')
keep "$dialog" "$docs/torvex-confirm.png"
xdotool windowfocus --sync "$dialog" key Return
practice orders 2                             # the back (matched) and its lay
practice match "$brighton" "$tmp/brighton.json"

# A lay on the draw: matched at once, its offset back waits in the unmatched bets.
sleep 2
click_price Draw "$draw_lay"
dialog=$(window 'Dual Bet Confirmation')
xdotool windowfocus --sync "$dialog" key Return
practice orders 4
sleep 3

# The ladders want height.
main_size 1180 940
click_text Ladder "160,140,300,40" 4
keep "$main" "$docs/torvex-ladders.png"
click_text Grid "160,140,300,40"
main_size 1180 560

# The chart window of Arsenal (a click on the name), with three indicators
# from its menu, each taken with its default properties.
click_text Arsenal "$grid_names" 3
chart=$(window '^Arsenal - ')
for downs in 0 2 5; do                        # SMA, Bollinger Bands, RSI
  xdotool windowfocus --sync "$chart" key alt+i
  sleep 0.5
  for _ in $(seq "$downs"); do xdotool key Down; done
  xdotool key Return
  props=$(window 'Properties$')
  xdotool windowfocus --sync "$props" key Return
  sleep 1
done

# The price line has to be long enough.
while [ "$SECONDS" -lt "$walk_end" ]; do sleep 1; done
sleep 2
xdotool windowraise "$main"
sleep 1
keep "$main" "$docs/torvex-grid.png"
xdotool windowraise "$chart"
sleep 1
keep "$chart" "$docs/torvex-chart.png"
mv "$docs"/*.png "$docs_dir/"
say "done in $SECONDS s; look at the pictures in docs/ before committing them"
