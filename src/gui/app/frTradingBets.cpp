/*
 * Shows trading pairs as an owner-painted list under a five-section header, with a small command
 * bar above. RefreshPairs swaps the rows into Infos and keeps the list items in step by index, so
 * both the height measuring and DrawEntry look an entry up by its row. ApplyLayout sizes the
 * header and the list together, on a viewport resize and on a section resize. User commands leave
 * as signals, and whoever listens answers through SetCommandsEnabled. The selection is followed by
 * pair id across refreshes, because indices shift.
 */
#include "gui/app/frTradingBets.h"

#include "gui/app/ListBoxEx.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace torvex {

namespace {

constexpr int HeaderHeight = 20;
// Starting widths, 304 pixels together. The first one is also the upper limit of the automatic
// name width in ApplyLayout, so the two change together.
constexpr int SectionWidths[] = {120, 46, 46, 46, 46};
// In a page narrower than the sections "Contender" gives way, down to this,
// so that the lay stakes stay in view without scrolling.
constexpr int MinContenderWidth = 72;
const char* const SectionNames[] = {"Contender", "Odds", "Stake", "Odds", "Stake"};

// The low byte is red and the third byte blue, the reverse of the order QColor takes from a hex
// triple: 0xE9E1D2 gives red 210, green 225, blue 233.
QColor Colour(std::uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

}  // namespace

TTradingBetsFrame::TTradingBetsFrame(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(2, 2, 2, 0);
    CloseButton = new QToolButton(this);
    CloseButton->setText("Close Trade");
    CloseButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The list keeps the focus: the command is for the pair selected there.
    CloseButton->setFocusPolicy(Qt::NoFocus);
    CloseButton->setEnabled(false);
    chkTradingConsolidated = new QCheckBox("Consolidated", this);
    chkTradingConsolidated->setObjectName("chkTradingConsolidated");
    chkTradingConsolidated->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(CloseButton);
    bar->addStretch(1);
    bar->addWidget(chkTradingConsolidated);
    layout->addLayout(bar);

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    // ApplyLayout sizes Inner itself; a resizable scroll area would override that size.
    ScrollBox1->setWidgetResizable(false);
    ScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Has no parent until setWidget below hands it to the scroll area, which then owns it.
    Inner = new QWidget;
    HeaderControl1 = new QHeaderView(Qt::Horizontal, Inner);
    // Holds no rows: the model exists to give the header its five captions, and it is deleted with
    // the header.
    auto* model = new QStandardItemModel(0, 5, HeaderControl1);
    for (int i = 0; i < 5; ++i)
        model->setHeaderData(i, Qt::Horizontal, SectionNames[i]);
    HeaderControl1->setModel(model);
    HeaderControl1->setStretchLastSection(false);
    HeaderControl1->setSectionsClickable(false);
    HeaderControl1->setMinimumSectionSize(16);
    HeaderControl1->setSectionResizeMode(QHeaderView::Interactive);
    HeaderControl1->setDefaultAlignment(Qt::AlignCenter);
    for (int i = 0; i < 5; ++i)
        HeaderControl1->resizeSection(i, SectionWidths[i]);
    ListBox1 = new TListBoxEx(Inner);
    ListBox1->setContextMenuPolicy(Qt::DefaultContextMenu);
    // An entry is as tall as its pair has lines, so three lines take three times
    // TradingPairLineHeight. An index outside Infos gets one line, which covers moments when the
    // items and Infos differ in number.
    ListBox1->MeasureItem = [this](int index) {
        return index >= 0 && index < static_cast<int>(Infos.size())
                   ? Infos[static_cast<std::size_t>(index)].Pair.Lines() * TradingPairLineHeight
                   : TradingPairLineHeight;
    };
    ListBox1->DrawItem = [this](QPainter& p, int index, const QRect& r, bool selected) {
        DrawEntry(p, index, r, selected);
    };
    ScrollBox1->setWidget(Inner);
    layout->addWidget(ScrollBox1, 1);

    Popup = new QMenu(this);
    ActClose = Popup->addAction("Close Trade");
    Popup->addSeparator();
    ActCancelSelected = Popup->addAction("Cancel Selected");
    ActCancelAll = Popup->addAction("Cancel All");
    // The commands start disabled and stay so until a listener to SelectionChanged or
    // PopupAboutToShow allows them.
    SetCommandsEnabled(false, false, false);

    connect(CloseButton, &QToolButton::clicked, this, &TTradingBetsFrame::CloseTradeRequested);
    connect(ActClose, &QAction::triggered, this, &TTradingBetsFrame::CloseTradeRequested);
    connect(ActCancelSelected, &QAction::triggered, this,
            &TTradingBetsFrame::CancelSelectedRequested);
    connect(ActCancelAll, &QAction::triggered, this, &TTradingBetsFrame::CancelAllRequested);
    // clicked comes from the user's action and not from setChecked, so setting the box from code
    // does not ask for a rebuild.
    connect(chkTradingConsolidated, &QCheckBox::clicked, this,
            &TTradingBetsFrame::ConsolidatedClicked);
    connect(ListBox1, &QListWidget::itemSelectionChanged, this,
            &TTradingBetsFrame::SelectionChanged);
    // Connected after the starting widths are set, so those do not count as the user's. The signal
    // also fires for ApplyLayout's own resize, which FittingSections tells apart; the nested
    // ApplyLayout then finds the section already fitting and does not resize it again.
    connect(HeaderControl1, &QHeaderView::sectionResized, this, [this] {
        if (!FittingSections)
            SectionsSizedByUser = true;
        ApplyLayout();
        ListBox1->viewport()->update();
    });

    // A full red and normal cycle takes two seconds, one tick for each half.
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { SetBlinkOn(!Blink); });
    Timer1->start();

    ScrollBox1->viewport()->installEventFilter(this);
    ListBox1->installEventFilter(this);
    ApplyLayout();
}

TTradingBetsFrame::~TTradingBetsFrame() = default;

// The context menu event is consumed here, so the list does not handle it a second time. The other
// events are only observed and go on to their widget.
bool TTradingBetsFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ScrollBox1->viewport() && event->type() == QEvent::Resize)
        ApplyLayout();
    if (watched == ListBox1) {
        if (event->type() == QEvent::ContextMenu) {
            ShowPopup(static_cast<QContextMenuEvent*>(event)->pos());
            return true;
        }
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            ListBox1->viewport()->update();  // the selection paints differently unfocused
            // ListHasFocus has a new answer although the selected pair is the same, so listeners
            // must look again.
            emit SelectionChanged();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Fits the name section first, then sizes Inner, the header and the list from the resulting
// section widths. That order matters because the second sum must include the fitted name.
void TTradingBetsFrame::ApplyLayout() {
    // Until the user sizes a section, the name column takes what the others leave.
    if (!SectionsSizedByUser) {
        int others = 0;
        for (int i = 1; i < HeaderControl1->count(); ++i)
            others += HeaderControl1->sectionSize(i);
        // With the starting widths the others take 184: a viewport of 280 leaves 96 for the name,
        // one of 240 would leave 56 and gets 72, and one of 400 stops at 120.
        const int fit =
            std::clamp(ScrollBox1->viewport()->width() - others, MinContenderWidth, SectionWidths[0]);
        if (HeaderControl1->sectionSize(0) != fit) {
            // Marks the resize as the frame's own; without it the first automatic fit would set
            // SectionsSizedByUser and end the fitting for good.
            FittingSections = true;
            HeaderControl1->resizeSection(0, fit);
            FittingSections = false;
        }
    }
    int sections = 0;
    for (int i = 0; i < HeaderControl1->count(); ++i)
        sections += HeaderControl1->sectionSize(i);
    const QSize view = ScrollBox1->viewport()->size();
    // When the sections are wider than the viewport, Inner outgrows it and the scroll area scrolls
    // header and list sideways together.
    const int width = std::max(sections, view.width());
    // Leaves room for the header and one line. Further entries scroll inside the list, so the
    // header stays in place above them.
    const int height = std::max(view.height(), HeaderHeight + TradingPairLineHeight);
    Inner->resize(width, height);
    HeaderControl1->setGeometry(0, 0, width, HeaderHeight);
    ListBox1->setGeometry(0, HeaderHeight, width, height - HeaderHeight);
}

void TTradingBetsFrame::RefreshPairs(std::vector<TTradingPairRow> rows) {
    // Read before Infos is cleared, since the id is looked up there.
    const std::uint64_t selected = SelectedPair();
    ListBox1->setUpdatesEnabled(false);
    // Adding and removing items would otherwise report selection changes while the items and Infos
    // do not match. The blocker lasts to the end of the function, but it silences the list and not
    // this frame, so the emit below still goes out.
    const QSignalBlocker quiet(ListBox1);
    Infos.clear();
    Infos.reserve(rows.size());
    for (auto& r : rows)
        Infos.push_back({std::move(r)});
    // One list item per entry; the items carry nothing, the entries paint.
    while (ListBox1->count() > static_cast<int>(Infos.size()))
        delete ListBox1->takeItem(ListBox1->count() - 1);
    while (ListBox1->count() < static_cast<int>(Infos.size()))
        ListBox1->addItem(new QListWidgetItem);
    // The pair stays selected, not the index: entries before it may have gone,
    // and a command must not land on the pair that took its place.
    int row = -1;
    // With pairs 11, 12 and 13 and 12 selected, losing 11 moves the selection from index 1 to 0.
    // If 12 itself is gone, row stays -1 and nothing is selected. An id of 0 means no selection
    // and matches no entry.
    for (std::size_t i = 0; i < Infos.size(); ++i)
        if (selected && Infos[i].Pair.PairId == selected)
            row = static_cast<int>(i);
    ListBox1->clearSelection();
    ListBox1->setCurrentRow(row);
    if (row >= 0)
        ListBox1->item(row)->setSelected(true);
    // Needs the new Infos, from which MeasureItem takes the heights.
    ListBox1->Remeasure();
    ListBox1->setUpdatesEnabled(true);
    // Emitted when the selected pair has gone. A pair that stays causes no signal, even if its
    // flags differ in the new rows.
    if (SelectedPair() != selected)
        emit SelectionChanged();
}

void TTradingBetsFrame::SetConsolidated(bool value) {
    const QSignalBlocker quiet(chkTradingConsolidated);
    chkTradingConsolidated->setChecked(value);
}

bool TTradingBetsFrame::Consolidated() const { return chkTradingConsolidated->isChecked(); }

void TTradingBetsFrame::SetSideColors(std::uint32_t backColor, std::uint32_t layColor) {
    BackColor = backColor;
    LayColor = layColor;
    ListBox1->viewport()->update();
}

void TTradingBetsFrame::SetCommandsEnabled(bool closeTrade, bool cancelSelected, bool cancelAll) {
    CloseButton->setEnabled(closeTrade);
    ActClose->setEnabled(closeTrade);
    ActCancelSelected->setEnabled(cancelSelected);
    ActCancelAll->setEnabled(cancelAll);
}

// Gives a pointer into Infos, valid until the next RefreshPairs; callers use it at once and do not
// keep it.
const TPairInfo* TTradingBetsFrame::Selected() const {
    const auto items = ListBox1->selectedItems();
    if (items.isEmpty())
        return nullptr;
    const int row = ListBox1->row(items.first());
    return row >= 0 && row < static_cast<int>(Infos.size()) ? &Infos[static_cast<std::size_t>(row)]
                                                            : nullptr;
}

// 0 stands for no selection, so a real pair needs an id other than 0.
std::uint64_t TTradingBetsFrame::SelectedPair() const {
    const TPairInfo* i = Selected();
    return i ? i->Pair.PairId : 0;
}

bool TTradingBetsFrame::SelectedHasMatched() const {
    const TPairInfo* i = Selected();
    return i && i->Pair.HasMatched;
}

bool TTradingBetsFrame::SelectedHasUnmatched() const {
    const TPairInfo* i = Selected();
    return i && i->Pair.HasUnmatched;
}

bool TTradingBetsFrame::SelectedIsClosed() const {
    const TPairInfo* i = Selected();
    return i && i->Pair.Closed;
}

bool TTradingBetsFrame::ListHasFocus() const { return ListBox1->hasFocus(); }

// A repaint is enough, as the blink alters a colour and no entry's height.
void TTradingBetsFrame::SetBlinkOn(bool value) {
    Blink = value;
    ListBox1->viewport()->update();
}

// Selects the entry under the pointer first, so the popup's commands act on what was clicked; a
// negative row leaves nothing selected. PopupAboutToShow follows the selection and precedes the
// popup, which lets a directly connected listener enable the actions for the new pair in time.
void TTradingBetsFrame::ShowPopup(const QPoint& at) {
    const int row = ListBox1->EntryAt(at);
    ListBox1->clearSelection();
    ListBox1->setCurrentRow(row);
    if (row >= 0) {
        ListBox1->item(row)->setSelected(true);
        ListBox1->setFocus(Qt::PopupFocusReason);
    }
    emit PopupAboutToShow();
    Popup->popup(ListBox1->viewport()->mapToGlobal(at));
}

void TTradingBetsFrame::DrawEntry(QPainter& p, int index, const QRect& rect, bool selected) const {
    if (index < 0 || index >= static_cast<int>(Infos.size()))
        return;
    const TTradingPairRow& row = Infos[static_cast<std::size_t>(index)].Pair;
    const QPalette& pal = ListBox1->palette();
    // A selected entry without the focus is painted like the others.
    const bool highlight = selected && ListBox1->hasFocus();
    const QColor text = highlight ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text);
    p.fillRect(rect, highlight ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));

    // Takes the columns from the header's current positions, so painted cells follow a section
    // being dragged.
    auto section = [this, &rect](int i) {
        return QRect(rect.left() + HeaderControl1->sectionPosition(i), rect.top(),
                     HeaderControl1->sectionSize(i), rect.height());
    };
    QFont bold = ListBox1->font();
    bold.setBold(true);

    // The name: red while the pair loses and the blink is on; a closed pair's in grey.
    const QRect name = section(0).adjusted(1, 1, -2, 0);
    // The name uses the entry's first line, however many lines the bets take.
    const QRect nameLine(name.left(), name.top(), name.width(), TradingPairLineHeight - 1);
    // Red goes before grey and before the highlight colour. A closed pair that is still losing
    // therefore alternates between red and grey while not highlighted.
    QColor nameColour = text;
    if (Blink && row.Losing)
        nameColour = QColor(255, 0, 0);
    else if (row.Closed && !highlight)
        nameColour = QColor(128, 128, 128);
    p.setFont(bold);
    p.setPen(nameColour);
    // Elided with the bold font's metrics, the font it is drawn in; the normal font's would
    // misjudge the width.
    p.drawText(nameLine, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetrics(bold).elidedText(QString::fromStdString(row.Name), Qt::ElideRight,
                                             nameLine.width()));

    // Paints one side into two neighbouring sections, odds at first and stake after it. The tint
    // spans the whole entry even when the other side has more lines, and a side without lines gets
    // none.
    auto side = [&](const std::vector<TPairBetLine>& lines, int first, std::uint32_t colour) {
        const QRect odds = section(first), stake = section(first + 1);
        // A line of the list's colour under each entry keeps the pairs apart.
        if (!lines.empty() && !highlight)
            p.fillRect(QRect(odds.left(), rect.top(), odds.width() + stake.width(), rect.height() - 1),
                       Colour(colour));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const TPairBetLine& l = lines[i];
            QFont f = ListBox1->font();
            f.setBold(l.Bold);
            f.setUnderline(l.Underlined);
            p.setFont(f);
            p.setPen(text);
            // Line i starts i line heights below the top, so the third line sits two heights down,
            // matching the height MeasureItem reported.
            const int y = rect.top() + static_cast<int>(i) * TradingPairLineHeight;
            p.drawText(QRect(odds.left(), y, odds.width(), TradingPairLineHeight), Qt::AlignCenter,
                       QString::fromStdString(l.Price));
            p.drawText(QRect(stake.left(), y, stake.width(), TradingPairLineHeight),
                       Qt::AlignCenter, QString::fromStdString(l.Stake));
        }
    };
    // Back fills sections 1 and 2, lay sections 3 and 4, in the order of SectionNames.
    side(row.Back, 1, BackColor);
    side(row.Lay, 3, LayColor);
}

}  // namespace torvex
