/*
 * Draws each capture of a list view as a card and lays out its four action buttons. paint draws a
 * layered shadow, the rounded card, a cropped thumbnail viewport, the file name, a type-and-size
 * line, the buttons through paintActions, and finally the border. actions computes where those
 * buttons sit, and sizeHint reserves the card plus a shadow margin on each side. Thumbnails come
 * from the model; a missing one is requested, and the capture type's symbol stands in until it
 * arrives.
 */
#include "capture/CaptureCard.h"

#include <QPainter>
#include <QPainterPath>

#include "capture/CaptureKinds.h"
#include "capture/CaptureListModel.h"
#include "ui/ByteSize.h"
#include "ui/Icons.h"
#include "ui/ThemeManager.h"
#include "ui/Typography.h"

namespace {

constexpr qreal kCardRadius = 12;
constexpr qreal kThumbnailRadius = 8;
constexpr int kPlaceholderSize = 28;
constexpr int kInfoPadding = 8;
constexpr int kInfoTop = 7;
constexpr int kLineSpacing = 2;
constexpr int kBarPadding = 8;
constexpr int kButtonBox = 20;
constexpr int kButtonIcon = 13;
constexpr int kButtonGap = 4;

QFont titleFont() {
    QFont font = Typography::font(TextStyle::caption2);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont detailFont() {
    return Typography::font(TextStyle::caption2);
}

QRect cardRect(const QRect& itemRect) {
    const int m = CaptureCard::kShadowMargin;
    // The item's rectangle includes the shadow margin on all four sides; the card is what remains
    // inside it.
    return itemRect.adjusted(m, m, -m, -m);
}

int infoHeight() {
    // The strip below the thumbnail: top padding, one title line, a gap and one detail line, each
    // line as tall as its font.
    return kInfoTop + QFontMetrics(titleFont()).height() + kLineSpacing +
           QFontMetrics(detailFont()).height();
}

// A blurred shadow approximated by a few widening, fading rounded rectangles.
void paintShadow(QPainter* painter, const QRectF& card, bool isDark) {
    const qreal opacity = isDark ? 0.22 : 0.10;
    constexpr int kLayers = 5;
    painter->setPen(Qt::NoPen);
    // Layers are drawn from the widest and faintest inwards, each shifted 2 pixels down. With the
    // light opacity 0.10, layer 5 gets alpha 0.10 × 0.3 × 0.2 = 0.006 and layer 1 gets 0.03. The
    // overlap makes the shade darkest next to the card.
    for (int layer = kLayers; layer >= 1; --layer) {
        QColor shade(Qt::black);
        shade.setAlphaF(opacity * 0.3 * (1.0 - qreal(layer - 1) / kLayers));
        painter->setBrush(shade);
        const QRectF spread = card.translated(0, 2).adjusted(-layer, -layer, layer, layer);
        painter->drawRoundedRect(spread, kCardRadius + layer, kCardRadius + layer);
    }
}

// The image scaled to cover `target`, centred and cropped.
void paintAspectFill(QPainter* painter, const QRectF& target, const QImage& image) {
    const QSizeF scaled =
        QSizeF(image.size()).scaled(target.size(), Qt::KeepAspectRatioByExpanding);
    // A 400 × 200 image in a 100 × 100 viewport scales to 200 × 100, so scale is 0.5. The source
    // is then 200 × 200 starting at (100, 0): the centre square.
    const qreal scale = scaled.width() / image.width();
    const QSizeF sourceSize(target.width() / scale, target.height() / scale);
    const QRectF source(QPointF((image.width() - sourceSize.width()) / 2,
                                (image.height() - sourceSize.height()) / 2),
                        sourceSize);
    painter->drawImage(target, image, source);
}

}  // namespace

const std::array<CaptureCard::Button, 4> CaptureCard::kButtons{{
    {CaptureAction::preview, "preview", "eye", "Preview"},
    {CaptureAction::copy, "copy", "doc.on.doc", "Copy"},
    {CaptureAction::save, "save", "square.and.arrow.down", "Save as"},
    {CaptureAction::remove, "delete", "trash", "Delete"},
}};

CaptureCard::CaptureCard(CaptureListModel* model, QAbstractItemView* view)
    : RowActionDelegate(view), m_model(model) {}

// Unknown ids fall back to preview.
CaptureAction CaptureCard::actionOf(const QString& id) {
    for (const Button& button : kButtons) {
        if (id == QLatin1String(button.id)) {
            return button.action;
        }
    }
    return CaptureAction::preview;
}

int CaptureCard::cardHeight() {
    // Thumbnail, info strip, padding above and below the button bar, and one button box.
    return kThumbnailHeight + infoHeight() + kBarPadding * 2 + kButtonBox;
}

QList<RowAction> CaptureCard::actions(const QRect& rect, const QModelIndex&) const {
    const ThemeColors& colors = ThemeManager::shared().colors();
    const QRect card = cardRect(rect);
    // The bar sits below the thumbnail and info strip. Horizontally, (20 - 13) / 2 is 3 in integer
    // division, so the buttons start 5 pixels inside the card and step by 24: offsets 5, 29, 53
    // and 77.
    const int top = card.top() + kThumbnailHeight + infoHeight() + kBarPadding;
    // The first symbol lines up with the text above it.
    int left = card.left() + kBarPadding - (kButtonBox - kButtonIcon) / 2;
    QList<RowAction> buttons;
    for (const Button& button : kButtons) {
        // Drawn in the theme's own colours, the delete button in its destructive one.
        const QColor tint =
            button.action == CaptureAction::remove ? colors.destructive : colors.mutedForeground;
        RowAction action;
        action.id = QLatin1String(button.id);
        action.rect = QRect(left, top, kButtonBox, kButtonBox);
        // Icons are rendered at ratio 2 whatever the screen's own ratio.
        action.icon = QIcon(Icons::tinted(QLatin1String(button.symbol), tint, kButtonIcon, 2.0));
        action.toolTip = QLatin1String(button.help);
        buttons.append(action);
        left += kButtonBox + kButtonGap;
    }
    return buttons;
}

QSize CaptureCard::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // Width comes from m_cardWidth and height from cardHeight; both grow by twice the shadow
    // margin.
    return {m_cardWidth + 2 * kShadowMargin, cardHeight() + 2 * kShadowMargin};
}

void CaptureCard::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
    const ThemeManager& theme = ThemeManager::shared();
    const ThemeColors& colors = theme.colors();
    const CaptureItem& item = m_model->capture(index.row());
    const QRectF card = cardRect(option.rect);
    const qreal dpr = painter->device()->devicePixelRatioF();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    paintShadow(painter, card, theme.isDarkMode());

    QPainterPath cardShape;
    cardShape.addRoundedRect(card, kCardRadius, kCardRadius);
    painter->fillPath(cardShape, colors.card);

    // Thumbnail viewport.
    painter->save();
    painter->setClipPath(cardShape);
    const QRectF viewport(card.left(), card.top(), card.width(), kThumbnailHeight);
    QPainterPath viewportShape;
    viewportShape.addRoundedRect(viewport, kThumbnailRadius, kThumbnailRadius);
    // Intersected with the card's outline, so both the viewport's rounding and the card's corners
    // clip the image.
    painter->setClipPath(viewportShape, Qt::IntersectClip);
    painter->fillRect(viewport, colors.muted);
    const QImage thumbnail = m_model->thumbnail(index.row());
    if (!thumbnail.isNull()) {
        paintAspectFill(painter, viewport, thumbnail);
    } else {
        // The model is asked again on every paint that finds no thumbnail; meanwhile the type
        // symbol is drawn centred.
        m_model->requestThumbnail(index.row());
        QColor placeholder = colors.mutedForeground;
        placeholder.setAlphaF(0.7);
        const QPixmap icon = Icons::tinted(CaptureKinds::typeSymbol(item.captureType), placeholder,
                                           kPlaceholderSize, dpr);
        painter->drawPixmap(QPointF(viewport.center().x() - kPlaceholderSize / 2.0,
                                    viewport.center().y() - kPlaceholderSize / 2.0),
                            icon);
    }
    painter->restore();

    // Name, then type and size.
    const int textLeft = int(card.left()) + kInfoPadding;
    const int textWidth = int(card.width()) - 2 * kInfoPadding;
    int y = int(card.top()) + kThumbnailHeight + kInfoTop;
    const QFontMetrics titleMetrics(titleFont());
    painter->setFont(titleFont());
    painter->setPen(colors.foreground);
    painter->drawText(QRect(textLeft, y, textWidth, titleMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(item.filename, Qt::ElideRight, textWidth));
    y += titleMetrics.height() + kLineSpacing;
    const QFontMetrics detailMetrics(detailFont());
    // Type, a bullet and the formatted size, cut with an ellipsis when wider than the card.
    const QString detail =
        item.captureType + QStringLiteral(" \u2022 ") + formatSize(item.sizeBytes);
    painter->setFont(detailFont());
    painter->setPen(colors.mutedForeground);
    painter->drawText(QRect(textLeft, y, textWidth, detailMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      detailMetrics.elidedText(detail, Qt::ElideRight, textWidth));

    paintActions(painter, option, index);

    const bool hovered = option.state & QStyle::State_MouseOver;
    // The border is drawn last, over thumbnail and buttons, and takes the ring colour while the
    // mouse is over the item.
    painter->setPen(QPen(hovered ? colors.ring : colors.border, 1));
    painter->setBrush(Qt::NoBrush);
    // Insetting by half a pixel centres the 1-pixel pen on whole pixels.
    painter->drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
    painter->restore();
}
