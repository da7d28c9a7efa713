#include "platform/Locale.h"
#include "support/FixtureMountTable.h"
#include "support/LeakReportOptions.h"
#include "support/PrivateStateHome.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

// The core's test executables run with the Japanese locale pinned, a mount table holding only the tests'
// temporary folder (FixtureMountTable::useDefault) and a QGuiApplication (offscreen platform), so models,
// queued calls, images and the clipboard behave as in the program. They link no
// widget library: a model that reached for a widget would fail to link here.
int main(int argc, char** argv) {
    sorvandel::pinJapaneseLocale();
    const sorvandel::test::PrivateStateHome stateHome;
    sorvandel::test::FixtureMountTable::useDefault();
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
