/*
 * Builds the Tools page: a bold heading over a muted, selectable line that says where the web app
 * runs. `webAppDomain` derives that name from the configured application base URL.
 */
#include "shell/ToolsPlaceholderView.h"

#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include "account/AuthService.h"
#include "ui/ThemeStyle.h"
#include "ui/Typography.h"

ToolsPlaceholderView::ToolsPlaceholderView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("toolsPlaceholderView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(10);

    auto* heading = new QLabel(QStringLiteral("Tools"), this);
    QFont headingFont = Typography::font(TextStyle::title2);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    layout->addWidget(heading);

    // The label is selectable by mouse, so the user can copy the address from it.
    auto* text = ThemeStyle::muted(new QLabel(
        QStringLiteral("Coming soon — available on the web at ") + webAppDomain(), this));
    text->setObjectName(QStringLiteral("toolsComingSoonLabel"));
    text->setFont(Typography::font(TextStyle::body));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text);
    layout->addStretch();
}

QString ToolsPlaceholderView::webAppDomain() {
    const QUrl app(AuthService::appBaseURL());
    const QString host = app.host();
    // A base URL with no host, such as an empty or relative one, falls back to the host of the
    // built-in default.
    if (host.isEmpty()) {
        return QUrl(AuthService::kDefaultAppBaseURL).host();
    }
    return app.port() > 0 ? host + QLatin1Char(':') + QString::number(app.port()) : host;
}
