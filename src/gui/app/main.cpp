#include "core/desk/BetCounterStore.h"
#include "core/exchange/BetdaqAPI.h"
#include "core/exchange/DataRequestManager.h"
#include "core/settings/OptionsUnit.h"
#include "gui/app/SingleInstance.h"
#include "gui/app/StartUp.h"
#include "gui/app/fmMain.h"

#include <exception>
#include <memory>

using namespace torvex;

int main(int argc, char** argv) {
    try {
        // The chart window's web page needs this before the application exists.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        TTorvexApplication app(argc, argv);
        QApplication::setApplicationName("Torvex");
        QApplication::setOrganizationName("Melqara Software");
        QApplication::setApplicationVersion(TORVEX_VERSION);
        UseDotDecimalSeparator();

        TSingleInstance instance;
        if (!instance.Start())
            return 0;

        AppOptions->Load();
        ExchangeRequestManager()->SetBetCounterStore(std::make_shared<TSettingsBetCounterStore>());
        int result = 0;
        {
            TMainForm form;
            instance.OnActivate = [&form] {
                if (form.isMinimized())
                    form.showNormal();
                form.show();
                form.raise();
                form.activateWindow();
            };
            form.show();
            result = app.exec();
            instance.OnActivate = nullptr;
        }
        ExchangeFinalize();
        return result;
    } catch (...) {
        WriteErrorFile(std::current_exception());
        return 1;
    }
}
