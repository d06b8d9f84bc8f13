/*
 * Builds three bet lists stacked in a splitter and draws their rows through a delegate. SetRows
 * stores a list's view in Views and brings the tree's items to the same count and order; the
 * delegate then looks up each drawing in Views by row index, so the two must stay in step.
 * Selections made by the user are read back into Views and sent out as signals, while Loading
 * mutes that path during SetRows.
 */
#include "gui/views/BetsPanel.h"

#include "gui/views/BetfairMarketView.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace torvex {

namespace {

constexpr int ListRole = Qt::UserRole + 1;

// Paints a row from its drawing texts: the caption cell with its lines,
// "Odds" and "Stake" centred.
class TBetRowDelegate final : public QStyledItemDelegate {
public:
    // The delegate keeps no rows of its own. It reads Panel.Rows(List) on each call, so rows
    // changed by SetRows need only a repaint to show.
    TBetRowDelegate(const TBetsPanel& panel, TBetList list, QObject* parent)
        : QStyledItemDelegate(parent), Panel(panel), List(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // Only the height is replaced. It is one value for the whole list, which is what the
        // tree's uniform row heights expect.
        s.setHeight(Panel.Rows(List).RowHeight);
        return s;
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const std::vector<TBetRowView>& rows = Panel.Rows(List).Rows;
        // SetRows replaces the stored view before it rebuilds the items, so an index can briefly
        // have no row behind it. Such a cell is left undrawn.
        if (index.row() < 0 || index.row() >= static_cast<int>(rows.size()))
            return;
        const TBetRowDrawing& d = rows[static_cast<std::size_t>(index.row())].Drawing;
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        // A selected row is highlighted only while its list has the focus; in the other lists it
        // keeps its normal colours.
        const bool selected =
            (option.state & QStyle::State_Selected) && view && view->hasFocus();
        const QPalette& pal = option.palette;
        const QColor text = selected ? pal.color(QPalette::HighlightedText) : QColor(Qt::black);
        // The painter is shared between cells, so the restore at the end keeps this cell's font
        // and pen from leaking into the next one.
        p->save();
        QFont normal = option.font;
        QFont bold = normal;
        bold.setBold(true);
        const int lineH = QFontMetrics(bold).height();
        // Centres the block of lines in the row. With a height of 50, a line of 14 and two lines,
        // the text starts 11 pixels down; a block taller than the row starts at the row's top edge
        // instead of above it.
        const int top = option.rect.top() + std::max(0, (option.rect.height() - lineH * d.Lines) / 2);
        if (index.column() == 0) {
            // The first cell paints the whole row: the lines under the first
            // one are as wide as the row, the other cells only add their text.
            const int right = view ? view->viewport()->width() : option.rect.right();
            const QRect row(option.rect.left(), option.rect.top(), right - option.rect.left(),
                            option.rect.height());
            // This fill covers the other columns too, so column 0 has to be painted before them or
            // their text would vanish.
            p->fillRect(row, selected ? pal.color(QPalette::Highlight) : ToQColor(d.Background));
            const QRect cell = option.rect.adjusted(3, 0, -3, 0);
            int y = top;
            int x = cell.left();
            // The seconds push the caption right by their measured width, trailing space included.
            // On a highlighted row they give up red for the highlight's text colour.
            if (!d.Seconds.empty()) {
                const QString secs = QString::fromStdString(d.Seconds) + " ";
                p->setFont(bold);
                p->setPen(selected ? text : QColor(Qt::red));
                p->drawText(QRect(x, y, cell.width(), lineH), Qt::AlignLeft | Qt::AlignVCenter, secs);
                x += QFontMetrics(bold).horizontalAdvance(secs);
            }
            p->setFont(bold);
            p->setPen(text);
            // The caption gets only what is left of the first column and is elided there, so it
            // cannot run into the odds.
            const QRect first(x, y, cell.right() - x, lineH);
            p->drawText(first, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                        QFontMetrics(bold).elidedText(QString::fromStdString(d.Caption),
                                                      Qt::ElideRight, first.width()));
            y += lineH;
            const QColor grey = selected ? text : QColor(128, 128, 128);
            const QRect wide = row.adjusted(3, 0, -3, 0);
            if (!d.InfoLine.empty()) {
                p->setFont(normal);
                p->setPen(grey);
                const QRect line(wide.left(), y, wide.width(), lineH);
                p->drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                            QFontMetrics(normal).elidedText(QString::fromStdString(d.InfoLine),
                                                            Qt::ElideRight, line.width()));
                y += lineH;
            }
            if (d.InPlayLine) {
                const QString head = QStringLiteral("At In-Play: ");
                p->setFont(bold);
                p->setPen(grey);
                p->drawText(QRect(wide.left(), y, wide.width(), lineH),
                            Qt::AlignLeft | Qt::AlignVCenter, head);
                // The action starts where the heading ends. The heading is measured in bold
                // because it was drawn in bold.
                const int hx = wide.left() + QFontMetrics(bold).horizontalAdvance(head);
                p->setFont(normal);
                p->setPen(text);
                p->drawText(QRect(hx, y, wide.right() - hx, lineH), Qt::AlignLeft | Qt::AlignVCenter,
                            QString::fromStdString(d.InPlayAction));
            }
        } else {
            // Here the text comes from the tree item, as SetRows wrote it, and only the styling
            // comes from the drawing. The cell is one line high from the shared top, which puts it
            // level with the caption.
            QFont f = d.BoldCells ? bold : normal;
            f.setUnderline(d.UnderlinedCells);
            p->setFont(f);
            p->setPen(text);
            const QRect cell(option.rect.left() + 3, top, option.rect.width() - 6, lineH);
            p->drawText(cell, Qt::AlignCenter | Qt::TextSingleLine,
                        QFontMetrics(f).elidedText(index.data().toString(), Qt::ElideRight,
                                                   cell.width()));
        }
        p->restore();
    }

private:
    const TBetsPanel& Panel;
    TBetList List;
};

// The enum's value is the subscript into Views, Lists and Panels, so it has to stay within 0 to 2.
int Index(TBetList list) { return static_cast<int>(list); }

}  // namespace

TBetsPanel::TBetsPanel(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->setChildrenCollapsible(false);
    layout->addWidget(Splitter);
    // The order of these calls fixes the splitter's indexes: 0 pending, 1 unmatched, 2 matched.
    // The stretch factors, SetPanelHeights, PendingHeight and MatchedHeight all count on it.
    Splitter->addWidget(MakePanel(TBetList::Pending, "Pending Bets"));
    Splitter->addWidget(MakePanel(TBetList::Unmatched, "Unmatched Bets"));
    Splitter->addWidget(MakePanel(TBetList::Matched, "Matched Bets"));
    // Only the middle list has a stretch factor, so it takes up the change when the panel is
    // resized.
    Splitter->setStretchFactor(0, 0);
    Splitter->setStretchFactor(1, 1);
    Splitter->setStretchFactor(2, 0);
    // QSplitter sends splitterMoved when a handle is moved and not for setSizes, so heights set
    // through SetPanelHeights are not echoed back as a change.
    connect(Splitter, &QSplitter::splitterMoved, this,
            [this] { emit PanelHeightsChanged(PendingHeight(), MatchedHeight()); });
    Popup = new QMenu(this);
    // The popup's signals do not say which list they are for; a receiver can ask FocusedList.
    connect(Popup->addAction(QStringLiteral("Amend Bet...")), &QAction::triggered, this,
            &TBetsPanel::AmendBetRequested);
    connect(Popup->addAction(QStringLiteral("Cancel Selected")), &QAction::triggered, this,
            &TBetsPanel::CancelSelectedRequested);
    connect(Popup->addAction(QStringLiteral("Cancel All")), &QAction::triggered, this,
            &TBetsPanel::CancelAllRequested);
}

// Builds one caption and tree, and registers both the tree and its pane under the list's index.
// List, SetRows and ApplyRowHeights work only after this has run for all three lists.
QWidget* TBetsPanel::MakePanel(TBetList list, const char* header) {
    auto* panel = new QWidget(this);
    panel->setMinimumHeight(64);
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* caption = new QLabel(QString::fromUtf8(header), panel);
    caption->setObjectName(QStringLiteral("header"));
    caption->setAutoFillBackground(true);
    QPalette pal = caption->palette();
    pal.setColor(QPalette::Window, QColor(128, 128, 128));
    pal.setColor(QPalette::WindowText, Qt::white);
    caption->setPalette(pal);
    QFont f = caption->font();
    f.setBold(true);
    caption->setFont(f);
    caption->setContentsMargins(4, 2, 4, 2);
    v->addWidget(caption);

    auto* tree = new QTreeWidget(panel);
    tree->setProperty("betList", Index(list));
    tree->setColumnCount(3);
    tree->setHeaderLabels({QStringLiteral("Contender"), QStringLiteral("Odds"),
                           QStringLiteral("Stake")});
    tree->setColumnWidth(0, 138);
    // "Odds" and "Stake" share what is left: a narrow pane clips no stake.
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    tree->header()->setSectionResizeMode(2, QHeaderView::Stretch);
    tree->setRootIsDecorated(false);
    tree->setUniformRowHeights(true);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setItemDelegate(new TBetRowDelegate(*this, list, tree));
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // Routes the tree's focus events through eventFilter, which keeps track of the list focused
    // last.
    tree->installEventFilter(this);
    connect(tree, &QTreeWidget::itemSelectionChanged, this, [this, list] { ReadSelection(list); });
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this, list] { emit RowDoubleClicked(list); });
    connect(tree, &QWidget::customContextMenuRequested, this,
            [this, list](const QPoint& at) { ShowPopup(list, at); });
    v->addWidget(tree);
    Lists[Index(list)] = tree;
    Panels[Index(list)] = panel;
    return panel;
}

QTreeWidget* TBetsPanel::List(TBetList list) const { return Lists[Index(list)]; }

const TBetListView& TBetsPanel::Rows(TBetList list) const { return Views[Index(list)]; }

void TBetsPanel::SetRows(TBetList list, const TBetListView& view) {
    QTreeWidget* tree = List(list);
    // Has to be compared before the stored view is overwritten. The relayout is limited to real
    // changes because it goes through all three lists.
    const bool heightChanged = Views[Index(list)].RowHeight != view.RowHeight;
    Views[Index(list)] = view;
    // Clearing the tree or selecting items makes it report selection changes. Without this flag
    // ReadSelection would write a half-updated selection into Views and announce it as the user's
    // choice.
    Loading = true;
    if (tree->topLevelItemCount() == static_cast<int>(view.Rows.size())) {
        // The same rows with new texts (a countdown, a price): written in place,
        // so the current row, the shift anchor, a press half-way through a
        // double-click and the scroll position all stay.
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = tree->topLevelItem(i);
            const TBetRowView& r = view.Rows[static_cast<std::size_t>(i)];
            for (const auto& [col, text] : {std::pair{0, &r.Drawing.Caption}, std::pair{1, &r.Odds},
                                           std::pair{2, &r.Stake}}) {
                const QString t = QString::fromStdString(*text);
                // Writing only texts that differ spares the tree a change notice for each
                // untouched cell.
                if (item->text(col) != t)
                    item->setText(col, t);
            }
            if (item->isSelected() != r.Selected)
                item->setSelected(r.Selected);
        }
        // Seconds, background and the extra lines live in the drawing and not in the items, so the
        // tree cannot notice that they changed and has to be told to repaint.
        tree->viewport()->update();
        Loading = false;
        if (heightChanged)
            ApplyRowHeights();
        return;
    }
    // With a different row count the items are built anew, and the current row and shift anchor go
    // with the old ones.
    tree->clear();
    QList<QTreeWidgetItem*> items;
    for (const TBetRowView& r : view.Rows) {
        auto* item = new QTreeWidgetItem({QString::fromStdString(r.Drawing.Caption),
                                          QString::fromStdString(r.Odds),
                                          QString::fromStdString(r.Stake)});
        item->setData(0, ListRole, Index(list));
        items.push_back(item);
    }
    tree->addTopLevelItems(items);
    // Selection belongs to the tree, so an item can be selected only after it has been added.
    for (std::size_t i = 0; i < view.Rows.size(); ++i)
        if (view.Rows[i].Selected)
            items[static_cast<int>(i)]->setSelected(true);
    Loading = false;
    if (heightChanged)
        ApplyRowHeights();
}

// Works on all three trees, even when SetRows calls it for a new height in just one of them.
void TBetsPanel::ApplyRowHeights(bool scrollToTop) {
    for (QTreeWidget* tree : Lists) {
        // A new size hint reaches a uniform-height view only through a relayout.
        tree->setUniformRowHeights(false);
        tree->setUniformRowHeights(true);
        tree->doItemsLayout();
        if (scrollToTop)
            tree->scrollToTop();
    }
}

// While the matched pane is hidden the splitter counts its size as 0, and so does MatchedHeight.
void TBetsPanel::SetMatchedVisible(bool visible) { Panels[Index(TBetList::Matched)]->setVisible(visible); }

void TBetsPanel::SetPanelHeights(int pending, int matched) {
    QList<int> sizes = Splitter->sizes();
    const int total = sizes[0] + sizes[1] + sizes[2];
    // The unmatched list gets the rest, but at least the 64 pixels that MakePanel sets as a pane's
    // minimum. Of 600 pixels with 100 pending and 150 matched it gets 350. Of 200 the rest would
    // be -50, so 64 is asked for and the splitter fits the three sizes into its real height.
    const int middle = std::max(64, total - pending - matched);
    Splitter->setSizes({pending, middle, matched});
}

int TBetsPanel::PendingHeight() const { return Splitter->sizes().value(0); }
int TBetsPanel::MatchedHeight() const { return Splitter->sizes().value(2); }

// Rescans the whole list after a change by the user. Views is updated as well, so Rows shows the
// new selection before the next SetRows. The signal carries the row numbers in ascending order, or
// none when nothing is selected.
void TBetsPanel::ReadSelection(TBetList list) {
    if (Loading)
        return;
    std::vector<int> rows;
    QTreeWidget* tree = List(list);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const bool selected = tree->topLevelItem(i)->isSelected();
        Views[Index(list)].Rows[static_cast<std::size_t>(i)].Selected = selected;
        if (selected)
            rows.push_back(i);
    }
    emit SelectionChanged(list, rows);
}

// Only watches: the event goes on to the tree. Focused keeps its value when the focus leaves the
// lists, so a command started from elsewhere still has its target, and FocusSeen stays set from
// the first focus on.
bool TBetsPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        for (TBetList l : {TBetList::Pending, TBetList::Unmatched, TBetList::Matched})
            if (watched == List(l)) {
                Focused = l;
                FocusSeen = true;
                emit ListFocused(l);
            }
    }
    return QWidget::eventFilter(watched, event);
}

void TBetsPanel::ShowPopup(TBetList list, const QPoint& at) {
    // A scroll area gives the menu position in viewport coordinates, so the viewport does the
    // mapping; the tree itself would be off by its header's height.
    Popup->popup(List(list)->viewport()->mapToGlobal(at));
}

}  // namespace torvex
