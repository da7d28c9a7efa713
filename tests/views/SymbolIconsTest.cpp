#include "views/SymbolIcons.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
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

// Under an icon theme that has an icon of every name the symbols once mapped to (as the desktop's themes
// do), the toolbar's and windows' symbols stay the program's own, drawn in the palette's colours, and a
// disabled one looks disabled.
TEST(SymbolIcons, ThemesWithTheSameNamesLeaveThePaletteDrawnSymbolsAndTheirDisabledLook) {
    QTemporaryDir themes;
    ASSERT_TRUE(themes.isValid());
    const QString folder = themes.filePath(u"Stand-in/16x16/actions"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile index(themes.filePath(u"Stand-in/index.theme"_s));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=Stand-in\nDirectories=16x16/actions\n\n"
                "[16x16/actions]\nSize=16\nContext=Actions\nType=Fixed\n");
    index.close();
    const QStringList names{u"go-previous"_s, u"go-next"_s,      u"go-up"_s,      u"view-refresh"_s,
                            u"folder-new"_s,  u"document-new"_s, u"user-trash"_s, u"list-add"_s};
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(QColor(255, 0, 0));
    for (const QString& name : names)
        ASSERT_TRUE(red.save(folder + u"/"_s + name + u".png"_s));
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName(u"Stand-in"_s);
    ASSERT_TRUE(QIcon::hasThemeIcon(u"go-next"_s));

    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Active, QPalette::ButtonText, QColor(20, 20, 20));
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, QColor(20, 20, 20));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(20, 20, 20));
    const QPalette before = QGuiApplication::palette();
    QGuiApplication::setPalette(palette);
    for (const QString& symbol :
         {u"chevron.left"_s, u"chevron.right"_s, u"arrow.up"_s, u"arrow.clockwise"_s, u"folder.badge.plus"_s,
          u"doc.badge.plus"_s, u"trash"_s, u"pause.fill"_s, u"chevron.up"_s, u"chevron.down"_s,
          u"gearshape"_s, u"eye"_s, u"slider.horizontal.3"_s, u"keyboard"_s}) {
        SCOPED_TRACE(symbol.toStdString());
        const QIcon icon = SymbolIcons::icon(symbol);
        const QImage enabled = icon.pixmap(QSize(16, 16), 1, QIcon::Normal).toImage();
        const QImage disabled = icon.pixmap(QSize(16, 16), 1, QIcon::Disabled).toImage();
        EXPECT_TRUE(near(strongestColour(enabled), QColor(20, 20, 20)))
            << strongestColour(enabled).name(QColor::HexArgb).toStdString();
        // The palette's disabled text equals its enabled text here: the symbol is still told apart.
        EXPECT_LT(strongestColour(disabled).alpha(), strongestColour(enabled).alpha() * 2 / 3);
        EXPECT_NE(disabled, enabled);
    }
    QGuiApplication::setPalette(before);
    QIcon::setThemeName(themeName);
    QIcon::setThemeSearchPaths(searchPaths);
}
