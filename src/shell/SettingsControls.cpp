/*
 * Supplies the building blocks shared by both settings pages. The switch descriptions are
 * function-local statics built on first use, and `boundSwitch` binds a ToggleSwitch to
 * `Preferences::shared()` in both directions: a toggle writes the key, and a `changed` signal for
 * that key reads it back without writing again. The API address field validates only when editing
 * ends, writes only a changed, usable address, and follows writes made elsewhere. The remaining
 * helpers build the sign-in and sign-out controls, the fallback sign-in link, the platform
 * limitation notes and plain rows. They also empty a layout for a rebuild and capitalise plan
 * names.
 */
#include "shell/SettingsControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "account/AuthService.h"
#include "clipboard/ClipboardMonitor.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "platform/TaskbarPresence.h"
#include "ui/ThemeStyle.h"
#include "ui/ToggleSwitch.h"

namespace SettingsControls {

// Each description is built on the first call and the same object is returned afterwards, so
// callers can hold on to the reference.
const SwitchSetting& launchAtLogin() {
    static const SwitchSetting setting{
        QStringLiteral("Launch at login"), Preferences::launchAtLoginKey,
        QStringLiteral("launchAtLoginSwitch"), &Preferences::launchAtLogin};
    return setting;
}

const SwitchSetting& showInDock() {
    static const SwitchSetting setting{QStringLiteral("Show in Dock"), Preferences::showInDockKey,
                                       QStringLiteral("showInDockSwitch"),
                                       &Preferences::showInDockSetting};
    return setting;
}

const SwitchSetting& captureSound() {
    static const SwitchSetting setting{
        QStringLiteral("Play capture sound"), Preferences::captureSoundKey,
        QStringLiteral("captureSoundSwitch"), &Preferences::captureSound};
    return setting;
}

const SwitchSetting& autoShareLink() {
    static const SwitchSetting setting{
        QStringLiteral("Auto-create share link"), Preferences::autoShareLinkKey,
        QStringLiteral("autoShareLinkSwitch"), &Preferences::autoShareLink};
    return setting;
}

const SwitchSetting& showNotifications() {
    static const SwitchSetting setting{
        QStringLiteral("Show notifications"), Preferences::showNotificationsKey,
        QStringLiteral("showNotificationsSwitch"), &Preferences::showNotifications};
    return setting;
}

const SwitchSetting& copyShareLink() {
    static const SwitchSetting setting{
        QStringLiteral("Copy share link after capture"), Preferences::copyShareLinkKey,
        QStringLiteral("copyShareLinkSwitch"), &Preferences::copyShareLink};
    return setting;
}

const SwitchSetting& clipboardSync() {
    static const SwitchSetting setting{
        QStringLiteral("Auto-sync clipboard"), Preferences::clipboardSyncKey,
        QStringLiteral("clipboardSyncSwitch"), &Preferences::clipboardSync};
    return setting;
}

// The initial state is read through the setting's member-function pointer, so the reader's own
// rule for an absent key applies here too.
ToggleSwitch* boundSwitch(const SwitchSetting& setting, QWidget* parent) {
    auto* control = new ToggleSwitch(setting.title, parent);
    control->setObjectName(setting.objectName);
    Preferences& preferences = Preferences::shared();
    control->setChecked((preferences.*setting.read)());
    // With the switch as context, this connection ends when the switch is destroyed.
    QObject::connect(control, &ToggleSwitch::toggled, control,
                     [key = setting.key](bool on) { Preferences::shared().setValue(key, on); });
    // `changed` fires for every key on every bound switch, so each switch filters for its own key.
    // `setting` is captured by value, so the lambda does not depend on the caller's reference.
    QObject::connect(&preferences, &Preferences::changed, control,
                     [control, setting](const QString& key, const QVariant&) {
                         if (key == setting.key) {
                             // Showing a stored value is not a new choice: no write-back.
                             const QSignalBlocker quiet(control);
                             // The value is taken from the reader rather than from the signal's
                             // QVariant, so an absent key shows the same default as at creation.
                             control->setChecked((Preferences::shared().*setting.read)());
                         }
                     });
    return control;
}

QWidget* apiBaseURLField(const QString& placeholder, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* field = new QLineEdit(box);
    field->setObjectName(QStringLiteral("apiBaseURLField"));
    field->setPlaceholderText(placeholder);
    field->setClearButtonEnabled(true);
    auto* error = new QLabel(QStringLiteral("Enter an http:// or https:// address"), box);
    error->setObjectName(QStringLiteral("apiBaseURLError"));
    error->setProperty("textRole", QStringLiteral("error"));
    error->hide();
    column->addWidget(field);
    column->addWidget(error);

    // An absent key gives an empty string, so the field stays empty and shows the placeholder.
    const auto stored = [] {
        return Preferences::shared().string(Preferences::apiBaseURLKey).value_or(QString());
    };
    field->setText(stored());
    // Stored once the user is done (Return or leaving the field): while typing, a half-written
    // address would already be where requests go.
    QObject::connect(field, &QLineEdit::editingFinished, field, [field, error, stored] {
        const QString text = field->text();
        // Rejected text stays in the field with the error visible, and the stored value is left
        // unchanged.
        if (!AuthService::isUsableBaseURL(text)) {
            error->show();
            return;
        }
        error->hide();
        // Leaving the field without a change writes nothing, so no `changed` signal reaches the
        // other bound controls.
        if (text != stored()) {
            Preferences::shared().setValue(Preferences::apiBaseURLKey, text);
        }
    });
    // The error disappears with the first keystroke after a rejection and comes back only if the
    // next attempt also fails.
    QObject::connect(field, &QLineEdit::textEdited, error, &QWidget::hide);
    QObject::connect(&Preferences::shared(), &Preferences::changed, field,
                     [field, error, stored](const QString& key, const QVariant&) {
                         // After a write from this field, its text already equals the stored value
                         // and is left alone. A write from elsewhere replaces the field's text,
                         // including an edit in progress, and clears any error.
                         if (key == Preferences::apiBaseURLKey && field->text() != stored()) {
                             field->setText(stored());
                             error->hide();
                         }
                     });
    return box;
}

QPushButton* signInButton(QWidget* parent) {
    auto* button = new QPushButton(QStringLiteral("Sign In with Browser"), parent);
    button->setObjectName(QStringLiteral("signInButton"));
    button->setProperty("buttonRole", QStringLiteral("prominent"));
    button->setCursor(Qt::PointingHandCursor);
    QObject::connect(button, &QPushButton::clicked, button,
                     [] { AuthService::shared().loginWithBrowser(); });
    return button;
}

QWidget* signInLinkFallback(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("signInLinkFallback"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto* hint = ThemeStyle::muted(new QLabel(
        QStringLiteral("No browser could be opened. Open this address in one to sign in:"), box));
    auto* link = new QLineEdit(box);
    link->setObjectName(QStringLiteral("signInLink"));
    link->setReadOnly(true);
    link->setMinimumWidth(360);
    auto* copy = new QPushButton(QStringLiteral("Copy link"), box);
    copy->setObjectName(QStringLiteral("copySignInLinkButton"));
    auto* row = new QHBoxLayout;
    row->addWidget(link, 1);
    row->addWidget(copy);
    column->addWidget(hint);
    column->addLayout(row);
    box->hide();
    QObject::connect(&AuthService::shared(), &AuthService::signInPageNotOpened, box,
                     [box, link](const QUrl& page) {
                         // The fully encoded form gives an address that can be pasted as is.
                         // Putting the cursor at 0 shows its start when it is wider than the
                         // field.
                         link->setText(page.toString(QUrl::FullyEncoded));
                         link->setCursorPosition(0);
                         box->show();
                     });
    QObject::connect(copy, &QPushButton::clicked, link,
                     [link] { Platform::get<Pasteboard>().writeText(link->text()); });
    return box;
}

QPushButton* signOutButton(QWidget* parent) {
    auto* button = new QPushButton(QStringLiteral("Sign Out"), parent);
    button->setObjectName(QStringLiteral("signOutButton"));
    button->setProperty("buttonRole", QStringLiteral("destructive"));
    button->setCursor(Qt::PointingHandCursor);
    QObject::connect(button, &QPushButton::clicked, button, [] { AuthService::shared().logout(); });
    return button;
}

namespace {

// A muted line under a control; nothing without a text.
QWidget* note(const QString& text, const QString& objectName, QWidget* parent) {
    // Callers add the result only when it is not null.
    if (text.isEmpty()) {
        return nullptr;
    }
    auto* line = ThemeStyle::muted(new QLabel(text, parent));
    line->setObjectName(objectName);
    line->setWordWrap(true);
    return line;
}

}  // namespace

QWidget* taskbarLimitation(QWidget* parent) {
    // The note appears only where a TaskbarPresence service exists and reports that it cannot hide
    // the window. With no such service, nothing is shown.
    const bool fixed =
        Platform::has<TaskbarPresence>() && !Platform::get<TaskbarPresence>().canHideFromTaskbar();
    return note(fixed ? QStringLiteral("On Wayland the desktop decides: the window keeps its "
                                       "taskbar entry whatever this switch says.")
                      : QString(),
                QStringLiteral("taskbarLimitation"), parent);
}

QWidget* clipboardSyncLimitation(QWidget* parent) {
    // An empty `unavailableReason()` means monitoring works, which turns into nullptr through
    // `note`. Without a Pasteboard there is no note at all.
    return note(Platform::has<Pasteboard>() ? ClipboardMonitor::unavailableReason() : QString(),
                QStringLiteral("clipboardSyncLimitation"), parent);
}

QWidget* row(const QString& title, QWidget* control, QWidget* parent) {
    auto* line = new QWidget(parent);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* label = new QLabel(title, line);
    layout->addWidget(label);
    layout->addStretch();
    layout->addWidget(control);
    return line;
}

void clear(QLayout* layout) {
    // Each widget is hidden at once so it leaves the page immediately, and deleted only later
    // because one of them may still be inside its own click handler. The layout item itself is
    // deleted right away.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

// Everything is lowered first and then the first character after whitespace is raised: "TEAM  pro"
// becomes "team  pro", then "Team  Pro". Hyphens do not start a word, so "pro-plus" gives
// "Pro-plus".
QString capitalizedWords(const QString& text) {
    QString result = text.toLower();
    bool wordStart = true;
    for (QChar& character : result) {
        if (character.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            character = character.toUpper();
            wordStart = false;
        }
    }
    return result;
}

}  // namespace SettingsControls
