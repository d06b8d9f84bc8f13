#pragma once

#include "core/charts/MyChartMath.h"

#include <QFont>
#include <QString>
#include <QWidget>

class QMenu;

namespace torvex {

class TMyChartFunc;

// The small label shown over a chart for each indicator: its description on
// the indicator's colour, sized to its text.
class TMyChartPanel : public QWidget {
    Q_OBJECT
public:
    explicit TMyChartPanel(QWidget* parent = nullptr);

    const QString& DataString() const { return FDataString; }
    void SetDataString(const QString& v);
    bool Draw3D() const { return FDraw3D; }
    void SetDraw3D(bool v);
    TColor Color() const { return FColor; }
    void SetColor(TColor v);
    void SetPanelFont(const QFont& f);
    QMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu* m) { FPopupMenu = m; }
    bool Hovered() const { return FHover; }

    // The indicator this label stands for.
    TMyChartFunc* Function = nullptr;

    // The panel the last popup or double click came from (the menu's popup component).
    static TMyChartPanel* PopupComponent();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void AdjustSize();

    QString FDataString = "DataString";
    bool FDraw3D = true;
    TColor FColor = clMaroon;
    QMenu* FPopupMenu = nullptr;
    bool FHover = false;
};

}  // namespace torvex
