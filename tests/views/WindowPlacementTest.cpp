#include "views/WindowPlacement.h"

#include <gtest/gtest.h>

using namespace sorvandel;

namespace {

// A frame is moved in from the edges it crosses and shrunk only where it is larger than the area; a frame
// inside stays where it is.
TEST(WindowPlacement, KeepsAFrameInsideTheArea) {
    const QRect area(0, 24, 1366, 744);
    struct Case {
        const char* name;
        QRect frame;
        QRect kept;
    };
    const Case cases[] = {
        {"inside stays", {100, 100, 560, 440}, {100, 100, 560, 440}},
        {"below moves up", {2, 347, 562, 470}, {2, 298, 562, 470}},
        {"past the right moves left", {1000, 100, 640, 480}, {726, 100, 640, 480}},
        {"above and left moves in", {-30, 0, 400, 300}, {0, 24, 400, 300}},
        {"taller than the area is shrunk and put at its top", {50, 500, 500, 900}, {50, 24, 500, 744}},
        {"wider than the area is shrunk", {-100, 100, 1500, 300}, {0, 100, 1366, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowPlacement::keptInside(c.frame, area), c.kept);
    }
}

// The operation list and the progress window shown together over the browser window: side by side where
// the screen is wide enough (1,366 and 1,128 points), one above the other where it is only high enough,
// and each inside the screen in any case.
TEST(WindowPlacement, TwoWindowsShownTogetherLieApartInsideTheArea) {
    const QSize list(442, 300);
    const QSize progress(482, 330);
    struct Case {
        const char* name;
        QRect area;
        QPoint centre;
        bool apart;
    };
    const Case cases[] = {
        {"1,366 x 768", {0, 0, 1366, 740}, {683, 370}, true},
        {"1,128 x 752", {0, 0, 1128, 724}, {564, 362}, true},
        {"a browser window off to one side", {0, 0, 1128, 724}, {1000, 600}, true},
        {"narrow and high", {0, 0, 800, 900}, {400, 450}, true},
        {"too small for both", {0, 0, 640, 480}, {320, 240}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [first, second] = WindowPlacement::apart(list, progress, c.centre, c.area);
        EXPECT_EQ(first.size(), list);
        EXPECT_EQ(second.size(), progress);
        EXPECT_TRUE(c.area.contains(first));
        EXPECT_TRUE(c.area.contains(second));
        EXPECT_EQ(first.intersects(second), !c.apart);
    }
}

// A further window opens a step down and to the right of the frame it copies; one that would leave the
// area starts again near its top-left corner, shrunk where it must be.
TEST(WindowPlacement, CascadesAFrameWithinTheArea) {
    const QRect area(0, 24, 1366, 744);
    struct Case {
        const char* name;
        QRect frame;
        QRect cascaded;
    };
    const Case cases[] = {
        {"room to the lower right", {100, 100, 800, 500}, {128, 128, 800, 500}},
        {"at the bottom edge starts again at the top", {300, 244, 800, 500}, {28, 52, 800, 500}},
        {"as large as the area", {0, 24, 1366, 744}, {28, 52, 1338, 716}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowPlacement::cascaded(c.frame, area, 28), c.cascaded);
        EXPECT_TRUE(area.contains(c.cascaded));
        EXPECT_NE(c.cascaded.topLeft(), c.frame.topLeft());
    }
}

// The first, a restored and a cascaded window all come to lie inside their screen by one rule: the frame
// (contents plus decoration) moved in and shrunk where it is larger, the contents never below the
// window's minimum size unless that is larger than the area: the area wins.
TEST(WindowPlacement, FitsAWindowsFrameIntoTheAvailableArea) {
    const QMargins none;
    const QMargins titled(1, 20, 1, 1); // a window manager's title bar and border
    struct Case {
        const char* name;
        QRect contents;
        QMargins margins;
        QRect area;
        QSize minimum;
        QRect fitted;
    };
    const Case cases[] = {
        {"inside stays", {100, 80, 800, 500}, titled, {0, 0, 1366, 768}, {}, {100, 80, 800, 500}},
        {"the default size on a 1,128 x 752 screen",
         {0, 0, 1280, 680},
         none,
         {0, 0, 1128, 752},
         {},
         {0, 0, 1128, 680}},
        {"the default size run off the right of a scaled screen with a panel",
         {40, 30, 1280, 680},
         titled,
         {0, 32, 1128, 720},
         {},
         {1, 52, 1126, 680}},
        {"a 1,366 x 768 session framed by a window manager",
         {0, 20, 1366, 768},
         titled,
         {0, 0, 1366, 768},
         {},
         {1, 20, 1364, 747}},
        {"a frame stored on a larger screen",
         {1600, 900, 1000, 700},
         none,
         {0, 0, 1366, 768},
         {},
         {366, 68, 1000, 700}},
        {"never below the minimum size",
         {0, 0, 600, 300},
         none,
         {0, 0, 1366, 768},
         {700, 500},
         {0, 0, 700, 500}},
        {"a minimum wider than the area gives way to it",
         {0, 0, 1280, 680},
         none,
         {0, 0, 640, 480},
         {700, 300},
         {0, 0, 640, 480}},
        {"a two-pane minimum on a 1,128 x 752 screen framed by a window manager",
         {40, 30, 1000, 300},
         titled,
         {0, 0, 1128, 752},
         {1197, 500},
         {1, 30, 1126, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowPlacement::fittedContents(c.contents, c.margins, c.area, c.minimum), c.fitted);
    }
}

} // namespace
