/*
 * Edits a time frame as a count and a unit, with a context menu of ready-made values. User edits
 * arrive through the two controls' signals and presets through ApplyPreset, and both end in
 * OnChange. SetValue raises the Setting flag meanwhile, so a value set by code stays silent.
 */
#include "gui/settings/EditTimeFrame.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>

namespace torvex {

TEditTimeFrame::TEditTimeFrame(QWidget* parent) : QWidget(parent) {
    setObjectName("EditTimeFrame");
    edCount = new QSpinBox(this);
    edCount->setObjectName("edCount");
    edCount->setRange(0, TimeFrameMaxCount);
    cbUnit = new QComboBox(this);
    cbUnit->setObjectName("cbUnit");
    for (const char* t : TimeFrameUnitTexts)
        cbUnit->addItem(t);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edCount);
    layout->addWidget(cbUnit);

    Presets = new QMenu(this);
    for (int i = 0; i < static_cast<int>(TimeFramePresets.size()); ++i)
        Presets->addAction(TimeFramePresets[static_cast<std::size_t>(i)], this, [this, i] { ApplyPreset(i); });
    // The presets replace the edit's own menu wherever the field is clicked.
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(edCount),
                       static_cast<QWidget*>(cbUnit)}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint& pos) { ShowPresets(w->mapToGlobal(pos)); });
    }
    // The text field inside the spin box has a context menu of its own, so the policy set on the
    // spin box does not cover it.
    if (QLineEdit* line = edCount->findChild<QLineEdit*>()) {
        line->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(line, &QWidget::customContextMenuRequested, this,
                [this, line](const QPoint& pos) { ShowPresets(line->mapToGlobal(pos)); });
    }

    const auto changed = [this] {
        if (!Setting && OnChange)
            OnChange();
    };
    connect(edCount, &QSpinBox::valueChanged, this, changed);
    connect(cbUnit, &QComboBox::currentIndexChanged, this, changed);
    SetValue(TTimeFrame{});
}

// The unit is parsed back from the shown text, so each entry of TimeFrameUnitTexts must be one
// that DurationFromUnitText understands.
TTimeFrame TEditTimeFrame::Value() const {
    return TTimeFrame{edCount->value(), DurationFromUnitText(cbUnit->currentText().toStdString())};
}

void TEditTimeFrame::SetValue(const TTimeFrame& value) {
    Setting = true;
    edCount->setValue(value.Count);
    cbUnit->setCurrentIndex(TimeFrameUnitIndex(value.Unit));
    Setting = false;
}

void TEditTimeFrame::ApplyPreset(int index) {
    if (index < 0 || index >= static_cast<int>(TimeFramePresets.size()))
        return;
    // Changing count and unit would report twice, the first time with a half-set value; SetValue
    // mutes both, and one OnChange follows, even if the preset equals the old value.
    SetValue(TimeFrameFromPreset(TimeFramePresets[static_cast<std::size_t>(index)]));
    if (OnChange)
        OnChange();
}

void TEditTimeFrame::ShowPresets(const QPoint& globalPos) {
    if (isEnabled())
        Presets->popup(globalPos);
}

}  // namespace torvex
