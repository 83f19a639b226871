/*
 * Maps each text style to the application font at a fixed pixel size; only headlines are
 * demi-bold.
 */
#include "ui/Typography.h"

#include <QApplication>

namespace Typography {

QFont system(int pixelSize, QFont::Weight weight) {
    // Starting from the application font keeps the desktop's family; only size and weight change.
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont font(TextStyle style) {
    switch (style) {
        case TextStyle::caption2:
            return system(11);
        case TextStyle::caption:
            return system(12);
        case TextStyle::subheadline:
            return system(12);
        case TextStyle::body:
            return system(13);
        case TextStyle::headline:
            return system(14, QFont::DemiBold);
        case TextStyle::title3:
            return system(16);
        case TextStyle::title2:
            return system(20);
    }
    // Reached only for a value outside the enum, which gets the body size.
    return system(13);
}

}  // namespace Typography
