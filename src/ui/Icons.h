#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// Icons are named by the symbol names of the design ("trash", "doc.on.doc", ...) and drawn from
// the desktop's icon theme under their freedesktop names.
namespace Icons {

// The freedesktop name of a design symbol; an unknown symbol is returned unchanged, so a
// freedesktop name can be used directly.
QString freedesktopName(const QString& symbol);

QIcon icon(const QString& symbol);

// The symbol's shape filled with one colour, `size` logical pixels square: theme icons come in
// the desktop's colours, our screens draw them in the palette's.
QPixmap tinted(const QString& symbol, const QColor& color, int size, qreal devicePixelRatio);

}  // namespace Icons
