/*
 * Serves a price and volume chart for one selection: a self-contained HTML page, and the JSON that
 * its script polls. The script reads the selection from the address fragment when it loads, when
 * the fragment changes, on a resize and every five seconds, and then asks for the trades by
 * selection id alone. DataSiteTrades parses that id, takes the exchange's lock, lets the flow
 * catch up under a real clock, and writes the list. Both halves share the row layout of time,
 * price and backers' stake, so a change to one needs the same change in the other.
 */
#include "PracticeDataSite.h"

#include "PracticeUtil.h"

namespace torvex::practice {

// The body's data-trades attribute tells an observer how far the page has got: -1 before the first
// answer, 0 after a bad address or a failed fetch, otherwise the number of trades drawn. A single
// trade, or trades all at one price, would make the time or price span zero, so draw() widens them
// by a minute or by 0.01 each way before it divides.
std::string DataSitePage() {
    // One file: its style and script inline, so it draws with no other request
    // than the trades of its selection.
    return R"HTML(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">
<title>Betdaq Chart</title>
<style>
body { margin: 0; font: 12px sans-serif; background: #fff; color: #222; }
#head { padding: 6px 10px; border-bottom: 1px solid #ccc; }
#name { font-weight: bold; font-size: 14px; }
#status { color: #666; margin-left: 12px; }
canvas { display: block; }
</style></head>
<body data-trades="-1">
<div id="head"><span id="name">Betdaq Chart</span><span id="status">Loading...</span></div>
<canvas id="chart"></canvas>
<script>
"use strict";
var target = null;

function parseHash() {
  var m = /^#\/gbe\.exchange\.datasite\/(\d+)\/\d+\/([A-Za-z]*)\/(\d+)/.exec(location.hash);
  return m ? { market: m[1], currency: m[2], selection: m[3] } : null;
}

function status(text) { document.getElementById("status").textContent = text; }

function draw(data) {
  var canvas = document.getElementById("chart");
  var w = Math.max(200, window.innerWidth), h = Math.max(150, window.innerHeight - 34);
  canvas.width = w; canvas.height = h;
  var g = canvas.getContext("2d");
  g.fillStyle = "#fff"; g.fillRect(0, 0, w, h);
  var t = data.trades;
  document.body.dataset.trades = String(t.length);
  if (t.length === 0) { status("No trades yet"); return; }
  var left = 50, right = w - 10, top = 10, priceBottom = Math.round(h * 0.7), volTop = priceBottom + 10, bottom = h - 20;
  var t0 = t[0][0], t1 = t[t.length - 1][0];
  if (t1 === t0) t1 = t0 + 60000;
  var lo = Infinity, hi = -Infinity;
  t.forEach(function (r) { var p = +r[1]; lo = Math.min(lo, p); hi = Math.max(hi, p); });
  if (hi === lo) { hi += 0.01; lo -= 0.01; }
  function x(ms) { return left + (right - left) * (ms - t0) / (t1 - t0); }
  function y(p) { return top + (priceBottom - top) * (hi - p) / (hi - lo); }
  // Money traded per minute below the prices.
  var buckets = {}, most = 0;
  t.forEach(function (r) { var k = Math.floor(r[0] / 60000); buckets[k] = (buckets[k] || 0) + +r[2]; most = Math.max(most, buckets[k]); });
  g.fillStyle = "#0096c8";
  Object.keys(buckets).forEach(function (k) {
    var bx = x(k * 60000), bw = Math.max(2, x(k * 60000 + 60000) - bx - 1), bh = (bottom - volTop) * buckets[k] / most;
    g.fillRect(bx, bottom - bh, bw, bh);
  });
  g.strokeStyle = "#999"; g.strokeRect(left, top, right - left, priceBottom - top);
  g.strokeRect(left, volTop, right - left, bottom - volTop);
  g.strokeStyle = "#c00000"; g.lineWidth = 2; g.beginPath();
  t.forEach(function (r, i) { if (i === 0) g.moveTo(x(r[0]), y(+r[1])); else g.lineTo(x(r[0]), y(+r[1])); });
  g.stroke();
  g.fillStyle = "#222";
  g.fillText(hi.toFixed(2), 4, top + 8);
  g.fillText(lo.toFixed(2), 4, priceBottom);
  function hhmm(ms) { var d = new Date(ms); return d.toISOString().substr(11, 8); }
  g.fillText(hhmm(t0), left, h - 6);
  g.fillText(hhmm(t1), right - 50, h - 6);
  status(t.length + " trades, last " + t[t.length - 1][1] + " (" + (target ? target.currency : "") + ")");
}

function load() {
  target = parseHash();
  if (!target) { status("No selection in the address"); document.body.dataset.trades = "0"; return; }
  fetch("/datasite/trades?selectionId=" + target.selection, { cache: "no-store" })
    .then(function (r) { if (!r.ok) throw new Error("HTTP " + r.status); return r.json(); })
    .then(function (data) {
      document.getElementById("name").textContent = data.name;
      document.title = "Betdaq Chart - " + data.name;
      draw(data);
    })
    .catch(function (e) { status("Cannot load the trades: " + e.message); document.body.dataset.trades = "0"; });
}

window.addEventListener("hashchange", load);
window.addEventListener("resize", function () { load(); });
setInterval(load, 5000);
load();
</script>
</body></html>
)HTML";
}

TDataSiteAnswer DataSiteTrades(TPracticeExchange& exchange, std::string_view selectionIdText) {
    int64_t id = 0;
    // The id is parsed before the lock is taken, so a malformed request does not wait for the
    // exchange.
    if (!ParseLong(selectionIdText, id))
        return {400, "{\"error\":\"selectionId must be a selection id\"}"};
    // Held until the return, because s and its trades are read in place and not copied.
    auto lock = exchange.Lock();
    // Under a real clock each poll brings the trading up to the present. Under a manual clock a
    // chart request leaves the market as it is.
    if (!exchange.IsManualClock())
        exchange.RunFlowLocked();
    TSelection* s = exchange.FindSelectionLocked(id);
    if (!s)
        return {404, "{\"error\":\"no such selection\"}"};
    // No quotes are written around the name here, so JsonEscape has to supply them.
    std::string out = "{\"selectionId\":" + std::to_string(s->Id) + ",\"marketId\":" + std::to_string(s->MarketId) +
                      ",\"name\":" + JsonEscape(s->Name) + ",\"trades\":[";
    for (size_t i = 0; i < s->Trades.size(); ++i) {
        const TTrade& t = s->Trades[i];
        if (i)
            out += ',';
        // Price and stake go out as two-decimal text, 250 as "2.50", and the script turns them
        // back into numbers with a unary plus.
        out += "[" + std::to_string(t.AtMs) + "," + JsonEscape(FormatDecimal(t.PriceC, 2)) + "," +
               JsonEscape(FormatDecimal(t.BackersStakeC, 2)) + "]";
    }
    // A selection without trades gives an empty array, which the page shows as "No trades yet".
    return {200, out + "]}"};
}

}  // namespace torvex::practice
