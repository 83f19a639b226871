#pragma once

#include <QImage>

// A 3840×2160 desktop as a screenshot holds it: a wallpaper gradient with real widgets (text,
// lists, a calendar) drawn into it, so smooth areas, flat areas and anti-aliased text. Needs a
// QApplication.
QImage desktopPicture();
