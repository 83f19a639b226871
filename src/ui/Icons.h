#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

// Icons are named by the symbol names of the design ("trash", "doc.on.doc", ...) and drawn from
// the desktop's icon theme under their freedesktop names.
namespace Icons {

// The freedesktop name of a design symbol; an unknown symbol is returned unchanged, so a
// freedesktop name can be used directly.
QString freedesktopName(const QString& symbol);

// Every freedesktop name the symbols map to, each once.
QStringList freedesktopNames();

// The theme the symbols are drawn from when the desktop names none.
inline const QString kFallbackTheme = QStringLiteral("breeze");

// The desktop's icon theme, or the fallback theme when it names none (or only hicolor).
void useIconTheme();

QIcon icon(const QString& symbol);

// The symbol's shape filled with one colour, `size` logical pixels square: theme icons come in
// the desktop's colours, our screens draw them in the palette's.
QPixmap tinted(const QString& symbol, const QColor& color, int size, qreal devicePixelRatio);

}  // namespace Icons
