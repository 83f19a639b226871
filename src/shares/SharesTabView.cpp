/*
 * Shows the share links as a list whose rows a custom delegate paints: a status dot, the link
 * path, a status line and three action buttons. The row's state is worked out by status(), which
 * statusText and statusColor both build on. Clicking a button raises the delegate's
 * actionTriggered signal, and the view turns it into a ShareService call. Any change to AppState's
 * shares goes through showShares back into the model. Loading happens when the page is shown or
 * reloaded.
 */
#include "shares/SharesTabView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QRegularExpression>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "account/AuthService.h"
#include "core/AppState.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "shares/ShareService.h"
#include "ui/IconButton.h"
#include "ui/Icons.h"
#include "ui/PageKit.h"
#include "ui/RowActionDelegate.h"
#include "ui/ThemeManager.h"
#include "ui/ThemeStyle.h"
#include "ui/Typography.h"

namespace {

// Padding inside each row, shared by the painting, the size hint and the button layout so that all
// three agree.
constexpr int kPaddingX = 10;
constexpr int kPaddingY = 6;
constexpr int kButton = RowActionDelegate::kButtonSize;
constexpr int kButtonGap = 4;

// An internet date-time: date, time and zone designator, without fractional seconds. Anything
// else counts as no expiry at all.
std::optional<QDateTime> parseExpiry(const QString& text) {
    // The pattern rejects forms that Qt's ISODate parser would otherwise accept, such as
    // fractional seconds or a missing zone. Those count as no expiry, so the link is never shown
    // as expired.
    static const QRegularExpression format(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:\d{2})$)"));
    if (!format.match(text).hasMatch()) {
        return std::nullopt;
    }
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODate);
    // Text of the right shape but with an impossible value, such as month 13, fails here.
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    return parsed;
}

class ShareRowDelegate final : public RowActionDelegate {
public:
    using RowActionDelegate::RowActionDelegate;

    QList<RowAction> actions(const QRect& rect, const QModelIndex& index) const override {
        const ShareItem& share = RecordListModel<ShareItem>::recordAt(index);
        // The buttons are laid out from the right edge inward and centred vertically. The toggle
        // shows the action the click performs, so an active link offers pause and "Disable".
        return iconButtons(
            rect.right() - kPaddingX, rect.center().y(), kButtonGap,
            {{QStringLiteral("copy"), QStringLiteral("doc.on.doc"), QStringLiteral("Copy link")},
             {QStringLiteral("toggle"),
              share.isActive ? QStringLiteral("pause.circle") : QStringLiteral("play.circle"),
              share.isActive ? QStringLiteral("Disable") : QStringLiteral("Enable")},
             {QStringLiteral("delete"), QStringLiteral("trash"), {}, true}});
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        const QFontMetrics caption(Typography::font(TextStyle::caption));
        const QFontMetrics caption2(Typography::font(TextStyle::caption2));
        // One caption line, a 2-pixel gap and one caption2 line between the vertical paddings. The
        // list uses uniform item sizes, so this height is used for every row.
        return {200, 2 * kPaddingY + caption.height() + 2 + caption2.height()};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const ShareItem& share = RecordListModel<ShareItem>::recordAt(index);
        const ThemeColors& colors = ThemeManager::shared().colors();
        const QRect content = option.rect.adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY);
        paintHover(painter, option, option.rect, 0);

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(SharesTabView::statusColor(share));
        // An 8-pixel dot at the left of the content, about centred on the row.
        painter->drawEllipse(QRectF(content.left(), content.center().y() - 3.5, 8, 8));

        // The text starts past the 8-pixel dot and an 8-pixel gap. It ends before the three
        // buttons, their two gaps and an 8-pixel margin, so long slugs are elided instead of
        // running under the buttons.
        const int textLeft = content.left() + 8 + 8;
        const int textRight = content.right() - 3 * kButton - 2 * kButtonGap - 8;
        const QFont captionFont = Typography::font(TextStyle::caption);
        const QFont caption2Font = Typography::font(TextStyle::caption2);
        const QFontMetrics caption(captionFont);
        const QFontMetrics caption2(caption2Font);
        const int width = textRight - textLeft;
        // Centres the two text lines, with their gap, on the row.
        const int top = content.center().y() - (caption.height() + 2 + caption2.height()) / 2;
        painter->setFont(captionFont);
        painter->setPen(colors.foreground);
        painter->drawText(
            QRect(textLeft, top, width, caption.height()), Qt::AlignLeft,
            caption.elidedText(QStringLiteral("/s/") + share.slug, Qt::ElideRight, width));
        painter->setFont(caption2Font);
        painter->setPen(colors.mutedForeground);
        painter->drawText(
            QRect(textLeft, top + caption.height() + 2, width, caption2.height()), Qt::AlignLeft,
            caption2.elidedText(SharesTabView::statusText(share), Qt::ElideRight, width));
        // Restored before the buttons are painted, so they start from the painter state the view
        // handed in and not from this font, pen and brush.
        painter->restore();
        paintActions(painter, option, index);
    }
};

}  // namespace

SharesTabView::SharesTabView(QWidget* parent) : QWidget(parent), m_model(this) {
    setObjectName(QStringLiteral("sharesPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(10, 10, 10, 10);
    header->addWidget(PageKit::secondaryLabel(QStringLiteral("Share Links"),
                                              QStringLiteral("sharesTitle"), this));
    header->addStretch(1);
    auto* reload = new IconButton(QStringLiteral("arrow.clockwise"), QString(), 12, this);
    reload->setObjectName(QStringLiteral("sharesReloadButton"));
    reload->setAccessibleName(QStringLiteral("Reload"));
    header->addWidget(reload);
    layout->addLayout(header);
    layout->addWidget(PageKit::divider(this));

    m_content = new QStackedWidget(this);
    // Stack page 0 is the empty label and page 1 is the list; showShares switches between them by
    // row count.
    m_content->addWidget(PageKit::emptyLabel(QStringLiteral("No shares"),
                                             QStringLiteral("sharesEmptyLabel"), m_content));
    m_list = PageKit::listView(QStringLiteral("sharesListView"), &m_model, m_content);
    m_list->setUniformItemSizes(true);
    auto* delegate = new ShareRowDelegate(m_list);
    m_list->setItemDelegate(delegate);
    m_content->addWidget(m_list);
    layout->addWidget(m_content, 1);

    connect(reload, &IconButton::clicked, this,
            [this] { QCoro::connect(ShareService::shared().loadShares(), this, [] {}); });
    connect(delegate, &RowActionDelegate::actionTriggered, this,
            [this](const QModelIndex& index, const QString& action) {
                // Taken by value before any call starts, so the id and the current isActive stay
                // fixed even if the model changes while the request runs.
                const ShareItem share = m_model.at(index.row());
                if (action == QLatin1String("copy")) {
                    copy(share);
                } else if (action == QLatin1String("toggle")) {
                    // Sends the opposite of the state shown, so the button always flips the link's
                    // current state.
                    QCoro::connect(ShareService::shared().toggleActive(share.id, !share.isActive),
                                   this, [] {});
                } else if (action == QLatin1String("delete")) {
                    QCoro::connect(ShareService::shared().deleteShare(share.id), this, [] {});
                }
            });
    connect(&AppState::shared(), &AppState::sharesChanged, this, &SharesTabView::showShares);
    // The delegate reads theme colours while painting, so a repaint of the viewport is all that a
    // theme change needs.
    connect(&ThemeManager::shared(), &ThemeManager::changed, m_list->viewport(),
            qOverload<>(&QWidget::update));
    PageKit::followTheme(this);
    // Fills the page from the current state at once, before any load has come back.
    showShares();
}

SharesTabView::Status SharesTabView::status(const ShareItem& share, const QDateTime& now) {
    // Disabled beats expired, and expired beats exhausted: an inactive link past its expiry shows
    // as "Disabled".
    if (!share.isActive) {
        return Status::disabled;
    }
    if (share.expiresAt) {
        if (const auto expiry = parseExpiry(*share.expiresAt); expiry && *expiry < now) {
            return Status::expired;
        }
    }
    // With maxDownloads 5, a count of 5 is already exhausted. A maximum of 0 exhausts the link
    // from the start.
    if (share.maxDownloads && share.downloadCount >= *share.maxDownloads) {
        return Status::exhausted;
    }
    return Status::active;
}

QString SharesTabView::statusText(const ShareItem& share, const QDateTime& now) {
    switch (status(share, now)) {
        case Status::disabled:
            return QStringLiteral("Disabled");
        case Status::expired:
            return QStringLiteral("Expired");
        case Status::exhausted:
            return QStringLiteral("Exhausted");
        case Status::active:
            break;
    }
    // Only active links show the download count.
    return QStringLiteral("Active · %1 downloads").arg(share.downloadCount);
}

QColor SharesTabView::statusColor(const ShareItem& share, const QDateTime& now) {
    using PageKit::SystemColor;
    switch (status(share, now)) {
        case Status::disabled:
            return PageKit::systemColor(SystemColor::gray);
        case Status::expired:
            return PageKit::systemColor(SystemColor::orange);
        case Status::exhausted:
            return PageKit::systemColor(SystemColor::yellow);
        case Status::active:
            break;
    }
    return PageKit::systemColor(SystemColor::green);
}

QString SharesTabView::link(const ShareItem& share) {
    return AuthService::shareLink(share.slug);
}

void SharesTabView::copy(const ShareItem& share) {
    Platform::get<Pasteboard>().writeText(link(share));
    AppState::shared().setStatusMessage(QStringLiteral("Share link copied"));
}

void SharesTabView::showShares() {
    // Keeps the scroll offset while the model is refilled, so a reload or an edit does not jump
    // the list back to its top.
    PageKit::keepingScrollPosition(m_list,
                                   [this] { m_model.setRecords(AppState::shared().shares()); });
    m_content->setCurrentIndex(m_model.rowCount() == 0 ? 0 : 1);
}

void SharesTabView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only when the page itself appears, not when the window comes back from being minimised.
    if (!event->spontaneous()) {
        QCoro::connect(ShareService::shared().loadShares(), this, [] {});
    }
}
