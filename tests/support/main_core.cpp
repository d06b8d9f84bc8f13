#include "support/TestUtil.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

// Tests run on the thread of the QCoreApplication, which is the UI thread for
// RunOnUiThread; a test waits for posted work with WaitFor (TestUtil.h).
int main(int argc, char** argv) {
    torvex::test::PrepareTestProcess();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return torvex::test::TestExitCode(RUN_ALL_TESTS());
}
