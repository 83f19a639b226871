/*
 * Paints the drop zone itself and turns mouse, keyboard and drag input into the clicked and
 * filesDropped signals. Two flags drive the look. m_dragOver is set while a drag holding local
 * files hovers, and it turns the fill, border and symbol blue. m_uploading is set by the page; it
 * swaps the prompt for a spinner row and runs the timer that turns the spinner. Every state change
 * calls update(), and paintEvent works out the layout from the current size each time.
 */
#include "drop/DropZone.h"

#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/Icons.h"
#include "ui/PageKit.h"
#include "ui/ThemeManager.h"
#include "ui/Typography.h"

namespace {

constexpr int kSymbolSize = 36;
constexpr int kVerticalPadding = 24;
constexpr int kSpacing = 8;
constexpr qreal kCornerRadius = 12;
constexpr int kSpinnerSize = 16;

QString uploadingText() {
    return QStringLiteral("Uploading...");
}

QColor secondaryColor() {
    return ThemeManager::shared().colors().mutedForeground;
}

// Height of one caption line; the text row is as tall as the larger of this and the spinner.
int textLineHeight() {
    return QFontMetrics(Typography::font(TextStyle::caption)).height();
}

}  // namespace

DropZone::DropZone(QWidget* parent) : QWidget(parent) {
    setAcceptDrops(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The accessible name follows promptText, so assistive tools read "Uploading..." during an
    // upload; setUploading keeps it in step.
    setAccessibleName(promptText());
    // Each 80 ms tick advances the arc by 30 degrees, so a full turn takes 12 ticks, about a
    // second, and the modulo keeps the angle between 0 and 330.
    m_spinner.setInterval(80);
    connect(&m_spinner, &QTimer::timeout, this, [this] {
        m_spinnerAngle = (m_spinnerAngle + 30) % 360;
        update();
    });
    connect(&ThemeManager::shared(), &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

QString DropZone::promptText() const {
    return m_uploading ? uploadingText() : QStringLiteral("Drop files here or click to browse");
}

QList<QUrl> DropZone::fileUrls(const QList<QUrl>& urls) {
    QList<QUrl> files;
    for (const QUrl& url : urls) {
        if (url.isLocalFile()) {
            files.append(url);
        }
    }
    return files;
}

QSize DropZone::sizeHint() const {
    const int spinnerRow = std::max(kSpinnerSize, textLineHeight());
    return {320, 2 * kVerticalPadding + kSymbolSize + kSpacing + spinnerRow};
}

QSize DropZone::minimumSizeHint() const {
    // Narrower than the 320-pixel hint but the same height, in keeping with the fixed vertical
    // size policy.
    return {160, sizeHint().height()};
}

void DropZone::setUploading(bool uploading) {
    m_uploading = uploading;
    // The timer runs only while uploading, so an idle zone does no periodic repaint.
    if (uploading) {
        m_spinner.start();
    } else {
        m_spinner.stop();
    }
    setAccessibleName(promptText());
    update();
}

void DropZone::setDragOver(bool over) {
    m_dragOver = over;
    update();
}

void DropZone::paintEvent(QPaintEvent*) {
    const QColor blue = PageKit::systemColor(PageKit::SystemColor::blue);
    const QColor secondary = secondaryColor();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The border is stroked inside the zone, 2 wide, dashed 8 on and 8 off.
    const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(frame, kCornerRadius, kCornerRadius);
    if (m_dragOver) {
        painter.fillPath(shape, PageKit::withAlpha(blue, 0.05));
    }
    // Blue while dragging; otherwise the muted colour, stronger when the zone has keyboard focus
    // so that tabbing to it shows.
    QPen border(m_dragOver ? blue : PageKit::withAlpha(secondary, hasFocus() ? 0.6 : 0.3), 2);
    border.setDashPattern({4, 4});  // in pen widths: 8 on, 8 off
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);

    const int contentHeight = kSymbolSize + kSpacing + std::max(kSpinnerSize, textLineHeight());
    // Centres the symbol and text row as one block; at the hinted height of 108, y starts at 24,
    // the vertical padding.
    int y = (height() - contentHeight) / 2;
    const QString symbol = m_dragOver ? QStringLiteral("arrow.down.circle.fill")
                                      : QStringLiteral("icloud.and.arrow.up");
    painter.drawPixmap(
        (width() - kSymbolSize) / 2, y,
        Icons::tinted(symbol, m_dragOver ? blue : secondary, kSymbolSize, devicePixelRatioF()));
    y += kSymbolSize + kSpacing;

    const QFont font = Typography::font(TextStyle::caption);
    const QFontMetrics metrics(font);
    const QString text = promptText();
    painter.setFont(font);
    painter.setPen(secondary);
    if (!m_uploading) {
        painter.drawText(QRect(8, y, width() - 16, textLineHeight()), Qt::AlignCenter, text);
        return;
    }
    // A spinner beside "Uploading...", centred together.
    const int textWidth = metrics.horizontalAdvance(text);
    const int rowWidth = kSpinnerSize + 6 + textWidth;
    const int left = (width() - rowWidth) / 2;
    // The circle is inset 1 pixel inside its 16-pixel box so the 2-wide pen fits, and it is
    // centred on the text line.
    const QRectF spinner(left + 1, y + (textLineHeight() - kSpinnerSize) / 2.0 + 1,
                         kSpinnerSize - 2, kSpinnerSize - 2);
    painter.setPen(QPen(PageKit::withAlpha(secondary, 0.25), 2));
    painter.drawEllipse(spinner);
    painter.setPen(QPen(secondary, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt measures arcs in sixteenths of a degree, with positive angles counter-clockwise, so
    // negating the growing angle turns the 100-degree arc clockwise over the faint full ring.
    painter.drawArc(spinner, -m_spinnerAngle * 16, 100 * 16);
    // Two spare pixels of width keep the measured text from being clipped.
    painter.drawText(QRect(left + kSpinnerSize + 6, y, textWidth + 2, textLineHeight()),
                     Qt::AlignLeft | Qt::AlignVCenter, text);
}

void DropZone::mouseReleaseEvent(QMouseEvent* event) {
    // A press that is dragged off the zone before release does not count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT clicked();
    }
}

void DropZone::keyPressEvent(QKeyEvent* event) {
    // Space, Return and Enter activate the zone like a click; other keys go to QWidget so focus
    // navigation keeps working.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        Q_EMIT clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DropZone::dragEnterEvent(QDragEnterEvent* event) {
    // A drag with no local file, such as a web link alone, is refused, and m_dragOver stays false.
    if (fileUrls(event->mimeData()->urls()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDragOver(true);
}

void DropZone::dragMoveEvent(QDragMoveEvent* event) {
    // Only a drag accepted on entry keeps being accepted as it moves.
    if (m_dragOver) {
        event->acceptProposedAction();
    }
}

void DropZone::dragLeaveEvent(QDragLeaveEvent*) {
    setDragOver(false);
}

void DropZone::dropEvent(QDropEvent* event) {
    // Cleared first so the highlight goes away whether the drop is taken or refused.
    setDragOver(false);
    const QList<QUrl> files = fileUrls(event->mimeData()->urls());
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    Q_EMIT filesDropped(files);
}
