#include "platform/Locale.h"
#include "support/FixtureMountTable.h"
#include "support/LeakReportOptions.h"
#include "support/PrivateStateHome.h"

#include <QApplication>
#include <gtest/gtest.h>

// The widget test executables run with the Japanese locale pinned, a mount table holding only the tests'
// temporary folder (FixtureMountTable::useDefault) and a QApplication (offscreen platform), so windows,
// views and queued calls behave as in the program.
int main(int argc, char** argv) {
    sorvandel::pinJapaneseLocale();
    const sorvandel::test::PrivateStateHome stateHome;
    sorvandel::test::FixtureMountTable::useDefault();
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
