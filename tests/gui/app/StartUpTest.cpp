/*
 * Tests the pieces that run around start-up: the guard that allows one instance per directory, the
 * error file for a fatal exception, the decimal separator, the wait cursor, the help window and
 * the login dialog. The tests share no fixture. Those that use the data directory make a
 * TAppProfile first and keep it until they end. The help and login tests also save a picture of
 * their window in the render directory.
 */
#include "gui/app/HelpWindow.h"
#include "gui/app/SingleInstance.h"
#include "gui/app/StartUp.h"
#include "gui/app/fmLogin.h"

#include "AppFixture.h"
#include "core/platform/Paths.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QTextBrowser>
#include <QUrl>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <stdexcept>

using namespace torvex;
using namespace torvex::test;

TEST(SingleInstance, SecondStartBringsTheFirstForwardAndEnds) {
    const QString dir = QString::fromStdString(TempDir("single"));
    TSingleInstance first("TORVEX_APP", dir);
    int activations = 0;
    // Set before Start, so the callback is in place before a second start can signal.
    first.OnActivate = [&] { ++activations; };
    ASSERT_TRUE(first.Start());

    TSingleInstance second("TORVEX_APP", dir);
    EXPECT_FALSE(second.Start());
    // The notice may arrive after the second Start has returned, so the count is waited for.
    EXPECT_TRUE(WaitFor([&] { return activations == 1; }));

    // Another profile is another instance.
    TSingleInstance other("TORVEX_APP", QString::fromStdString(TempDir("single-other")));
    EXPECT_TRUE(other.Start());
}

TEST(SingleInstance, LeftoversOfACrashDoNotBlockTheNextStart) {
    const QString dir = QString::fromStdString(TempDir("single-stale"));
    // A lock naming a process that no longer exists, as a crash leaves it.
    {
        // The three lines follow QLockFile's layout: process id, application name, host name. The
        // host must be this machine, since a process id can only be checked on its own host. The
        // enclosing scope closes the file, so its content is on disk before the next start reads
        // it.
        QFile lock(dir + "/TORVEX_APP.lock");
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write("999999\ntorvex\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    }
    {
        // A socket file nobody listens on.
        TSingleInstance probe("TORVEX_APP", dir);
        QFile sock(probe.ServerName());
        // A name starting with a slash is a path, so a file can be left behind there; a Windows
        // pipe name leaves none. The probe is never started and only supplies the name.
        if (probe.ServerName().startsWith('/')) {
            ASSERT_TRUE(sock.open(QIODevice::WriteOnly));
        }
    }
    TSingleInstance next("TORVEX_APP", dir);
    EXPECT_TRUE(next.Start());
    // Taking over the leftovers must also leave a working lock: while `next` lives, a further
    // start is refused.
    TSingleInstance again("TORVEX_APP", dir);
    EXPECT_FALSE(again.Start());
}

TEST(StartUp, FatalErrorReplacesErrorTxtWithItsDescription) {
    TAppProfile profile("errortxt");
    const std::string path = DataFile("error.txt");
    WriteFileAtomic(path, "an older error that is much longer than the new one\n");

    WriteErrorFile(std::make_exception_ptr(std::runtime_error("Cannot open the settings")));
    std::string text;
    ASSERT_TRUE(ReadFile(path, text));
    EXPECT_EQ(text, "Exception std::runtime_error in module torvex: Cannot open the settings");

    // The limit covers the whole text, not just the message: the prefix takes 49 characters, so
    // 4047 of the 10000 x's remain.
    WriteErrorFile(std::make_exception_ptr(ETorvexError(std::string(10000, 'x'))));
    ASSERT_TRUE(ReadFile(path, text));
    EXPECT_EQ(text.size(), 4096u);
    // rfind from position 0 can match only at the start, so this is a "starts with" check.
    EXPECT_EQ(text.rfind("Exception torvex::ETorvexError in module torvex: xxx", 0), 0u);

    // An int carries no what(), so a fixed message stands in while the type is still named. The
    // file held 4096 characters before, so the exact comparison also shows that a shorter text
    // leaves no old tail.
    WriteErrorFile(std::make_exception_ptr(42));
    ASSERT_TRUE(ReadFile(path, text));
    EXPECT_EQ(text, "Exception int in module torvex: Unspecified error.");
}

TEST(StartUp, NumbersUseADotWhateverTheLocale) {
    // Returns null where the German locale is not installed; the checks then run under the locale
    // already in force. The separator call has to follow this one, or LC_ALL would bring the comma
    // back.
    const char* german = std::setlocale(LC_ALL, "de_DE.UTF-8");
    UseDotDecimalSeparator();
    EXPECT_EQ(QLocale().toString(1.5), "1.5");
    // No group separator either: not "1,234.5".
    EXPECT_EQ(QLocale().toString(1234.5), "1234.5");
    char buf[32];
    // snprintf follows the C library's locale and QLocale keeps its own default, so both are
    // checked.
    std::snprintf(buf, sizeof buf, "%.2f", 2.25);
    EXPECT_STREQ(buf, "2.25");
    EXPECT_DOUBLE_EQ(QLocale().toDouble("3.75"), 3.75);
    (void)german;
    // The C locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_ALL, "C");
}

TEST(StartUp, WaitCursorNests) {
    BeginWaitCursor();
    BeginWaitCursor();
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EndWaitCursor();
    // Two begins and one end leave one level open, so the cursor must still be overridden.
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    EndWaitCursor();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EndWaitCursor();  // one too many does no harm
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(Help, TopicsOpenByNameAndAUserFolderOverridesTheBuiltInOnes) {
    TAppProfile profile("help");
    THelpWindow w;
    EXPECT_TRUE(w.ShowTopic("Torvex.chm::/GettingStarted.htm"));
    EXPECT_EQ(w.CurrentTopic(), "GettingStarted.htm");
    EXPECT_TRUE(w.Browser()->toPlainText().contains("Getting started with Torvex"));
    EXPECT_TRUE(w.ShowTopic(HelpContentsTopic));
    EXPECT_FALSE(w.ShowTopic("NoSuchTopic.htm"));
    // A topic name cannot reach outside the help folders.
    EXPECT_EQ(THelpWindow::TopicPath("../../Contents.htm"), ":/help/Contents.htm");

    // The same window has already shown the built-in page, so this also proves that the folder is
    // looked up at each call and not just when the window is made.
    QDir().mkpath(QString::fromStdString(DataDir()) + "/help");
    WriteFileAtomic(DataDir() + "/help/GettingStarted.htm", "<html><body>Local tutorial</body></html>");
    EXPECT_TRUE(w.ShowTopic(HelpTutorialTopic));
    EXPECT_TRUE(w.Browser()->toPlainText().contains("Local tutorial"));
    w.show();
    w.grab().save(QString::fromStdString(RenderDir()) + "/help-window.png");
}

TEST(LoginForm, EditsTheFourValues) {
    TLoginForm form;
    EXPECT_EQ(form.windowTitle(), "Connect to Betdaq");
    EXPECT_EQ(form.cbSite->count(), 2);
    EXPECT_EQ(form.edPassword->echoMode(), QLineEdit::Password);

    // User name, password, remember flag and site index, in that order. With the name known and
    // the password empty, the focus is expected in the password field.
    form.SetData({"demo", "", true, 1});
    EXPECT_EQ(form.edUserName->text(), "demo");
    EXPECT_TRUE(form.chkRememberPassword->isChecked());
    EXPECT_EQ(form.cbSite->currentIndex(), 1);
    form.show();
    // A widget has the focus only while its window is the active one.
    QApplication::setActiveWindow(&form);
    EXPECT_TRUE(WaitFor([&] { return form.edPassword->hasFocus(); }, 2000));

    form.edPassword->setText("pw");
    form.chkRememberPassword->setChecked(false);
    form.cbSite->setCurrentIndex(0);
    const TLoginData d = form.Data();
    // Never edited in the form, so it must come back as SetData gave it.
    EXPECT_EQ(d.UserName, "demo");
    EXPECT_EQ(d.Password, "pw");
    EXPECT_FALSE(d.RememberPassword);
    EXPECT_EQ(d.Site, 0);
    form.grab().save(QString::fromStdString(RenderDir()) + "/login-dialog.png");
}
