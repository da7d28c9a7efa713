#include "views/FilenameTooltipTextField.h"

#include "support/QtPrinters.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <gtest/gtest.h>

namespace sorvandel {
namespace {

using namespace Qt::StringLiterals;

TEST(FilenameTooltipTextField, TheFullNameIsTheTooltipOnlyWhileTheShownNameIsCut) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(14);
    const QString name = u"a rather long file name that needs room.txt"_s;
    const int oneLine = QFontMetrics(font).horizontalAdvance(name) + 2;
    struct Case {
        QString name;
        int width;
        int lines;
        bool cut;
    };
    const Case cases[] = {
        {name, oneLine, 1, false},         // fits
        {name, oneLine / 2, 1, true},      // narrowed until cut
        {name, oneLine, 0, false},         // no limit counts as one line
        {name, oneLine / 2, 0, true},      //
        {name, oneLine * 2 / 3, 2, false}, // wraps onto two lines
        {name, oneLine / 4, 2, true},      // would need four
        {name, 0, 1, false},               // no room at all: never a tooltip
        {name, -5, 2, false},              //
        {QString(), 10, 1, false},         // nothing to show
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "width " << c.width << ", lines " << c.lines);
        EXPECT_EQ(FilenameTooltipTextField::isTruncated(c.name, font, c.width, c.lines), c.cut);
        EXPECT_EQ(FilenameTooltipTextField::toolTip(c.name, font, c.width, c.lines),
                  c.cut ? std::optional<QString>(c.name) : std::nullopt);
    }
}

} // namespace
} // namespace sorvandel
