#pragma once

// A count and a unit ("second(s)", "minute(s)", "hour(s)") with presets in
// its context menu: how long before the start the pre-start alert sounds.

#include "core/settings/OptionsEditing.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QMenu;
class QSpinBox;

namespace torvex {

class TEditTimeFrame final : public QWidget {
public:
    explicit TEditTimeFrame(QWidget* parent = nullptr);

    // The count and the unit of the unit list's text; an unknown unit text
    // raises EUnknownDuration ("Unknown duration").
    TTimeFrame Value() const;
    // Units other than seconds and hours show as minutes.
    void SetValue(const TTimeFrame& value);

    // Sets the count and unit of preset `index` (TimeFramePresets) and fires OnChange.
    void ApplyPreset(int index);
    QMenu* PresetMenu() const { return Presets; }

    QSpinBox* Count() const { return edCount; }
    QComboBox* Unit() const { return cbUnit; }

    std::function<void()> OnChange;

private:
    void ShowPresets(const QPoint& globalPos);

    QSpinBox* edCount;
    QComboBox* cbUnit;
    QMenu* Presets;
    bool Setting = false;
};

}  // namespace torvex
