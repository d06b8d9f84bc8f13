#include "core/desk/BetCounterStore.h"
#include "core/exchange/BetdaqAPI.h"
#include "core/exchange/DataRequestManager.h"
#include "core/settings/OptionsUnit.h"
#include "gui/app/SingleInstance.h"
#include "gui/app/HelpWindow.h"
#include "gui/app/StartUp.h"
#include "gui/app/fmMain.h"
#include "gui/views/HelpLink.h"

#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

using namespace torvex;

int main(int argc, char** argv) {
    // Answered before the application exists: no display is needed to ask.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Torvex %s\n", TORVEX_VERSION);
            return 0;
        }
    try {
        // The chart window's web page needs this before the application exists.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        TTorvexApplication app(argc, argv);
        QApplication::setApplicationName("Torvex");
        QApplication::setOrganizationName("Melqara Software");
        QApplication::setApplicationVersion(TORVEX_VERSION);
        UseDotDecimalSeparator();
        // The window's icon, and the menu entry's name so the desktop matches them up.
        Q_INIT_RESOURCE(appicons);
        QIcon icon;
        for (int size : {16, 32, 48, 256})
            icon.addFile(QString(":/icons/torvex-%1.png").arg(size), QSize(size, size));
        QApplication::setWindowIcon(icon);
        QGuiApplication::setDesktopFileName(TORVEX_APP_ID);

        TSingleInstance instance;
        if (!instance.Start())
            return 0;

        // "--self-check": start, show the main window, say which help was
        // found and quit; how an installation is checked without a desktop.
        const bool selfCheck = QApplication::arguments().contains("--self-check");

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
            if (selfCheck)
                QTimer::singleShot(0, &form, [&app, &form] {
                    const QString help = THelpWindow::TopicPath(HelpContentsTopic);
                    std::printf("Torvex %s: main window %s; help %s\n", TORVEX_VERSION,
                                form.isVisible() ? "shown" : "not shown",
                                help.isEmpty() ? "not found" : qPrintable(help));
                    std::fflush(stdout);
                    app.exit(form.isVisible() && !help.isEmpty() ? 0 : 2);
                });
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
