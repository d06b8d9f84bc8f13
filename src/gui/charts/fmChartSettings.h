#pragma once

#include "core/charts/MyChartMath.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace torvex {

class TOptions;
class TChartColorButton;

// "Chart Settings": the colours of the selection charts, page by page, each
// page with its own "&Reset to Default".
class TChartSettingsForm final : public QDialog {
    Q_OBJECT
public:
    explicit TChartSettingsForm(QWidget* parent = nullptr);

    void LoadFrom(const TOptions& o);
    void SaveTo(TOptions& o) const;

    QTabWidget* PageControl;
    // General
    TChartColorButton *btnBackground, *btnGrid, *btnBorder, *btnFrame, *btnAxis, *btnAxisLabel, *btnAxisTick;
    // Candlestick Chart
    TChartColorButton *btnUpBody, *btnUpBorder, *btnUpShadow, *btnDownBody, *btnDownBorder, *btnDownShadow;
    // Bar Chart
    TChartColorButton *btnUpBar, *btnDownBar;
    // Line Chart
    TChartColorButton* btnPrice;
    QCheckBox* cbShowPoints;
    TChartColorButton* btnPricePoints;
    QSpinBox* sePenWidth;
    // Volume Chart
    TChartColorButton* btnVolume;
    // One per page, in page order.
    std::vector<QPushButton*> ResetButtons;
    QPushButton *btnOK, *btnCancel, *btnHelp;

    // Whether a page's controls differ from the defaults.
    bool PageDiffers(int page) const;
    void ResetPage(int page);

private:
    struct TColorRow {
        TChartColorButton* Button;
        TColor Default;
        int Page;
    };
    std::vector<TColorRow> Rows;
    TChartColorButton* AddColor(QWidget* page, int pageIndex, const QString& caption, TColor def);
    void UpdateControls();
};

// The dialog on the options; true on OK, after the controls were written
// back. The options are not saved here.
bool ShowChartSettingsDialog(QWidget* parent, TOptions& options);

inline constexpr const char* ChartSettingsHelpTopic = "Torvex.chm::/ChartSettingsDialog.htm";

}  // namespace torvex
