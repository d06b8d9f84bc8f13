#pragma once

#include <QDialog>

#include <memory>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;

// The properties dialogs of the chart indicators: each loads its controls
// from the indicator, runs modally and writes them back only on OK.
namespace torvex {

class TMyChartFunc;
class TChartColorButton;

class TCustomFuncForm : public QDialog {
    Q_OBJECT
public:
    explicit TCustomFuncForm(QWidget* parent = nullptr);
    virtual void LoadFrom(const TMyChartFunc& f);
    virtual void SaveTo(TMyChartFunc& f) const;

    QTabWidget* PageControl;
    QWidget* tsParameters;
    QWidget* tsAppearance;
    QLabel* lblPeriod;
    QSpinBox* sePeriod;
    TChartColorButton* btnColor;
    QSpinBox* sePenWidth;
    QCheckBox* cbShowLastValueMark;
    QPushButton *btnOK, *btnCancel;

protected:
    // Rows of the "Parameters" page, after "Period".
    void AddParameter(const QString& caption, QWidget* control);
    void AddParameterWidget(QWidget* w);
    void FinishLayout();
    QGridLayout* ParamGrid;
    int ParamRows = 0;
    // Rows that FinishLayout puts after every other parameter ("Source").
    std::vector<std::pair<QString, QWidget*>> LastRows;
};

class TSrcValueFuncForm : public TCustomFuncForm {
    Q_OBJECT
public:
    explicit TSrcValueFuncForm(QWidget* parent = nullptr);
    void LoadFrom(const TMyChartFunc& f) override;
    void SaveTo(TMyChartFunc& f) const override;
    QComboBox* cbSource;  // "Open", "High", "Low", "Close": the position is the TValueSrc
};

// SMA and EMA.
class TMAFuncForm final : public TSrcValueFuncForm {
    Q_OBJECT
public:
    explicit TMAFuncForm(QWidget* parent = nullptr);
    void LoadFrom(const TMyChartFunc& f) override;
};

class TBBFuncForm final : public TSrcValueFuncForm {
    Q_OBJECT
public:
    explicit TBBFuncForm(QWidget* parent = nullptr);
    void LoadFrom(const TMyChartFunc& f) override;
    void SaveTo(TMyChartFunc& f) const override;
    QDoubleSpinBox* seDeviation;
};

class TStdDevFuncForm final : public TSrcValueFuncForm {
    Q_OBJECT
public:
    explicit TStdDevFuncForm(QWidget* parent = nullptr);
};

class TEnvFuncForm final : public TSrcValueFuncForm {
    Q_OBJECT
public:
    explicit TEnvFuncForm(QWidget* parent = nullptr);
    void LoadFrom(const TMyChartFunc& f) override;
    void SaveTo(TMyChartFunc& f) const override;
    QDoubleSpinBox* seDeviation;
    QComboBox* cbMAType;  // "EMA", "SMA"
};

class TMACDFuncForm final : public TSrcValueFuncForm {
    Q_OBJECT
public:
    explicit TMACDFuncForm(QWidget* parent = nullptr);
    void LoadFrom(const TMyChartFunc& f) override;
    void SaveTo(TMyChartFunc& f) const override;
    QSpinBox* seFastPeriod;
    QSpinBox* seSignalPeriod;
    TChartColorButton* btnSignalColor;
    TChartColorButton* btnHistColor;
};

// RSI and CCI: the level lines and the fill beyond them.
class TCustomThresholdFuncForm : public TCustomFuncForm {
    Q_OBJECT
public:
    TCustomThresholdFuncForm(QWidget* parent, double levelMin, double levelMax, double bottomMin,
                             double bottomMax);
    void LoadFrom(const TMyChartFunc& f) override;
    void SaveTo(TMyChartFunc& f) const override;
    QGroupBox* gbLevels;
    QCheckBox* cbShowLevels;
    QDoubleSpinBox* seTopLevel;
    QDoubleSpinBox* seBottomLevel;
    TChartColorButton* btnTopLevelColor;
    TChartColorButton* btnBottomLevelColor;
    QCheckBox* cbFillAboveBelow;
    TChartColorButton* btnTopFillColor;
    TChartColorButton* btnBottomFillColor;
    void UpdateEnabled();
};

class TRSIFuncForm final : public TCustomThresholdFuncForm {
    Q_OBJECT
public:
    explicit TRSIFuncForm(QWidget* parent = nullptr);
    void LoadFrom(const TMyChartFunc& f) override;
    void SaveTo(TMyChartFunc& f) const override;
    QComboBox* cbMAType;
};

class TCCIFuncForm final : public TCustomThresholdFuncForm {
    Q_OBJECT
public:
    explicit TCCIFuncForm(QWidget* parent = nullptr);
    void LoadFrom(const TMyChartFunc& f) override;
    void SaveTo(TMyChartFunc& f) const override;
    QDoubleSpinBox* seConstant;
    QDoubleSpinBox* seAxisMin;
    QDoubleSpinBox* seAxisMax;
};

class TWoMFuncForm final : public TCustomFuncForm {
    Q_OBJECT
public:
    explicit TWoMFuncForm(QWidget* parent = nullptr);
};

// The dialog for the indicator's class, loaded from it; null for a class without one.
std::unique_ptr<TCustomFuncForm> CreateFuncForm(const TMyChartFunc& f, QWidget* parent);
// Runs it: true on OK, after the controls were written into the indicator.
bool EditIndicatorProperties(QWidget* parent, TMyChartFunc& f);

}  // namespace torvex
