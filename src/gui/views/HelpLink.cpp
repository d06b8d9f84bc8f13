#include "gui/views/HelpLink.h"

namespace torvex {

namespace {
THelpOpener& Opener() {
    static THelpOpener opener;
    return opener;
}
}  // namespace

void SetHelpOpener(THelpOpener opener) { Opener() = std::move(opener); }

bool OpenHelpTopic(const QString& topic) { return Opener() ? Opener()(topic) : false; }

}  // namespace torvex
