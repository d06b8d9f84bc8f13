#include "gui/views/LadderStakeRow.h"

#include "core/exchange/BFParseUtils.h"

#include <QGridLayout>
#include <QToolButton>

namespace torvex {

namespace {

TLadderStakeRowFactory& Factory() {
    static TLadderStakeRowFactory f;
    return f;
}

}  // namespace

void SetLadderStakeRowFactory(TLadderStakeRowFactory factory) { Factory() = std::move(factory); }

TLadderStakeRow* NewLadderStakeRow(QWidget* parent) {
    if (Factory())
        return Factory()(parent);
    return new TPlainStakeRow(parent);
}

TPlainStakeRow::TPlainStakeRow(QWidget* parent) : TLadderStakeRow(parent) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(1);
    for (int i = 0; i < 7; ++i) {
        auto* b = new QToolButton(this);
        b->setCheckable(true);
        b->setAutoRaise(false);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setObjectName(i < 6 ? QString("btnStake%1").arg(i + 1) : QString("btnStakeNET"));
        const auto button = static_cast<TStakeButton>(i);
        connect(b, &QToolButton::clicked, this, [this, button] {
            Mark(button);
            if (OnButtonClick)
                OnButtonClick(button);
        });
        Buttons[static_cast<std::size_t>(i)] = b;
        if (i < 4)
            grid->addWidget(b, 0, i);
        else
            grid->addWidget(b, 1, i - 4, 1, i == 6 ? 2 : 1);
    }
}

void TPlainStakeRow::ShowStakes(const std::array<double, 6>& stakes, const std::string& netCaption,
                                TStakeButton active) {
    for (int i = 0; i < 7; ++i)
        Buttons[static_cast<std::size_t>(i)]->setText(QString::fromStdString(
            i < 6 ? FormatDecimal(stakes[static_cast<std::size_t>(i)]) : netCaption));
    Mark(active);
}

void TPlainStakeRow::Mark(TStakeButton active) {
    Current = active;
    for (int i = 0; i < 7; ++i)
        Buttons[static_cast<std::size_t>(i)]->setChecked(i == active);
}

}  // namespace torvex
