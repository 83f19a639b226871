#include "shell/SettingsControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "account/AuthService.h"
#include "ui/ToggleSwitch.h"

namespace SettingsControls {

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

const SwitchSetting& clipboardSync() {
    static const SwitchSetting setting{
        QStringLiteral("Auto-sync clipboard"), Preferences::clipboardSyncKey,
        QStringLiteral("clipboardSyncSwitch"), &Preferences::clipboardSync};
    return setting;
}

ToggleSwitch* boundSwitch(const SwitchSetting& setting, QWidget* parent) {
    auto* control = new ToggleSwitch(setting.title, parent);
    control->setObjectName(setting.objectName);
    Preferences& preferences = Preferences::shared();
    control->setChecked((preferences.*setting.read)());
    QObject::connect(control, &ToggleSwitch::toggled, control,
                     [key = setting.key](bool on) { Preferences::shared().setValue(key, on); });
    QObject::connect(&preferences, &Preferences::changed, control,
                     [control, setting](const QString& key, const QVariant&) {
                         if (key == setting.key) {
                             // Showing a stored value is not a new choice: no write-back.
                             const QSignalBlocker quiet(control);
                             control->setChecked((Preferences::shared().*setting.read)());
                         }
                     });
    return control;
}

QLineEdit* apiBaseURLField(const QString& placeholder, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QStringLiteral("apiBaseURLField"));
    field->setPlaceholderText(placeholder);
    field->setClearButtonEnabled(true);
    const auto stored = [] {
        return Preferences::shared().string(Preferences::apiBaseURLKey).value_or(QString());
    };
    field->setText(stored());
    QObject::connect(field, &QLineEdit::textEdited, field, [](const QString& text) {
        Preferences::shared().setValue(Preferences::apiBaseURLKey, text);
    });
    QObject::connect(&Preferences::shared(), &Preferences::changed, field,
                     [field, stored](const QString& key, const QVariant&) {
                         if (key == Preferences::apiBaseURLKey && field->text() != stored()) {
                             field->setText(stored());
                         }
                     });
    return field;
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

QPushButton* signOutButton(QWidget* parent) {
    auto* button = new QPushButton(QStringLiteral("Sign Out"), parent);
    button->setObjectName(QStringLiteral("signOutButton"));
    button->setProperty("buttonRole", QStringLiteral("destructive"));
    button->setCursor(Qt::PointingHandCursor);
    QObject::connect(button, &QPushButton::clicked, button, [] { AuthService::shared().logout(); });
    return button;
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
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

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
