/*
 * Turns exceptions into text, for a message box while the program runs or for error.txt when
 * fatal, and looks after number formatting and the wait cursor. TTorvexApplication::notify catches
 * what event handlers throw and hands it to the replaceable ShowErrorMessage, so the event loop
 * goes on. UseDotDecimalSeparator has to run after the application object is created, because that
 * step sets the C library's locale.
 */
#include "gui/app/StartUp.h"

#include "core/platform/Paths.h"
#include "core/platform/RunJob.h"

#include <QCursor>
#include <QLocale>
#include <QMessageBox>

#include <clocale>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace torvex {

namespace {

std::string ClassName(const std::type_info* type) {
    if (!type)
        return "unknown exception";
    int status = 0;
    // The demangled name is allocated with malloc, so it is copied into the string before being
    // freed. On failure the mangled name is used, and free accepts the null pointer.
    char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    std::string text = status == 0 && name ? name : type->name();
    std::free(name);
    return text;
}

int WaitCursorDepth = 0;

}  // namespace

std::function<void(const std::string& text)> ShowErrorMessage = [](const std::string& text) {
    QMessageBox::critical(QApplication::activeWindow(), "Torvex", QString::fromStdString(text),
                          QMessageBox::Ok);
};

std::string FatalErrorText(std::exception_ptr error) {
    std::string cls = "unknown exception";
    std::string message = "Unspecified error.";
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        cls = ClassName(&typeid(e));
        // An empty what() keeps the default "Unspecified error.", so the text never ends at the
        // colon.
        if (*e.what())
            message = e.what();
    } catch (...) {
        // An exception outside std::exception has no message to read, only a type: throw 42 is
        // reported as class "int".
        cls = ClassName(abi::__cxa_current_exception_type());
    }
    std::string text = "Exception " + cls + " in module torvex: " + message;
    if (text.size() > 4096)
        text.resize(4096);
    return text;
}

void WriteErrorFile(std::exception_ptr error) {
    try {
        WriteFileAtomic(DataFile("error.txt"), FatalErrorText(error), 0644);
    } catch (...) {
        // Nowhere left to report it.
    }
}

void UseDotDecimalSeparator() {
    // QApplication adopted the user's locale for the C library; numbers stay "C".
    std::setlocale(LC_NUMERIC, "C");
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(c);
}

TTorvexApplication::TTorvexApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TTorvexApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        const std::string text = ExceptionText(std::current_exception());
        try {
            if (ShowErrorMessage)
                ShowErrorMessage(text);
        } catch (...) {
        }
        return false;
    }
}

void BeginWaitCursor() {
    if (WaitCursorDepth++ == 0)
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void EndWaitCursor() {
    // A surplus End is ignored. At a depth of -1 the next Begin would miss its test for zero and
    // show no cursor.
    if (WaitCursorDepth <= 0)
        return;
    if (--WaitCursorDepth == 0)
        QApplication::restoreOverrideCursor();
}

}  // namespace torvex
