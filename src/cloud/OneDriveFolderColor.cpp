/*
 * Looks up titles and swatch colours in one table indexed by the colour's raw value, and converts
 * stored numbers to colours and back.
 */
#include "OneDriveFolderColor.h"

namespace sorvandel::OneDriveFolderColors {

namespace {

struct Info {
    const char16_t* title;
    std::uint32_t rgb;
};

// Row order must match the enum: row 3 is green because green is 3. A new colour needs a row here
// and new bounds in allCases() and fromRawValue().
constexpr Info infos[] = {
    {u"黄", 0xFFD335},       {u"赤", 0xEE3B27},     {u"オレンジ", 0xF4770B},     {u"緑", 0x3D9E49},
    {u"青緑", 0x239592},     {u"青", 0x2087CB},     {u"紫", 0x9961C7},           {u"ピンク", 0xC94FB1},
    {u"グレー", 0xAFB8B9},   {u"薄い赤", 0xFFBBB2}, {u"薄いオレンジ", 0xFFC184}, {u"薄い緑", 0x8DD18D},
    {u"薄い青緑", 0x79D1CE}, {u"水色", 0x83CBF5},   {u"薄い紫", 0xD7ADF4},       {u"薄いピンク", 0xF4ACE5},
};

} // namespace

const std::array<OneDriveFolderColor, 16>& allCases() {
    static const std::array<OneDriveFolderColor, 16> cases = [] {
        std::array<OneDriveFolderColor, 16> out{};
        for (int i = 0; i < 16; ++i)
            out[i] = static_cast<OneDriveFolderColor>(i);
        return out;
    }();
    return cases;
}

std::optional<OneDriveFolderColor> fromRawValue(qint64 raw) {
    // The test runs on the 64-bit number, before the cast could cut a large one down to a valid
    // colour.
    if (raw < 0 || raw > 15)
        return std::nullopt;
    return static_cast<OneDriveFolderColor>(raw);
}

int toRawValue(OneDriveFolderColor color) {
    return static_cast<int>(color);
}

QString title(OneDriveFolderColor color) {
    // The index is not checked, so a colour must hold a value from 0 to 15.
    return QString::fromUtf16(infos[toRawValue(color)].title);
}

std::uint32_t rgb(OneDriveFolderColor color) {
    return infos[toRawValue(color)].rgb;
}

} // namespace sorvandel::OneDriveFolderColors
