/*
 * Draws the market menu model as three stacked lists, the path, the items and the My Markets row,
 * and passes clicks back to the model. The flow is a circle: a click calls the model, the model
 * raises OnChanged, and Rebuild fills the lists again from its nodes and rows. The rows hold plain
 * pointers to the model's nodes, so they are good only until the next rebuild. Each measuring
 * method has a drawing method that must agree with it on fonts, paddings and boxes, or wrapped
 * text would not fit its row.
 */
#include "gui/navigation/MarketMenuUtils.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QLayout>

namespace torvex {

namespace {

// Colours are kept as the classic 0x00BBGGRR values.
QColor Bgr(unsigned c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

const QColor kFrame = Bgr(8421504);      // grey
const QColor kLightFill = Bgr(14211280);  // path and My Markets rows
const QColor kTypeFill = Bgr(14206896);   // the market-type box

constexpr int kTextPad = 4;       // left and right of a row's text
constexpr int kButtonSize = 20;   // the "-" button of a My Markets row
constexpr int kButtonLeft = 3;

// Null means that the type has no letter; MeasureRow then reserves no width and DrawRow paints no
// box.
const char* TypeLetter(TMarketType t) {
    switch (t) {
    case mtAH: return "H";
    case mtLine: return "L";
    case mtOdds: return "O";
    case mtRange: return "R";
    default: return nullptr;
    }
}

// The cast holds because Rebuild stores nothing but menu nodes in ItemObject. A row of the items
// list may have no node, so code for that list tests for null.
TNewBFMenuItem* NodeOf(const TMyListItem& item) { return static_cast<TNewBFMenuItem*>(item.ItemObject); }

// Measuring and drawing both go through this, so they break the text at the same places.
QString Lines(QString text) { return text.replace("\r\n", "\n"); }

}  // namespace

TMarketMenu::TMarketMenu(TMarketMenuModel& model, QWidget* parent) : QWidget(parent), Menu(model) {
    resize(100, 300);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSizeF(font().pointSizeF());
    setFont(f);

    Path = new TMyListBox2(this);
    Items = new TMyListBox2(this);
    MyList = new TMyListBox2(this);
    for (TMyListBox2* l : {Path, Items, MyList}) {
        l->SetBorderStyle(TMyListBox2::bsNone);
        l->setFont(f);
    }
    Path->setObjectName("PathList");
    Items->setObjectName("ItemsList");
    MyList->setObjectName("MyMarketsList");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Path);
    layout->addWidget(Items, 1);
    layout->addWidget(MyList);

    Path->OnMeasureItem = [this](TMyListBox2& l, TMyListItem& item, int& h) { MeasureFramed(l, item, h, 6); };
    Path->OnCustomDrawItem = [this](TMyListBox2& l, TMyListItem& item, QPainter& p, const QRect& r) {
        DrawFramed(l, item, p, r);
    };
    MyList->OnMeasureItem = [this](TMyListBox2& l, TMyListItem& item, int& h) {
        // The last row is one pixel taller than the others.
        MeasureFramed(l, item, h, item.Index() == l.Items().Count() - 1 ? 6 : 5);
    };
    // One handler serves both lists, as DrawFramed is told which list it paints and uses bold only
    // for Path.
    MyList->OnCustomDrawItem = Path->OnCustomDrawItem;
    Items->OnMeasureItem = [this](TMyListBox2&, TMyListItem& item, int& h) { MeasureRow(item, h); };
    Items->OnCustomDrawItem = [this](TMyListBox2&, TMyListItem& item, QPainter& p, const QRect& r) {
        DrawRow(item, p, r);
    };

    // The model may rebuild these lists from inside the calls below; the
    // lists touch no item after raising OnClick.
    Path->OnClick = [this](TMyListBox2& l) {
        if (TMyListItem* it = l.SelectedItem()) {
            TNewBFMenuItem* node = NodeOf(*it);
            Guarded([this, node] { Menu.PathClick(node); });
        }
    };
    Items->OnClick = [this](TMyListBox2& l) {
        if (TMyListItem* it = l.SelectedItem())
            if (TNewBFMenuItem* node = NodeOf(*it))
                Guarded([this, node] { Menu.ItemClick(node); });
    };
    MyList->OnClick = [this](TMyListBox2&) { Guarded([this] { Menu.MyMarketsClick(); }); };

    // Mouse events of a scroll area arrive at its viewport; filtering there lets the "-" button
    // take a press before the list sees it.
    Items->viewport()->installEventFilter(this);

    // The view follows its model as a Qt view follows its item model.
    Menu.OnChanged = [this](bool keepScroll, bool scrollToSelected) { Rebuild(keepScroll, scrollToSelected); };
    // OnChanged reports later changes only, so the first fill is done by hand.
    Rebuild(false, false);
}

TMarketMenu::~TMarketMenu() {
    Items->viewport()->removeEventFilter(this);
    // The model is not owned here and can live on; it must not keep a callback into a destroyed
    // widget.
    Menu.OnChanged = nullptr;
}

// An exception must not unwind through Qt's event delivery.
void TMarketMenu::Guarded(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        emit Error(QString::fromUtf8(e.what()));
    }
}

// "A && B" becomes "A & B". Only rows of the items list pass through here; the other two lists
// show ItemName as it stands.
QString TMarketMenu::ShownText(const QString& rowText) {
    QString s = rowText;
    return s.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

bool TMarketMenu::InMyMarketsView() const { return Menu.Current() == Menu.MyMarkets(); }

// Measured on a bold "W", so the box is equally wide for each letter and the boxes line up down
// the list.
int TMarketMenu::TypeBoxWidth() const {
    QFont bold = font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(QLatin1Char('W')) + 4;
}

// The height of 100000 merely means no limit. The width is kept at 1 or more for a widget that is
// still very narrow, and an empty text still gets the height of one line.
int TMarketMenu::WrappedHeight(const QString& text, int width, bool bold) const {
    QFont f = font();
    f.setBold(bold);
    const QRect r = QFontMetrics(f).boundingRect(QRect(0, 0, std::max(1, width), 100000),
                                                 Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, Lines(text));
    return std::max(r.height(), QFontMetrics(f).height());
}

void TMarketMenu::Rebuild(bool keepScroll, bool scrollToSelected) {
    // The path, Root first and Current last.
    Path->Items().Clear();
    for (TNewBFMenuItem* n : Menu.PathNodes()) {
        TMyListItem* it = Path->Items().Add();
        it->Text = QString::fromStdString(n->ItemName);
        it->ItemObject = n;
    }
    // The My Markets row is made on the first call and kept; later rebuilds only show or hide its
    // list.
    if (MyList->Items().Count() == 0) {
        TMyListItem* it = MyList->Items().Add();
        it->Text = QString::fromStdString(Menu.MyMarkets()->ItemName);
        it->ItemObject = Menu.MyMarkets();
    }
    MyList->setVisible(!Menu.ShowingMyMarkets());

    // Read before the list is emptied, as clearing it may lose the position that keepScroll
    // restores below.
    const int top = Items->TopLine();
    Items->Items().Clear();
    TMyListItem* selected = nullptr;
    for (const TMenuRow& row : Menu.Rows()) {
        TMyListItem* it = Items->Items().Add();
        it->Text = QString::fromStdString(row.Text);
        it->ItemObject = row.Node;
        if (row.Selected)
            selected = it;
    }
    Items->SetSelectedItem(selected);
    // The order matters: the fixed lists decide how much height is left for the items, then the
    // rows are measured, and only then can a scroll position be set.
    LayOutFixedLists();
    Items->RemeasureItems();

    // A reveal still queued from before must not undo a kept position.
    const std::uint64_t request = ++ScrollRequest;
    // Keeping the position wins when both flags are set.
    if (keepScroll) {
        Items->SetScrollPos(QPoint(0, top));
    } else if (scrollToSelected && selected) {
        // After the layout settles, as the lists' heights may still change.
        QTimer::singleShot(0, this, [this, request] {
            // If two rebuilds follow each other before the event loop runs, the first queued, say,
            // request 7 and the counter now stands at 8, so only the second reveals its row. The
            // selection is looked up afresh because the item known at queuing time may be gone.
            if (request == ScrollRequest && Items->SelectedItem())
                Items->MakeVisible(Items->SelectedItem(), true);
        });
    }
}

void TMarketMenu::LayOutFixedLists() {
    for (TMyListBox2* l : {Path, MyList}) {
        l->RemeasureItems();
        int h = 0;
        for (int i = 0; i < l->Items().Count(); ++i)
            h += l->Items()[i]->Height;
        // Path and MyList are made exactly as high as their rows, and the items list takes the
        // rest. Rows of 21 and 22 pixels give 43, plus the frame at top and bottom.
        l->setFixedHeight(h + 2 * l->frameWidth());
    }
    // Settle the items list's height now, so that scrolling it is measured
    // against the height it will have.
    if (layout())
        layout()->activate();
}

void TMarketMenu::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Rows wrap, so a new width means new heights.
    LayOutFixedLists();
    Items->RemeasureItems();
}

// The last row of Path, the current node, is bold. DrawFramed applies the same rule; bold text is
// wider and may wrap into one more line.
void TMarketMenu::MeasureFramed(TMyListBox2& list, TMyListItem& item, int& height, int extra) {
    const bool bold = &list == Path && item.Index() == list.Items().Count() - 1;
    height = WrappedHeight(item.Text, list.MeasureWidth() - 2 * kTextPad, bold) + extra;
}

void TMarketMenu::DrawFramed(TMyListBox2& list, TMyListItem& item, QPainter& p, const QRect& r) {
    const bool bold = &list == Path && item.Index() == list.Items().Count() - 1;
    const bool highlighted = item.Selected() && list.hasFocus();
    // The painter arrives with the row's background colour in its brush, so it is read here,
    // before the brush is cleared for the frame.
    p.fillRect(r, highlighted ? p.brush().color() : kLightFill);
    p.setPen(kFrame);
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen draws the right and bottom edges just outside the rectangle, hence the
    // reduction by one.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    QFont f = list.font();
    f.setBold(bold);
    p.setFont(f);
    p.setPen(highlighted ? list.palette().color(QPalette::HighlightedText) : list.palette().color(QPalette::Text));
    p.drawText(r.adjusted(kTextPad, 1, -kTextPad, -1), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter,
               Lines(item.Text));
}

// For a list 200 pixels wide the text gets 192; a type box of 16 leaves 174, and a "-" button 149.
// Each deduction is two pixels more than DrawRow takes away, so the text is never drawn narrower
// than it was measured.
void TMarketMenu::MeasureRow(TMyListItem& item, int& height) {
    const TNewBFMenuItem* node = NodeOf(item);
    int width = Items->MeasureWidth() - 2 * kTextPad;
    if (node && node->IsMarket() && TypeLetter(node->MarketType))
        width -= TypeBoxWidth() + 2;
    const bool button = node && InMyMarketsView();
    if (button)
        width -= kButtonLeft + kButtonSize + 2;
    height = WrappedHeight(ShownText(item.Text), width, false) + 6;
    // A one-line row in a small font could be lower than the button, so such rows are at least 24
    // pixels high.
    if (button)
        height = std::max(height, kButtonSize + 4);
}

void TMarketMenu::DrawRow(TMyListItem& item, QPainter& p, const QRect& r) {
    const TNewBFMenuItem* node = NodeOf(item);
    // Kept because the button and the box change the pen before the row's own text is drawn.
    const QColor text = p.pen().color();
    p.fillRect(r, p.brush().color());
    QRect textRect = r.adjusted(kTextPad, 0, -kTextPad, 0);

    QFont bold = Items->font();
    bold.setBold(true);
    if (node && InMyMarketsView()) {
        const QRect b = RemoveButtonRect(item.Index());
        QStyleOptionButton opt;
        opt.initFrom(Items);
        opt.rect = b;
        opt.state |= QStyle::State_Raised;
        // initFrom copies the list's state, and a focused list would otherwise show each button as
        // focused.
        opt.state &= ~QStyle::State_HasFocus;
        Items->style()->drawControl(QStyle::CE_PushButtonBevel, &opt, &p, Items);
        p.setFont(bold);
        p.setPen(Items->palette().color(QPalette::ButtonText));
        p.drawText(b, Qt::AlignCenter, QStringLiteral("-"));
        textRect.setLeft(b.right() + 1 + kTextPad);
    }
    if (node && node->IsMarket()) {
        if (const char* letter = TypeLetter(node->MarketType)) {
            const int w = TypeBoxWidth();
            // One pixel is left free at the top and bottom, so the box does not reach the dividing
            // line.
            const QRect box(r.right() - w, r.top() + 1, w, r.height() - 2);
            p.fillRect(box, kTypeFill);
            p.setFont(bold);
            p.setPen(Items->palette().color(QPalette::Text));
            p.drawText(box, Qt::AlignCenter, QString::fromLatin1(letter));
            textRect.setRight(box.left() - kTextPad);
        }
    }
    p.setFont(Items->font());
    p.setPen(text);
    p.drawText(textRect, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, Lines(ShownText(item.Text)));
    p.setPen(kFrame);
    p.setBrush(Qt::NoBrush);
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
}

// Painting and clicking both use this rectangle, so the button reacts exactly where it is seen. In
// a row 30 pixels high with its top at 40, the button starts at 45. An empty result contains no
// point, so rows without a node cannot be hit.
QRect TMarketMenu::RemoveButtonRect(int index) const {
    if (!InMyMarketsView())
        return {};
    const QRect r = Items->ItemRect(index);
    if (r.isEmpty() || !NodeOf(*Items->Items()[index]))
        return {};
    return QRect(r.left() + kButtonLeft, r.top() + (r.height() - kButtonSize) / 2, kButtonSize, kButtonSize);
}

bool TMarketMenu::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Items->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton && InMyMarketsView()) {
            const QPoint pos = me->position().toPoint();
            const int index = Items->ItemAtPoint(pos);
            if (index >= 0 && RemoveButtonRect(index).contains(pos)) {
                // The second press of a double click removes nothing more.
                if (event->type() == QEvent::MouseButtonPress) {
                    // The node is not null here: RemoveButtonRect is empty for a row without one,
                    // and the hit test above would have failed.
                    const TNewBFMenuItem* node = NodeOf(*Items->Items()[index]);
                    Menu.RemoveMyMarket(node->ItemId, node->ProductId);
                }
                // Swallows the press, and the second one of a double click, so the list does not
                // also treat it as a click on the row.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace torvex
