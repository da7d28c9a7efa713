#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace sorvandel {

// A folder colour as the OneDrive sync client stores it; the raw value is the stored number and the one
// the colour writer sends.
enum class OneDriveFolderColor : int {
    yellow = 0,
    red = 1,
    orange = 2,
    green = 3,
    teal = 4,
    blue = 5,
    purple = 6,
    pink = 7,
    gray = 8,
    lightRed = 9,
    lightOrange = 10,
    lightGreen = 11,
    lightTeal = 12,
    lightBlue = 13,
    lightPurple = 14,
    lightPink = 15,
};

namespace OneDriveFolderColors {

// Every case, in raw-value order.
const std::array<OneDriveFolderColor, 16>& allCases();
// The colour of a stored number; nothing below 0 or above 15.
std::optional<OneDriveFolderColor> fromRawValue(qint64 raw);
int toRawValue(OneDriveFolderColor color);
// The Japanese menu title, e.g. "黄".
QString title(OneDriveFolderColor color);
// The swatch colour, 0xRRGGBB in sRGB.
std::uint32_t rgb(OneDriveFolderColor color);

} // namespace OneDriveFolderColors

} // namespace sorvandel
