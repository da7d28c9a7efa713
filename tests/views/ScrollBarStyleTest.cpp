#include "views/ScrollBarStyle.h"

#include <QImage>
#include <QPixmap>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

// Over the built-in style, a scroll bar's thumb is the darker part, where the value puts it: at the start
// for the first value, at the end for the last; the track beside it is lighter. (The built-in style draws
// the thumb lighter than its track, and a user takes the track for the thumb.)
TEST(ScrollBarStyleTest, TheThumbIsDrawnDarkerThanItsTrackWhereTheValuePutsIt) {
    ScrollBarStyle style(u"fusion"_s);
    for (const Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        QScrollBar bar(orientation);
        bar.setStyle(&style);
        bar.resize(orientation == Qt::Horizontal ? QSize(400, 16) : QSize(16, 400));
        // The page is two thirds of the whole: the thumb covers two thirds of the track.
        bar.setRange(0, 300);
        bar.setPageStep(600);
        const auto lightness = [&](int along) {
            const QImage picture = bar.grab().toImage();
            const QPoint at = orientation == Qt::Horizontal ? QPoint(along, 8) : QPoint(8, along);
            return qGray(picture.pixel(at));
        };
        const int nearStart = 40;
        const int nearEnd = 360;
        bar.setValue(0);
        EXPECT_LT(lightness(nearStart) + 24, lightness(nearEnd)) << "at the start, " << orientation;
        bar.setValue(300);
        EXPECT_LT(lightness(nearEnd) + 24, lightness(nearStart)) << "at the end, " << orientation;
    }
}
