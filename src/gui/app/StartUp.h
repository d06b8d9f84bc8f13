#pragma once

#include <QApplication>

#include <exception>
#include <functional>
#include <string>

namespace torvex {

// The description of a fatal error as "error.txt" records it: the exception's
// class, the module and the message, at most 4096 characters.
std::string FatalErrorText(std::exception_ptr error);

// Replaces DataDir()/error.txt with the description; never throws.
void WriteErrorFile(std::exception_ptr error);

// Prices and stakes are written and read with "." whatever the user's locale.
void UseDotDecimalSeparator();

// The application: an exception that escapes an event handler is shown to the
// user in a message box, the way a command's failure is reported.
class TTorvexApplication final : public QApplication {
public:
    TTorvexApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// How a command's failure reaches the user; tests replace it.
extern std::function<void(const std::string& text)> ShowErrorMessage;

// The wait cursor, nested: the first Begin shows it, the matching last End
// restores the cursor.
void BeginWaitCursor();
void EndWaitCursor();

}  // namespace torvex
