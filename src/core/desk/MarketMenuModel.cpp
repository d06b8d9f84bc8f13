/*
 * Keeps a tree of events and markets, loads its branches through the backend functions and turns
 * the current node's children into the rows a list shows. A load clears the affected nodes, shows
 * a waiting row and starts a job that only fills strings; its completion then parses those strings
 * into nodes, sorts them, rebuilds the rows and reports through OnChanged. Rows hold raw pointers
 * into the tree, so freeing nodes has to be followed by new rows before the list is told to
 * re-read. The generation, the load tokens and the alive marker decide whether a late completion
 * may still touch the model. My Markets is a fixed child of the root, read from and written to its
 * own file.
 */
#include "core/desk/MarketMenuModel.h"

#include "core/desk/ObjectFile.h"
#include "core/exchange/BFParseUtils.h"
#include "core/platform/Clock.h"
#include "core/platform/Errors.h"
#include "core/platform/Paths.h"
#include "core/platform/RunJob.h"
#include "core/platform/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace torvex {

namespace {

// Changes ASCII letters only, so the bytes of a UTF-8 name pass through and the length stays the
// same. TodaysRacingName relies on that when it uses a position found in the upper-case copy to
// cut the original.
std::string UpperAscii(std::string_view s) {
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return u;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "A & B" becomes "A && B". It is applied to row texts only; the names kept in the nodes stay as
// they were, so comparing and saving work on the plain name.
std::string DoubleAmpersands(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        out += c;
        if (c == '&')
            out += '&';
    }
    return out;
}

// Turns a time in days into a rounded count of milliseconds: 0.5 gives 43200000. Comparing these
// counts keeps a difference in the last digits of the double from deciding an order.
std::int64_t WholeMs(TDateTime t) { return std::llround(t.Value * TDateTime::MsPerDay); }

// The position of a name is the enum value it stands for, both when writing and in EnumFromName,
// so entries must keep the order of the enum. These words are also what the saved file contains.
const char* const kMarketTypeNames[] = {"mtUnknown", "mtAH", "mtLine", "mtOdds", "mtRange"};
const char* const kVariantNames[] = {"mvDefault", "mvAsianSingleLine", "mvAsianDoubleLine", "mvCOUP"};

// Looks a name up without regard to ASCII case and casts its index to the enum. On an unknown name
// it returns false and leaves out alone, so the caller's default stands.
template <class E, size_t N>
bool EnumFromName(const std::string& name, const char* const (&names)[N], E& out) {
    for (size_t i = 0; i < N; ++i) {
        if (UpperAscii(name) == UpperAscii(names[i])) {
            out = static_cast<E>(i);
            return true;
        }
    }
    return false;
}

}  // namespace

// ---- Nodes ----

TNewBFMenuItem* TNewBFMenuItem::AddChild() {
    // Each node has its own heap allocation, so a pointer to it stays good while the vector grows
    // or is sorted; CurrentNode and the rows depend on this. The parent keeps ownership, and the
    // returned pointer lasts until the parent drops the child.
    Items.push_back(std::make_unique<TNewBFMenuItem>());
    Items.back()->ParentNode = this;
    return Items.back().get();
}

bool TNewBFMenuItem::RemoveChild(const TNewBFMenuItem* child) {
    const auto it = std::find_if(Items.begin(), Items.end(),
                                 [child](const auto& p) { return p.get() == child; });
    if (it == Items.end())
        return false;
    // Erasing destroys the child with everything below it, so pointers into that branch end here.
    Items.erase(it);
    return true;
}

// ParentNode and Items are left out on purpose: the copy stays where AddChild put it. Today's
// racing uses this to show the same market under a second parent. A new field on the node has to
// be added here as well.
void TNewBFMenuItem::AssignFields(const TNewBFMenuItem& from) {
    ItemName = from.ItemName;
    ItemId = from.ItemId;
    ProductId = from.ProductId;
    MarketType = from.MarketType;
    MarketTypeVariant = from.MarketTypeVariant;
    GMTStartTime = from.GMTStartTime;
    FullMarketName = from.FullMarketName;
    Kind = from.Kind;
    StartTime = from.StartTime;
    DisplayOrder = from.DisplayOrder;
}

std::string StartTimeText(const TNewBFMenuItem& node) {
    if (node.StartTime.Value <= 0)
        return node.ItemName;
    int y, mo, d, h, mi, s, ms;
    node.StartTime.Decode(y, mo, d, h, mi, s, ms);
    // Two digits, a colon, two digits and the terminator take six bytes.
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d:%02d", h, mi);
    return std::string(buf) + " " + node.ItemName;
}

// Must stay a strict ordering, since it drives std::stable_sort: equal nodes compare false both
// ways and keep the order in which they were added.
bool MenuOrderLess(const TNewBFMenuItem& a, const TNewBFMenuItem& b) {
    const bool aEvent = !a.IsMarket();
    const bool bEvent = !b.IsMarket();
    if (aEvent != bEvent)
        return aEvent;
    if (aEvent) {
        if (a.DisplayOrder != b.DisplayOrder)
            return a.DisplayOrder < b.DisplayOrder;
        return a.ItemName < b.ItemName;
    }
    if (a.GMTStartTime != b.GMTStartTime)
        return a.GMTStartTime < b.GMTStartTime;
    // Larger names come first, so of two markets starting together "Win Market" is listed before
    // "Place Market".
    return a.ItemName > b.ItemName;
}

// Full names are compared before plain ones because entries from different events often share a
// plain name. The times are compared as whole milliseconds, not as raw doubles.
bool MyMarketsOrderLess(const TNewBFMenuItem& a, const TNewBFMenuItem& b) {
    const auto ta = WholeMs(a.GMTStartTime), tb = WholeMs(b.GMTStartTime);
    if (ta != tb)
        return ta < tb;
    if (a.FullMarketName != b.FullMarketName)
        return a.FullMarketName < b.FullMarketName;
    return a.ItemName < b.ItemName;
}

// Takes "10:05 Ascot" apart as follows: five characters match the time pattern, the rest " Ascot"
// is trimmed to "Ascot". A dot is accepted in place of the colon, and a name without a leading
// time is kept whole.
std::string TodaysRacingName(std::string_view eventName, std::string_view marketName) {
    std::string_view ev = eventName;
    // Race events are named "hh:mm Course"; the time shows in the row already.
    if (ev.size() > 4 && IsDigit(ev[0]) && IsDigit(ev[1]) && (ev[2] == '.' || ev[2] == ':') &&
        IsDigit(ev[3]) && IsDigit(ev[4]))
        ev = TrimView(ev.substr(5));
    std::string_view market = TrimView(marketName);
    const std::string upper = UpperAscii(market);
    const auto pos = upper.find("MARKET");
    // Only a word at the very end is cut: in "WIN MARKET" it is found at 4, and 4 + 6 equals the
    // length 10, which leaves "Win".
    if (pos != std::string::npos && pos + 6 == upper.size())
        market = TrimView(market.substr(0, pos));
    return std::string(ev) + " " + std::string(market);
}

// ---- MyMarkets.dat ----

std::string WriteMyMarketsText(const std::vector<TMyMarketEntry>& entries) {
    TObjNode root;
    root.Name = "Data";
    root.ClassName = "TObjectFile";
    std::vector<TObjItem> items;
    for (const auto& e : entries) {
        TObjItem item;
        item.Props.push_back({"ItemName", TObjValue::String(e.ItemName)});
        item.Props.push_back({"ItemId", TObjValue::Integer(e.ItemId)});
        item.Props.push_back({"ProductId", TObjValue::Integer(e.ProductId)});
        // The clamp keeps the index inside the table: a value above 4 is written with the last
        // name. The variant below is held to 3 in the same way.
        item.Props.push_back({"MarketType", TObjValue::Ident(kMarketTypeNames[std::min<int>(e.MarketType, 4)])});
        item.Props.push_back(
            {"MarketTypeVariant", TObjValue::Ident(kVariantNames[std::min<int>(e.MarketTypeVariant, 3)])});
        item.Props.push_back({"GMTStartTime", TObjValue::FloatValue(e.GMTStartTime.Value)});
        item.Props.push_back({"FullMarketName", TObjValue::String(e.FullMarketName)});
        items.push_back(std::move(item));
    }
    root.Props.push_back({"Data", TObjValue::Collection(std::move(items))});
    return WriteObjectText(root);
}

// Collects the entries of the "Data" collection, matching property names without regard to case
// and in whatever order they come. A missing collection gives an empty result, and error, when
// given, receives the reader's message even if entries are returned.
std::vector<TMyMarketEntry> ReadMyMarketsText(std::string_view text, std::string* error) {
    const TObjReadResult r = ReadObjectText(text);
    if (error)
        *error = r.Error;
    std::vector<TMyMarketEntry> out;
    const TObjProperty* data = r.Root.Find("Data");
    if (!data || data->Value.Kind != TObjValue::vkCollection)
        return out;
    for (const auto& item : data->Value.Items) {
        TMyMarketEntry e;
        // A property of an unexpected kind keeps its default, as an unknown one does.
        for (const auto& p : item.Props) {
            const TObjValue& v = p.Value;
            const std::string name = UpperAscii(p.Name);
            if (name == "ITEMNAME" && v.Kind == TObjValue::vkString)
                e.ItemName = v.Text;
            else if (name == "FULLMARKETNAME" && v.Kind == TObjValue::vkString)
                e.FullMarketName = v.Text;
            else if (name == "ITEMID" && v.Kind == TObjValue::vkInteger)
                e.ItemId = v.Int;
            else if (name == "PRODUCTID" && v.Kind == TObjValue::vkInteger)
                e.ProductId = static_cast<int>(v.Int);
            else if (name == "MARKETTYPE" && v.Kind == TObjValue::vkIdent)
                EnumFromName(v.Text, kMarketTypeNames, e.MarketType);
            else if (name == "MARKETTYPEVARIANT" && v.Kind == TObjValue::vkIdent)
                EnumFromName(v.Text, kVariantNames, e.MarketTypeVariant);
            else if (name == "GMTSTARTTIME" && v.IsNumber() && std::fabs(v.AsFloat()) < 3e6)
                e.GMTStartTime = TDateTime(v.AsFloat());  // beyond the year 9999 is damage
        }
        out.push_back(std::move(e));
    }
    return out;
}

// ---- The model ----

struct TMarketMenuModel::TAlive {};

// The root and its My Markets child are made once and live as long as the model, which is why
// MyMarketsNode can be a raw pointer. Alive is held strongly by the model alone; completions keep
// weak references and see them expire when the model goes.
TMarketMenuModel::TMarketMenuModel()
    : MyMarketsPath(DataFile("MyMarkets.dat")),
      RootNode(std::make_unique<TNewBFMenuItem>()),
      Alive(std::make_shared<TAlive>()) {
    RootNode->ItemName = "All Markets";
    MyMarketsNode = RootNode->AddChild();
    MyMarketsNode->ItemName = "My Markets";
    CurrentNode = RootNode.get();
}

TMarketMenuModel::~TMarketMenuModel() = default;

void TMarketMenuModel::SetBFAPI(TBetfairAPI* client) { Backend = ClientMenuBackend(client); }

void TMarketMenuModel::SetBackend(TMenuBackend backend) { Backend = std::move(backend); }

void TMarketMenuModel::Changed(bool keepScroll, bool scrollToSelected) {
    if (OnChanged)
        OnChanged(keepScroll, scrollToSelected);
}

// Frees all but the root and My Markets, whose own entries are dropped too. CurrentNode goes back
// to the root because it may have pointed into a freed branch, and the new generation tells
// running loads that their nodes are gone. The selected market is kept, as ids and not as a
// pointer, so RebuildItems can mark it again after a reload.
void TMarketMenuModel::ClearTree() {
    auto& kids = RootNode->Items;
    kids.erase(std::remove_if(kids.begin(), kids.end(),
                              [this](const auto& p) { return p.get() != MyMarketsNode; }),
               kids.end());
    MyMarketsNode->ClearChildren();
    CurrentNode = RootNode.get();
    ShowingMy = false;
    // The rows point into the tree just freed; the list re-reads them at the next change.
    ItemRows.clear();
    ++TreeGeneration;
}

void TMarketMenuModel::ShowLoading() {
    // The waiting row has no node, so code that walks the rows before the next rebuild must allow
    // for null, as ItemClick does by comparing pointers only.
    ItemRows.clear();
    ItemRows.push_back({LoadingText, nullptr, false});
}

void TMarketMenuModel::ShowEmpty() { ItemRows.clear(); }

void TMarketMenuModel::FinishRefresh() {
    if (!RefreshPendingFlag)
        return;
    // Cleared before the callback runs, so that the callback can start another Refresh without
    // being turned away as already pending.
    RefreshPendingFlag = false;
    if (OnMarketListRefreshed)
        OnMarketListRefreshed();
}

// Empties the tree and fetches the top events in a job; a second call while one is running does
// nothing. Without a backend it throws before the tree is touched. When LoggedIn answers false it
// ends with an empty tree and no job, and an unset LoggedIn does not hold the load back.
void TMarketMenuModel::LoadTopLevel() {
    if (LoadingTopFlag)
        return;
    LoadingTopFlag = true;
    try {
        if (!Backend)
            throw ETorvexError("BFAPI not assigned");
        ClearTree();
        Changed(false, false);
        if (Backend.LoggedIn && !Backend.LoggedIn()) {
            LoadingTopFlag = false;
            return;
        }
        ShowLoading();
        Changed(false, false);
        // Read after ClearTree, which has just moved the generation on; taken earlier, it would
        // make this load's own completion look outdated.
        const std::uint64_t gen = TreeGeneration;
        const std::uint64_t token = ++TopToken;
        auto text = std::make_shared<std::string>();
        std::weak_ptr<TAlive> alive = Alive;
        // A copy of the function goes into the job, so replacing the backend meanwhile does not
        // affect a load under way. The job works on the shared string and not on the model, which
        // may be destroyed before it finishes.
        auto get = Backend.GetTopLevelEvents;
        RunJobEx([get, text] { get(*text); },
                 [this, alive, gen, token, text](std::exception_ptr error) {
                     if (alive.expired())
                         return;
                     // A reset clears the flag and moves the token on. Without this test an old
                     // completion could clear the flag of a newer load and let a second one start
                     // beside it.
                     if (token == TopToken)
                         LoadingTopFlag = false;
                     if (gen == TreeGeneration) {
                         if (error) {
                             ShowEmpty();
                             Changed(false, false);
                         } else {
                             // ClearTree dropped the entries, so they are read from the file
                             // again. Entries added in memory come through a top-level load only
                             // if SaveMyMarkets ran before it.
                             LoadMyMarkets();
                             for (const auto& line : SplitLines(*text)) {
                                 TTopEventLine rec;
                                 if (!ParseTopEventLine(line, rec))
                                     continue;
                                 TNewBFMenuItem* n = RootNode->AddChild();
                                 n->ItemName = rec.Name;
                                 n->ItemId = rec.Id;
                                 n->ProductId = rec.ProductId;
                                 n->Kind = 0;
                                 n->DisplayOrder = 0;
                             }
                             RebuildItems();
                         }
                     }
                     // Reached on success, on error and for an outdated load alike, so a pending
                     // Refresh does not wait forever.
                     FinishRefresh();
                 });
    } catch (...) {
        LoadingTopFlag = false;
        throw;
    }
}

// Fetches what lies below one event and makes that event current. One such load runs at a time,
// and clicks that would change the current node are ignored meanwhile, because the completion sets
// CurrentNode itself.
void TMarketMenuModel::LoadSubTree(TNewBFMenuItem* node) {
    if (LoadingSubTreeFlag || !node)
        return;
    LoadingSubTreeFlag = true;
    try {
        if (!Backend)
            throw ETorvexError("BFAPI not assigned");
        // "Today's racing" has no content of its own at the exchange: its node is filled from the
        // markets of its parent. So the parent is what gets loaded, and the view moves to the
        // rebuilt node at the end.
        const bool switchToToday = node->ItemId == TodaysRacingId && node->Parent();
        TNewBFMenuItem* eventNode = switchToToday ? node->Parent() : node;
        CurrentNode = node;
        node->ClearChildren();
        // The old rows may point at the children freed just above, so they are replaced before
        // Changed lets the list read them.
        ShowLoading();
        Changed(false, false);
        const std::int64_t eventId = eventNode->ItemId;
        // Every event but HorseRacingId is asked for with directOnly set.
        const bool directOnly = eventId != HorseRacingId;
        const std::uint64_t gen = TreeGeneration;
        const std::uint64_t token = ++SubToken;
        struct TTexts {
            std::string Markets, Events;
        };
        auto texts = std::make_shared<TTexts>();
        std::weak_ptr<TAlive> alive = Alive;
        auto get = Backend.GetEventSubTree;
        RunJobEx([get, texts, eventId, directOnly] { get(eventId, directOnly, texts->Markets, texts->Events); },
                 [this, alive, gen, token, texts, node, eventNode, switchToToday](std::exception_ptr error) {
                     if (alive.expired())
                         return;
                     if (token == SubToken)
                         LoadingSubTreeFlag = false;
                     // Nodes are only freed by a reload of their parent or a reset;
                     // both move the generation on, so these pointers are still good.
                     if (gen == TreeGeneration) {
                         if (error) {
                             ShowEmpty();
                             Changed(false, false);
                         } else {
                             if (switchToToday) {
                                 // Clearing the parent's children frees the "Today's racing" node
                                 // that was current, so CurrentNode has to leave it first. From
                                 // here on node must not be used in this branch.
                                 CurrentNode = eventNode;
                                 eventNode->ClearChildren();
                             } else {
                                 CurrentNode = node;
                             }
                             BuildFromTexts(texts->Markets, texts->Events, switchToToday);
                             RebuildItems();
                         }
                     }
                     FinishRefresh();
                 });
    } catch (...) {
        LoadingSubTreeFlag = false;
        throw;
    }
}

// Returns the first event with the id, or null. The root and My Markets cannot match, and the
// search does not go into My Markets, whose entries are copies and not places to attach lines to.
TNewBFMenuItem* TMarketMenuModel::FindEvent(TNewBFMenuItem* from, std::int64_t id) const {
    // Depth-first over events only: a market is never the parent of a line.
    if (!from->IsMarket() && from != MyMarketsNode && from->ItemId == id && from != RootNode.get())
        return from;
    if (from == MyMarketsNode)
        return nullptr;
    for (const auto& c : from->Items) {
        if (c->IsMarket())
            continue;
        if (TNewBFMenuItem* f = FindEvent(c.get(), id))
            return f;
    }
    return nullptr;
}

// Adds the events first and the markets second, since a market may belong to an event that arrived
// in the same answer. Expects CurrentNode to be the loaded event with its children already
// cleared, otherwise old and new nodes would stand side by side.
void TMarketMenuModel::BuildFromTexts(const std::string& marketsText, const std::string& eventsText,
                                      bool switchToToday) {
    TNewBFMenuItem* current = CurrentNode;
    TNewBFMenuItem* last = nullptr;
    // Neighbouring lines often share a parent, so the last hit is tried before the tree is
    // searched again. A miss is not remembered as one: the next line searches anew.
    auto parentOf = [&](std::int64_t id) {
        if (!last || last->ItemId != id)
            last = FindEvent(RootNode.get(), id);
        return last;
    };

    for (const auto& line : SplitLines(eventsText)) {
        TMenuEventLine rec;
        try {
            if (!ParseMenuEventLine(line, rec))
                continue;
        } catch (const EConvertError&) {
            continue;  // a line that does not convert is skipped like a short one
        }
        // The parent is looked up in the tree as built so far, so a parent's line has to come
        // before those of its children; a line whose parent is not found is dropped.
        TNewBFMenuItem* parent = parentOf(rec.ParentId);
        if (!parent)
            continue;
        TNewBFMenuItem* n = parent->AddChild();
        n->ItemName = rec.Name;
        n->ItemId = rec.Id;
        n->Kind = 0;
        n->StartTime = rec.Time;
        n->DisplayOrder = rec.DisplayOrder;
    }

    TNewBFMenuItem* today = nullptr;
    const TDateTime now = Clock().Now();
    if (current->ItemId == HorseRacingId) {
        today = current->AddChild();
        today->ItemName = "Today's racing";
        today->ItemId = TodaysRacingId;
        today->Kind = 0;
        // Day numbers have midnight at the whole value, so floor gives the start of today, and one
        // more, below, the end of it.
        today->StartTime = TDateTime(std::floor(now.Value));
        today->DisplayOrder = 0;
    }
    // Races stay listed for half an hour after their start. With a clock at 14:00 the window runs
    // from 13:30 to the coming midnight, both ends included.
    const TDateTime earliest = now - MsToDays(30 * 60 * 1000.0);
    const TDateTime midnight(std::floor(now.Value) + 1.0);

    last = nullptr;
    for (const auto& line : SplitLines(marketsText)) {
        TMenuMarketLine rec;
        try {
            if (!ParseMenuMarketLine(line, rec))
                continue;
        } catch (const EConvertError&) {
            continue;
        }
        if (rec.NumberOfWinners <= 0)
            continue;
        TNewBFMenuItem* parent = parentOf(rec.EventId);
        if (!parent)
            continue;
        TNewBFMenuItem* m = parent->AddChild();
        m->ItemName = rec.Name;
        m->ItemId = rec.MarketId;
        m->ProductId = rec.ProductId;
        m->MarketType = rec.MarketType;
        m->MarketTypeVariant = rec.Variant;
        m->Kind = 2;
        m->StartTime = rec.StartTime;
        m->GMTStartTime = rec.StartTimeUtc;
        m->DisplayOrder = rec.DisplayOrder;
        if (today && rec.StartTime >= earliest && rec.StartTime <= midnight) {
            TNewBFMenuItem* copy = today->AddChild();
            // The copy keeps the item and product ids of the original. That lets the selection
            // mark match it and EventIdOf find the real event behind it.
            copy->AssignFields(*m);
            copy->ItemName = TodaysRacingName(parent->ItemName, m->ItemName);
        }
    }

    auto sortList = [](TNewBFMenuItem* n) {
        std::stable_sort(n->Items.begin(), n->Items.end(),
                         [](const auto& a, const auto& b) { return MenuOrderLess(*a, *b); });
    };
    // Sorts the current node's list and the list of each of its direct children. Sorting moves the
    // owning pointers and not the nodes, so today and current stay valid.
    sortList(current);
    for (const auto& c : current->Items)
        sortList(c.get());

    if (switchToToday && today)
        CurrentNode = today;
}

// Makes the rows from the children of CurrentNode in two passes, events before markets, keeping
// the order of the tree within each. My Markets and an event called "Coupons" in whatever case get
// no row, and of the markets only those of type mtOdds do.
void TMarketMenuModel::RebuildItems(bool keepScroll) {
    ItemRows.clear();
    TNewBFMenuItem* current = CurrentNode;
    for (const auto& c : current->Items) {
        if (c->IsMarket() || c.get() == MyMarketsNode || UpperAscii(c->ItemName) == "COUPONS")
            continue;
        ItemRows.push_back({DoubleAmpersands(c->ItemName), c.get(), false});
    }
    const bool underMy = current == MyMarketsNode;
    const bool underToday = current->ItemId == TodaysRacingId;
    for (const auto& c : current->Items) {
        if (!c->IsMarket() || c->MarketType != mtOdds)
            continue;
        std::string text;
        // An entry of My Markets stands apart from its event, so its full name is shown; without
        // one it falls back to the time and the plain name.
        if (underMy)
            text = c->FullMarketName.empty() ? StartTimeText(*c) : c->FullMarketName;
        else if (underToday)
            text = StartTimeText(*c);
        else
            text = c->ItemName;
        ItemRows.push_back({DoubleAmpersands(text), c.get(), false});
    }
    bool anySelected = false;
    if (SelectedMarket != 0) {
        for (auto& r : ItemRows) {
            if (r.Node->ItemId == SelectedMarket && r.Node->ProductId == SelectedProduct) {
                r.Selected = true;
                anySelected = true;
                break;
            }
        }
    }
    // Scrolling to the selection is asked for only when a selected row exists and the caller did
    // not want the list left where it is.
    Changed(keepScroll, anySelected && !keepScroll);
}

std::vector<TNewBFMenuItem*> TMarketMenuModel::PathNodes() const {
    std::vector<TNewBFMenuItem*> path;
    for (TNewBFMenuItem* n = CurrentNode; n; n = n->Parent())
        path.push_back(n);
    std::reverse(path.begin(), path.end());
    return path;
}

// Reloads whatever is shown and reports the end once through OnMarketListRefreshed; calls made
// while one is pending are ignored. If a load was already running, no new one of that kind starts
// and its completion ends this refresh.
void TMarketMenuModel::Refresh() {
    if (RefreshPendingFlag)
        return;
    RefreshPendingFlag = true;
    try {
        if (CurrentNode == RootNode.get())
            LoadTopLevel();
        else if (CurrentNode != MyMarketsNode)
            LoadSubTree(CurrentNode);
    } catch (...) {
        // An exception here means that no completion will follow to end the refresh, so it is
        // ended before the error goes on to the caller.
        FinishRefresh();
        throw;
    }
    // Whatever ended the refresh without a load (My Markets shown, logged
    // out) still reports it, so that the caller's wait ends.
    if (!LoadingTopFlag && !LoadingSubTreeFlag)
        FinishRefresh();
}

// Unlike a reload, this forgets the selected market too and starts nothing new.
void TMarketMenuModel::Reset() {
    SelectedMarket = 0;
    SelectedProduct = 0;
    ClearTree();
    // Loads still running belong to the tree just freed; their completions
    // find the generation moved on and only report.
    LoadingTopFlag = false;
    LoadingSubTreeFlag = false;
    // With the tokens moved on, completions of earlier loads leave the flags just cleared alone,
    // even if new loads have set them again by then.
    ++TopToken;
    ++SubToken;
    ShowEmpty();
    Changed(false, false);
}

// The parent answers directly for a market in the ordinary tree. For a copy, whose parent is My
// Markets or "Today's racing", the loaded tree is searched with a stack for the same item and
// product id under a real event.
std::int64_t TMarketMenuModel::EventIdOf(const TNewBFMenuItem& market) const {
    auto isEvent = [this](const TNewBFMenuItem* n) {
        return n && n != RootNode.get() && n != MyMarketsNode && n->ItemId != TodaysRacingId && !n->IsMarket();
    };
    if (isEvent(market.Parent()))
        return market.Parent()->ItemId;
    std::vector<const TNewBFMenuItem*> todo{RootNode.get()};
    while (!todo.empty()) {
        const TNewBFMenuItem* n = todo.back();
        todo.pop_back();
        if (n == MyMarketsNode)
            continue;
        for (const auto& c : n->Items) {
            // The check on n passes over the copies under "Today's racing", which carry the same
            // ids but would give TodaysRacingId as the event.
            if (c->IsMarket() && c->ItemId == market.ItemId && c->ProductId == market.ProductId &&
                isEvent(n))
                return n->ItemId;
            todo.push_back(c.get());
        }
    }
    return 0;
}

bool TMarketMenuModel::BelowMyMarkets(const TNewBFMenuItem* node) const {
    for (; node; node = node->Parent())
        if (node == MyMarketsNode)
            return true;
    return false;
}

void TMarketMenuModel::SortMy() {
    std::stable_sort(MyMarketsNode->Items.begin(), MyMarketsNode->Items.end(),
                     [](const auto& a, const auto& b) { return MyMarketsOrderLess(*a, *b); });
}

// The market id and product id together identify an entry; a second add of the same pair changes
// nothing. The entry is held in memory until SaveMyMarkets writes it.
void TMarketMenuModel::AddMyMarket(const std::string& name, std::int64_t marketId,
                                   const std::string& fullName, TDateTime gmtStartTime,
                                   TMarketTypeVariant variant, TMarketType type, int productId) {
    if (IsMyMarket(marketId, productId))
        return;
    TNewBFMenuItem* n = MyMarketsNode->AddChild();
    n->ItemName = name;
    n->ItemId = marketId;
    n->FullMarketName = fullName;
    n->GMTStartTime = gmtStartTime;
    n->MarketTypeVariant = variant;
    n->MarketType = type;
    n->ProductId = productId;
    n->Kind = 2;
    n->StartTime = gmtStartTime.UtcToLocal();
    if (SortMyFlag)
        SortMy();
    if (BelowMyMarkets(CurrentNode))
        RebuildItems();
}

// Removes the matching entry and rebuilds with the scroll position kept, so the list does not
// jump. OnRemoveMyMarket is called even when nothing matched.
void TMarketMenuModel::RemoveMyMarket(std::int64_t marketId, int productId) {
    for (const auto& c : MyMarketsNode->Items) {
        if (c->ItemId == marketId && c->ProductId == productId) {
            MyMarketsNode->RemoveChild(c.get());
            // The erase has invalidated the iteration, so the loop must end here.
            break;
        }
    }
    if (ShowingMy)
        RebuildItems(true);
    if (OnRemoveMyMarket)
        OnRemoveMyMarket();
}

bool TMarketMenuModel::IsMyMarket(std::int64_t marketId, int productId) const {
    return std::any_of(MyMarketsNode->Items.begin(), MyMarketsNode->Items.end(), [&](const auto& c) {
        return c->ItemId == marketId && c->ProductId == productId;
    });
}

// Replaces the entries in memory with those of the file. The list may be on screen at this moment,
// since My Markets can be opened while the top level is still loading; the rows are then emptied
// first and rebuilt at the end.
void TMarketMenuModel::LoadMyMarkets() {
    const bool shown = BelowMyMarkets(CurrentNode);
    if (shown)
        ItemRows.clear();  // they point at the entries about to be freed
    MyMarketsNode->ClearChildren();
    std::string bytes;
    if (!ReadFile(MyMarketsPath, bytes)) {  // no file yet: an empty list
        if (shown)
            RebuildItems();
        return;
    }
    // A damaged file gives what was read before the damage; nothing to tell the user.
    for (const auto& e : ReadMyMarketsText(bytes)) {
        TNewBFMenuItem* n = MyMarketsNode->AddChild();
        n->ItemName = e.ItemName;
        n->ItemId = e.ItemId;
        n->ProductId = e.ProductId;
        n->MarketType = e.MarketType;
        n->MarketTypeVariant = e.MarketTypeVariant;
        n->GMTStartTime = e.GMTStartTime;
        n->FullMarketName = e.FullMarketName;
        n->Kind = 2;
        // The local time is not stored but worked out from the UTC one, as AddMyMarket does, so it
        // follows the time zone in force when the file is read.
        n->StartTime = e.GMTStartTime.UtcToLocal();
    }
    if (SortMyFlag)
        SortMy();
    if (shown)
        RebuildItems();
}

// Writes the entries in their present order, which is the order they come back in when sorting is
// off.
void TMarketMenuModel::SaveMyMarkets() const {
    std::vector<TMyMarketEntry> entries;
    for (const auto& c : MyMarketsNode->Items)
        entries.push_back({c->ItemName, c->ItemId, c->ProductId, c->MarketType, c->MarketTypeVariant,
                           c->GMTStartTime, c->FullMarketName});
    WriteFileAtomic(MyMarketsPath, WriteMyMarketsText(entries), 0644);
}

// Switching sorting off leaves the entries as they stand; only later additions and loads go
// unsorted.
void TMarketMenuModel::SetSortMyMarkets(bool value) {
    SortMyFlag = value;
    if (value) {
        SortMy();
        RebuildItems();
    }
}

// Goes to a node of the path, loading it when it has nothing below it. My Markets is exempt: it
// has no event to load, so an empty list is simply shown.
void TMarketMenuModel::PathClick(TNewBFMenuItem* node) {
    if (!node)
        return;
    if (node == RootNode.get() && ShowingMy) {
        ShowingMy = false;
        Changed(false, false);  // shown even when the load below cannot start
    }
    // The root counts as empty when My Markets is its only child, because that node is there even
    // before the first load.
    const bool empty = node->ChildCount() == 0 ||
                       (node == RootNode.get() && node->ChildCount() == 1 && node->Child(0) == MyMarketsNode);
    if (empty && node != MyMarketsNode) {
        if (node == RootNode.get())
            LoadTopLevel();
        else
            LoadSubTree(node);
    } else if (!LoadingSubTreeFlag) {
        CurrentNode = node;
        RebuildItems();
    }
    Changed(false, false);
}

// A market becomes the selection and is reported, with the rows re-marked in place and the view
// unchanged. An event is opened, from the tree if it has children, otherwise through LoadSubTree.
void TMarketMenuModel::ItemClick(TNewBFMenuItem* node) {
    if (!node)
        return;
    if (node->IsMarket()) {
        SelectedMarket = node->ItemId;
        SelectedProduct = node->ProductId;
        for (auto& r : ItemRows)
            r.Selected = r.Node == node;
        if (OnMarketChanged)
            OnMarketChanged(*node);
        return;
    }
    // "Today's racing" is reloaded on every visit: its window moves with the clock.
    if (node->ItemId == TodaysRacingId || node->ChildCount() == 0) {
        LoadSubTree(node);
    } else if (!LoadingSubTreeFlag) {
        CurrentNode = node;
        RebuildItems();
    }
}

// Ignored while a subtree loads, as its completion would take the view away again. The entries are
// shown from memory, without reading the file.
void TMarketMenuModel::MyMarketsClick() {
    if (LoadingSubTreeFlag)
        return;
    CurrentNode = MyMarketsNode;
    ShowingMy = true;
    RebuildItems();
}

}  // namespace torvex
