#include "views/SymbolIcons.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

// The colour of the most opaque pixel: the symbol's own colour, away from its anti-aliased edges.
QColor strongestColour(const QImage& image) {
    QColor strongest(Qt::transparent);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > strongest.alpha())
                strongest = pixel;
        }
    }
    return strongest;
}

// Whether two colours match but for the rounding of anti-aliased, premultiplied pixels.
bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
           std::abs(a.blue() - b.blue()) <= 3;
}

} // namespace

// Symbols drawn once are kept and handed out again: every request in between, in another colour, size or
// pixel ratio, must still get its own drawing, and the kept one must not take on a later request's colour.
TEST(SymbolIcons, EveryRequestGetsItsOwnColourSizeAndRatioWhenDrawingsAreReused) {
    struct Request {
        QString symbol;
        int side;
        QColor colour;
        qreal ratio;
    };
    const QList<Request> requests{
        {u"xmark"_s, 10, QColor(255, 0, 0), 1},       {u"xmark"_s, 10, QColor(0, 0, 255), 1},
        {u"xmark"_s, 10, QColor(255, 0, 0), 1},       {u"xmark"_s, 20, QColor(255, 0, 0), 1},
        {u"xmark"_s, 10, QColor(255, 0, 0), 2},       {u"folder.fill"_s, 10, QColor(255, 0, 0), 1},
        {u"folder.fill"_s, 10, QColor(0, 128, 0), 1},
    };
    for (int round = 0; round < 2; ++round) {
        for (const Request& request : requests) {
            SCOPED_TRACE((request.symbol + u" side "_s + QString::number(request.side) + u" "_s +
                          request.colour.name() + u" ratio "_s + QString::number(request.ratio))
                             .toStdString());
            const QImage image =
                SymbolIcons::tintedImage(request.symbol, request.side, request.colour, request.ratio);
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.size(), QSize(request.side, request.side) * request.ratio);
            EXPECT_EQ(image.devicePixelRatio(), request.ratio);
            EXPECT_TRUE(near(strongestColour(image), request.colour))
                << strongestColour(image).name().toStdString();
        }
    }
}

// A caller that paints over the image it was given changes its own copy, never what later callers get.
TEST(SymbolIcons, PaintingOverAHandedOutImageLeavesLaterOnesAlone) {
    QImage first = SymbolIcons::tintedImage(u"pin.fill"_s, 12, QColor(255, 149, 0));
    ASSERT_FALSE(first.isNull());
    first.fill(Qt::black);
    const QImage second = SymbolIcons::tintedImage(u"pin.fill"_s, 12, QColor(255, 149, 0));
    EXPECT_TRUE(near(strongestColour(second), QColor(255, 149, 0)))
        << strongestColour(second).name().toStdString();
    EXPECT_NE(second, first);
}

TEST(SymbolIcons, UnknownSymbolGivesNothing) {
    EXPECT_TRUE(SymbolIcons::tintedImage(u"no.such.symbol"_s, 10, Qt::red).isNull());
    EXPECT_TRUE(SymbolIcons::icon(u"no.such.symbol"_s).isNull());
}
