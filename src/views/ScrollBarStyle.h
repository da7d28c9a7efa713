#pragma once

#include <QProxyStyle>

namespace sorvandel {

// The application's style with scroll bars whose thumb reads as the part to drag: a dark rounded bar on
// a light track. Under the built-in style the thumb is the lighter part, drawn like a button, and the
// darker track beside it looks like the thumb: a user who drags that pages the other way instead.
// Everything else is drawn by the style it wraps. Main thread.
class ScrollBarStyle final : public QProxyStyle {
    Q_OBJECT

public:
    // Wraps the style named `baseStyle`.
    explicit ScrollBarStyle(const QString& baseStyle);

    // Puts this style over the application's own where that is the built-in one (Fusion), the one
    // whose track looks like a thumb; a desktop's own style is left as it is.
    static void installOverBuiltInStyle();

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
};

} // namespace sorvandel
