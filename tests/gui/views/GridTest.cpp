// The market grid: column layout, hit tests, clicks, and renders of typical
// markets for a trader to judge.
#include "gui/views/frGrid.h"

#include "core/platform/Clock.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QScrollBar>
#include <QMouseEvent>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

using namespace torvex;
using namespace torvex::test;

namespace {

void AddRow(TMarketModel& m, std::unique_ptr<TContender> c, std::int64_t id, const std::string& name,
            double back, int rowIndex) {
    c->SelectionId = id;
    c->Name = name;
    c->RowIndex = rowIndex;
    if (back > 0) {
        // One step is picked from the best price and used for all six levels. From 6 upwards it
        // stays at 0.2, so 21.0 is followed by 20.8 and 20.6.
        const double tick = back < 2 ? 0.01 : back < 3 ? 0.02 : back < 4 ? 0.05 : back < 6 ? 0.1 : 0.2;
        c->SetBackPrice(back, 120 + id % 7 * 37);
        c->SetBackPrice(back - tick, 300 + id % 5 * 61);
        c->SetBackPrice(back - 2 * tick, 95 + id % 3 * 250);
        // Some rows with more money waiting to back, some to lay.
        const double lay = id % 2 ? 0.4 : 2.5;
        // Odd ids get less to lay than to back, even ids more: id 1 has 157 at its best back
        // against 170 * 0.4 = 68 here, id 2 has 194 against 260 * 2.5 = 650.
        c->SetLayPrice(back + tick, (80 + id % 4 * 90) * lay);
        c->SetLayPrice(back + 2 * tick, 410 * lay);
        c->SetLayPrice(back + 3 * tick, 250 * lay);
        c->LastMatchedPrice = back;
    }
    m.AddContender(std::move(c));
}

// What a widget paints as text, caught by a paint device whose engine keeps
// the text items and draws nothing else.
struct TPaintedText {
    QString Text;
    QColor Colour;
    // QFont::pointSize() is -1 for a font sized in pixels, so such text counts as small where the
    // tests sort by size.
    int PointSize = 0;
};

class TTextCatcher final : public QPaintDevice {
public:
    explicit TTextCatcher(QSize size) : Size(size) {}
    QPaintEngine* paintEngine() const override { return &Engine; }
    const std::vector<TPaintedText>& Texts() const { return Engine.Texts; }

protected:
    // Qt asks these figures when it sets up a painter and lays out text. The resolution is fixed
    // at 96 dpi, so it does not depend on the screen of the machine, and the millimetre sizes
    // agree with it: 960 pixels give 254 mm.
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth: return Size.width();
        case PdmHeight: return Size.height();
        case PdmWidthMM: return Size.width() * 254 / 960;
        case PdmHeightMM: return Size.height() * 254 / 960;
        case PdmNumColors: return 0x7FFFFFFF;
        case PdmDepth: return 32;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        // Qt divides this value by the same scale to get the ratio as a real number, so returning
        // the scale itself means exactly 1.0. The default of 0 would give a ratio of zero.
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    class TEngine final : public QPaintEngine {
    public:
        // Claims all features so that the painter passes its calls on to this engine instead of
        // emulating some of them first.
        TEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        // Must return true: a painter whose engine refuses to begin is inactive and paints
        // nothing.
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        // A text item carries its font but no colour, so the pen is remembered as it changes. The
        // state holds a valid pen only when the DirtyPen flag is set.
        void updateState(const QPaintEngineState& state) override {
            if (state.state() & QPaintEngine::DirtyPen)
                Pen = state.pen();
        }
        // The base class turns rectangles and lines into polygons or paths, so these empty bodies
        // swallow the shapes too. drawPixmap is pure virtual and has to be here in any case.
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath&) override {}
        // Called once for each run of text, so a wrapped caption arrives as several items. Tests
        // that want the whole sentence must join them.
        void drawTextItem(const QPointF&, const QTextItem& item) override {
            Texts.push_back({item.text(), Pen.color(), item.font().pointSize()});
        }
        Type type() const override { return QPaintEngine::User; }

        QPen Pen;
        std::vector<TPaintedText> Texts;
    };

    QSize Size;
    // paintEngine() is const but has to give out a pointer that the painter can change.
    mutable TEngine Engine;
};

// Returns the texts in painting order. They are copied out, since the catcher and its engine end
// with this function.
std::vector<TPaintedText> PaintedTexts(QWidget& w) {
    TTextCatcher catcher(w.size());
    w.render(&catcher);
    return catcher.Texts();
}

// Each test gets a frame over its own model and a clock that moves only when told to. Tests that
// need runners add them and then call Refresh or ModelChanged.
struct GridFixture : ::testing::Test {
    std::shared_ptr<TManualClock> Clock_ = std::make_shared<TManualClock>();
    TMarketModel Model;
    std::unique_ptr<TGridFrame> Frame;
    void SetUp() override {
        SetClock(Clock_);
        Model.MarketId = 11000001;
        Frame = std::make_unique<TGridFrame>(Model);
        Model.CurrencySymbol = "\xC2\xA3";
        Frame->resize(760, 33 + 3 * 34 + 40);
    }
    void TearDown() override {
        // The frame goes while the manual clock is still installed and the model it refers to
        // still exists.
        Frame.reset();
        SetClock(nullptr);
    }
    void Football() {
        AddRow(Model, std::make_unique<TContender>(), 1, "Arsenal", 2.1, 0);
        AddRow(Model, std::make_unique<TContender>(), 2, "Chelsea", 3.6, 1);
        AddRow(Model, std::make_unique<TContender>(), 3, "The Draw", 3.4, 2);
        Refresh();
    }
    // Adding contenders does not by itself update the frame, so the scroll range, the count, the
    // book and the header are brought up to date here. Call it after changing rows.
    void Refresh() {
        Frame->Grid()->UpdateScrollBars();
        Frame->UpdateSelectionCount();
        Frame->BookPercentages();
        Frame->UpdateHeader();
    }
    void Render(const std::string& name) {
        Frame->show();
        QApplication::processEvents();
        const QPixmap px = Frame->grab();
        // A failed ASSERT in a helper leaves the helper only; the calling test records the failure
        // and goes on.
        ASSERT_TRUE(px.save(QString::fromStdString(RenderDir() + "/" + name + ".png")));
    }
    // In viewport coordinates and without a scroll offset, so it is right only while the grid is
    // at its top.
    QPoint CellCentre(int col, int row) {
        const auto c = Frame->Grid()->GetColumnBounds();
        return QPoint(c[static_cast<std::size_t>(col)].Left + c[static_cast<std::size_t>(col)].Width / 2,
                      row * TMarketView::RowHeight + 17);
    }
};

}  // namespace

TEST(GridLayout, ColumnsStretchBetweenTheirLimits) {
    TMarketModel m;
    TMarketView v(m);
    // The minimum widths add up to 139 + 64 + 7 * 49 = 546, more than the 400 given: the columns
    // keep their minimum and run past the edge.
    auto c = v.GetColumnBounds(400);  // narrower than preferred: minimum widths
    EXPECT_EQ(c[0].Width, 139);
    EXPECT_EQ(c[1].Width, 64);
    EXPECT_EQ(c[2].Width, 49);
    EXPECT_EQ(c[8].Left, 139 + 64 + 6 * 49);
    c = v.GetColumnBounds(1000);  // wide: proportional columns capped at 60, name fills
    EXPECT_EQ(c[4].Width, 60);
    EXPECT_EQ(c[0].Width, 1000 - 1 - 64 - 7 * 60);
    EXPECT_EQ(c[1].Left, c[0].Width);
    v.ShowWoM = false;
    c = v.GetColumnBounds(400);
    // With ShowWoM off the column shrinks to 7 pixels but keeps its place, so the columns after it
    // keep their numbers.
    EXPECT_EQ(c[5].Width, 7);
}

// The window tells the grid the model changed at every refresh; a market
// with more runners than the last must be scrollable to its last row.
TEST_F(GridFixture, TheScrollRangeFollowsTheRowCountAtEveryRefresh) {
    Football();
    Frame->show();
    QApplication::processEvents();
    QScrollBar* bar = Frame->Grid()->verticalScrollBar();
    EXPECT_EQ(bar->maximum(), 0);
    // Adds 17 rows to the three already there, 20 in all. Refresh is not called, so the new range
    // has to come from ModelChanged alone.
    for (int i = 3; i < 20; ++i)
        AddRow(Model, std::make_unique<TContender>(), 10 + i, "Runner " + std::to_string(i), 4.0, i);
    Frame->Grid()->ModelChanged();  // what the window calls after a refresh
    QApplication::processEvents();
    EXPECT_EQ(bar->maximum(), 20 * TMarketView::RowHeight - Frame->Grid()->viewport()->height());
}

TEST_F(GridFixture, HeaderShowsCountAndBook) {
    Football();
    EXPECT_EQ(Frame->SelectionCountText(), "(3)");
    EXPECT_EQ(Frame->BackBookText(), "104.8%");  // 47.6 + 27.8 + 29.4
}

TEST_F(GridFixture, PressingABackCellAndReleasingElsewhereStillClicksIt) {
    Football();
    Frame->show();
    QApplication::processEvents();
    int col = -1, row = -1;
    Frame->Grid()->OnCellClick = [&](int c, int r) {
        col = c;
        row = r;
    };
    QWidget* vp = Frame->Grid()->viewport();
    // The press falls on the best back price of the second row, the release on the name in the
    // third. The cell pressed must be the one reported.
    QTest::mousePress(vp, Qt::LeftButton, {}, CellCentre(4, 1));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, CellCentre(0, 2));
    EXPECT_EQ(col, 4);
    EXPECT_EQ(row, 1);
    EXPECT_DOUBLE_EQ(Frame->Grid()->GetPrice(4, 1), 3.6);
    EXPECT_DOUBLE_EQ(Frame->Grid()->GetPrice(6, 1), 3.65);
    // Cleared first, or the column left from the click before would hide whether the right button
    // reported one.
    col = -1;
    QTest::mousePress(vp, Qt::RightButton, {}, CellCentre(6, 0));
    QTest::mouseRelease(vp, Qt::RightButton, {}, CellCentre(6, 0));
    EXPECT_EQ(col, -1);  // only the left button bets
    int hc = -1, hr = -1;
    Frame->Grid()->HitTest(QPoint(5, 3 * 34 + 5), hc, hr);
    EXPECT_EQ(hr, -1);  // below the last row
}

TEST_F(GridFixture, RunnerHintLinesOnlyForRaceRunners) {
    TExtContender e;
    e.JockeyName = "P. Jockey";
    e.StallDraw = "0";
    e.JockeyClaim = "x";
    e.DaysSinceLastRun = 12;
    const auto lines = TMarketView::RunnerHintLines(e);
    // Nine lines come back although few fields are set: a line whose value is blank keeps its
    // place.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0].first + lines[0].second, "Jockey name: P. Jockey");
    EXPECT_EQ(lines[2].second, "");
    EXPECT_EQ(lines[6].second, "12");
    EXPECT_EQ(lines[7].second, "");
    EXPECT_TRUE(TMarketView::RunnerHintLines(TContender()).empty());
}

TEST_F(GridFixture, RenderFootballMarket) {
    Football();
    Render("grid-football");
}

TEST_F(GridFixture, RenderRaceWithChartsAndHint) {
    const char* names[] = {"Silver Arrow", "Kings Gambit", "Misty Harbour", "Northern Dancer Boy",
                           "Quiet Storm", "Rocket Lad", "Bold Venture", "Lady Of The Lake",
                           "Copper Kettle", "Dream Maker", "Final Answer", "Grey Ghost"};
    // The final 0 makes AddRow leave the last runner without prices, and the drift loop below
    // stops before it.
    const double prices[] = {3.5, 4.2, 5.5, 7.0, 9.0, 11.0, 13.0, 17.0, 21.0, 26.0, 34.0, 0};
    for (int i = 0; i < 12; ++i) {
        auto e = std::make_unique<TExtContender>();
        e->JockeyName = "J. Rider " + std::to_string(i + 1);
        e->SaddleclothNumber = std::to_string(i + 1);
        e->StallDraw = std::to_string(12 - i);
        e->DaysSinceLastRun = 20 + i;
        AddRow(Model, std::move(e), 50000001 + i, names[i], prices[i], i);
    }
    // Prices drifting before the off, then in play.
    for (int s = 0; s < 90; ++s) {
        for (int i = 0; i < 11; ++i) {
            TContender* c = Model.Contenders(i);
            // Each price swings by up to 8% around its start. The shift of 7 steps for each row
            // keeps the runners from moving together.
            c->LastMatchedPrice = prices[i] * (1 + 0.08 * std::sin((s + i * 7) / 9.0));
        }
        // The last 20 of the 90 snapshots are taken in play, and the clock moves on after each so
        // that no two share a time.
        Model.InplayDelay = s >= 70 ? 1 : 0;
        Model.AddPriceSnapshot(Model.MarketId, 1);
        Clock_->Advance(3);
    }
    Model.InplayDelay = 0;
    Frame->resize(760, 33 + 12 * 34 + 20);
    Refresh();
    Frame->show();
    QApplication::processEvents();
    // Hover over a name: the hand cursor and the runner hint.
    QTest::mouseMove(Frame->Grid()->viewport(), QPoint(10, 34 + 8));
    EXPECT_EQ(Frame->Grid()->HoveredRow(), 1);
    Render("grid-race");
}

// In play the favourites carry their ranks; suspended, a red "Suspended"
// banner and no ranks; closed, the grey notice instead of the banner. The
// prices stay on show under either.
TEST_F(GridFixture, RenderInPlaySuspendedAndClosed) {
    Football();
    Model.InplayDelay = 5;
    // The added price is far below the best back of 2.1, so the best prices looked for further
    // down stay the same.
    Model.Contenders(0)->SetBackPrice(1.5, 2000);  // heavy back money
    Frame->Grid()->ShowJointCoFavs = true;
    Refresh();
    const QString closed = "That event is no longer available as it has been settled or closed recently.";
    // The closed state sets both flags, so it also checks that the closing notice wins over
    // "Suspended".
    const struct {
        const char* Render;
        bool Suspended, UnAvailable;
        QString Banner;  // the large text over the rows, if any
        QColor BannerColour;
        int BannerSize;
        bool Ranks;
    } states[] = {
        {"grid-inplay", false, false, "", {}, 0, true},
        {"grid-suspended", true, false, "Suspended", Qt::red, 28, false},
        {"grid-closed", true, true, closed, QColor(128, 128, 128), 16, false},
    };
    for (const auto& s : states) {
        SCOPED_TRACE(s.Render);
        Model.Suspended = s.Suspended;
        Model.UnAvailable = s.UnAvailable;
        Frame->Grid()->viewport()->update();
        Render(s.Render);
        QStringList large, ranks, prices;
        // Sorts the painted texts by size and content. The three prices are the best backs; AddRow
        // puts no level of another runner on the same figure, so each should be found once.
        for (const TPaintedText& t : PaintedTexts(*Frame)) {
            if (t.PointSize >= 16) {
                large << t.Text;
                EXPECT_EQ(t.Colour, s.BannerColour) << t.Text.toStdString();
                EXPECT_EQ(t.PointSize, s.BannerSize) << t.Text.toStdString();
            } else if (t.Text == "1" || t.Text == "2" || t.Text == "3") {
                ranks << t.Text;
            } else if (t.Text == "2.1" || t.Text == "3.6" || t.Text == "3.4") {
                prices << t.Text;
            }
        }
        // A long banner is wrapped and caught in pieces; joining and simplifying gives one
        // sentence with single spaces.
        EXPECT_EQ(large.join(' ').simplified(), s.Banner);
        // Painting goes by row, where The Draw at 3.4 is third but ranks ahead of Chelsea at 3.6,
        // so the ranks are sorted before comparing.
        ranks.sort();
        EXPECT_EQ(ranks, s.Ranks ? QStringList({"1", "2", "3"}) : QStringList());
        prices.sort();
        EXPECT_EQ(prices, QStringList({"2.1", "3.4", "3.6"}));
    }
}
