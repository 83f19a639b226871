/*
 * Builds the main window's settings page as a single column of headed groups inside a scroll area.
 * A trailing stretch keeps the column at the left, and a maximum width caps how wide it gets. Each
 * switch row comes from SettingsControls, so it stays in step with the preferences window. The
 * account group is emptied and rebuilt from `AppState::shared().user()` whenever the
 * authentication state or the user changes.
 */
#include "shell/SettingsPanelView.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "account/AuthService.h"
#include "core/AppState.h"
#include "core/Preferences.h"
#include "shell/SettingsControls.h"
#include "ui/ThemeStyle.h"
#include "ui/ToggleSwitch.h"
#include "ui/Typography.h"

namespace {

// Wider rows would put a switch too far from its label to read as one line.
constexpr int kColumnWidth = 560;

// A group heading in the headline text style.
QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(Typography::font(TextStyle::headline));
    return label;
}

// The switch is created under `parent` and moves into the row when the row's layout takes it.
void addSwitch(QVBoxLayout* column, const SettingsControls::SwitchSetting& setting,
               QWidget* parent) {
    column->addWidget(SettingsControls::row(
        setting.title, SettingsControls::boundSwitch(setting, parent), parent));
}

}  // namespace

SettingsPanelView::SettingsPanelView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("settingsPanelView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroller = new QScrollArea(this);
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroller);

    // Created without a parent: the page layout and the scroll area's `setWidget` take ownership.
    auto* content = new QWidget;
    // The 48 is the 24-point margin on each side, so rows get at most 560 points.
    content->setMaximumWidth(kColumnWidth + 48);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    auto* page = new QWidget;
    auto* pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(content);
    pageLayout->addStretch();
    scroller->setWidget(page);

    column->addWidget(heading(QStringLiteral("General"), content));
    addSwitch(column, SettingsControls::launchAtLogin(), content);
    addSwitch(column, SettingsControls::showInDock(), content);
    // Where the platform has nothing to say, there is no widget and the switch row is followed
    // directly by the next row.
    if (QWidget* limitation = SettingsControls::taskbarLimitation(content)) {
        column->addWidget(limitation);
    }
    // The built-in address serves as the placeholder, so an empty field still shows where requests
    // go.
    QWidget* apiField = SettingsControls::apiBaseURLField(Preferences::defaultApiBaseURL, content);
    apiField->setMinimumWidth(300);
    column->addWidget(SettingsControls::row(QStringLiteral("API URL"), apiField, content));

    column->addWidget(ThemeStyle::divider(Qt::Horizontal, content));
    column->addWidget(heading(QStringLiteral("Capture"), content));
    addSwitch(column, SettingsControls::captureSound(), content);
    addSwitch(column, SettingsControls::autoShareLink(), content);
    addSwitch(column, SettingsControls::copyShareLink(), content);
    addSwitch(column, SettingsControls::showNotifications(), content);
    addSwitch(column, SettingsControls::clipboardSync(), content);
    if (QWidget* limitation = SettingsControls::clipboardSyncLimitation(content)) {
        column->addWidget(limitation);
    }

    column->addWidget(ThemeStyle::divider(Qt::Horizontal, content));
    column->addWidget(heading(QStringLiteral("Account"), content));
    m_account = new QWidget(content);
    m_accountLayout = new QVBoxLayout(m_account);
    m_accountLayout->setContentsMargins(0, 0, 0, 0);
    m_accountLayout->setSpacing(12);
    column->addWidget(m_account);
    column->addStretch();

    // Built once now, then again on each signal. Because `clear` empties the layout first, two
    // signals in a row leave a single copy.
    rebuildAccount();
    connect(&AuthService::shared(), &AuthService::isAuthenticatedChanged, this,
            &SettingsPanelView::rebuildAccount);
    connect(&AppState::shared(), &AppState::userChanged, this, &SettingsPanelView::rebuildAccount);
}

void SettingsPanelView::rebuildAccount() {
    SettingsControls::clear(m_accountLayout);
    const std::optional<UserInfo>& user = AppState::shared().user();
    // Only the presence of a user decides which controls appear here; the authentication flag is
    // not checked.
    if (!user) {
        m_accountLayout->addWidget(SettingsControls::signInButton(m_account), 0, Qt::AlignLeft);
        return;
    }
    // Selectable text lets the email and plan be copied.
    const auto value = [this](const QString& text, const QString& name) {
        auto* label = ThemeStyle::muted(new QLabel(text, m_account));
        label->setObjectName(name);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    };
    m_accountLayout->addWidget(
        SettingsControls::row(QStringLiteral("Email"),
                              value(user->email, QStringLiteral("accountEmailValue")), m_account));
    m_accountLayout->addWidget(SettingsControls::row(
        QStringLiteral("Plan"),
        value(SettingsControls::capitalizedWords(user->plan), QStringLiteral("accountPlanValue")),
        m_account));
    // The sign-out button sits inside the layout that its own click may empty, which is why
    // `clear` deletes widgets later.
    m_accountLayout->addWidget(SettingsControls::signOutButton(m_account), 0, Qt::AlignLeft);
}
