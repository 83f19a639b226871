#pragma once

#include <QFont>

// The text styles the screens are described in, each mapped once to a concrete font
// (sizes in logical pixels).
enum class TextStyle { caption2, caption, subheadline, body, headline, title3, title2 };

namespace Typography {

QFont font(TextStyle style);
// The system font at a given size and weight (brand titles, pills, icons).
QFont system(int pixelSize, QFont::Weight weight = QFont::Normal);

}  // namespace Typography
