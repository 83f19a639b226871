/*
 * Builds the signed-out screen as one centred column: the logo mark, the title, a muted tagline,
 * the sign-in button with its link fallback, and an error line that stays hidden until the shared
 * AuthService reports a failed sign-in. The stretches added first and last split the spare height
 * evenly, so the column sits in the middle of the view. The button and its fallback come
 * ready-made from SettingsControls, so what they do on click is decided there.
 */
#include "shell/DesktopLoginView.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "account/AuthService.h"
#include "shell/SettingsControls.h"
#include "ui/TallyhandLogoMark.h"
#include "ui/ThemeStyle.h"
#include "ui/Typography.h"

DesktopLoginView::DesktopLoginView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("desktopLoginView"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(20);
    layout->addStretch();

    layout->addWidget(new TallyhandLogoMark(82, this), 0, Qt::AlignHCenter);

    auto* title = new QLabel(QStringLiteral("quillNest"), this);
    title->setObjectName(QStringLiteral("loginTitle"));
    title->setFont(Typography::system(34, QFont::Bold));
    layout->addWidget(title, 0, Qt::AlignHCenter);

    auto* tagline = ThemeStyle::muted(
        new QLabel(QStringLiteral("Screenshot and file sharing made simple"), this));
    tagline->setObjectName(QStringLiteral("loginTagline"));
    tagline->setFont(Typography::font(TextStyle::body));
    layout->addWidget(tagline, 0, Qt::AlignHCenter);

    QPushButton* signIn = SettingsControls::signInButton(this);
    signIn->setFont(Typography::font(TextStyle::body));
    layout->addWidget(signIn, 0, Qt::AlignHCenter);
    layout->addWidget(SettingsControls::signInLinkFallback(this), 0, Qt::AlignHCenter);

    // Starts empty and hidden, so a window that never sees a failure shows no gap for it.
    auto* failure = new QLabel(this);
    failure->setObjectName(QStringLiteral("loginError"));
    failure->setProperty("textRole", QStringLiteral("error"));
    failure->setWordWrap(true);
    failure->setAlignment(Qt::AlignHCenter);
    failure->hide();
    layout->addWidget(failure);
    // The label is the connection's context, so the handler goes away with it; each failure
    // replaces the previous text, and nothing in this view hides the line again once shown.
    connect(&AuthService::shared(), &AuthService::signInFailed, failure,
            [failure](const QString& message) {
                failure->setText(message);
                failure->show();
            });

    layout->addStretch();
}
