/*
 * Creates the stake row for a ladder through one process-wide factory, falling back to the
 * standard frame while that factory is empty.
 */
#include "gui/views/LadderStakeRow.h"

#include "gui/views/frStakeButtons.h"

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
    return new TStakeButtonsFrame(parent);
}

}  // namespace torvex
