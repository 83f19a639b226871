#include "core/Preferences.h"

#include <QStandardPaths>

namespace {

QString defaultFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Quillnest/Tallyhand.conf");
}

}  // namespace

Preferences& Preferences::shared() {
    static Preferences* instance = new Preferences(defaultFilePath());
    return *instance;
}

Preferences::Preferences(const QString& filePath, QObject* parent)
    : QObject(parent), settings_(filePath, QSettings::IniFormat) {}

QString Preferences::filePath() const {
    return settings_.fileName();
}

QVariant Preferences::object(const QString& key) const {
    return settings_.contains(key) ? settings_.value(key) : QVariant();
}

std::optional<QString> Preferences::string(const QString& key) const {
    const QVariant value = object(key);
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return value.toString();
}

std::optional<bool> Preferences::storedBoolean(const QString& key) const {
    const QVariant value = object(key);
    // A value written in this run may still be a bool; one read back from the file is text.
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool();
    }
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text == QLatin1String("true")) {
            return true;
        }
        if (text == QLatin1String("false")) {
            return false;
        }
    }
    return std::nullopt;
}

bool Preferences::boolean(const QString& key) const {
    return storedBoolean(key).value_or(false);
}

bool Preferences::contains(const QString& key) const {
    return settings_.contains(key);
}

void Preferences::setValue(const QString& key, const QVariant& value) {
    // Each write syncs the file to disk, and the launch stores values that rarely change: an
    // unchanged one is not written again, unless an earlier write still waits for room.
    if (!holds(key, value) || unsaved_) {
        settings_.setValue(key, value);
        save();
    }
    Q_EMIT changed(key, value);
}

bool Preferences::holds(const QString& key, const QVariant& value) const {
    if (!settings_.contains(key)) {
        return false;
    }
    const QVariant stored = settings_.value(key);
    // Read back from the file, every value is text ("true", "42").
    return stored == value ||
           (stored.typeId() == QMetaType::QString && value.canConvert<QString>() &&
            stored.toString() == value.toString());
}

void Preferences::remove(const QString& key) {
    settings_.remove(key);
    save();
    Q_EMIT changed(key, QVariant());
}

void Preferences::save() {
    // QSettings writes through a temporary file and a rename, so a refused write leaves the file
    // as it was; the changes stay pending and go with the next sync.
    settings_.sync();
    if (settings_.status() != QSettings::AccessError) {
        unsaved_ = false;
        return;
    }
    // QSettings keeps its first error for good. A new one over the same file shares the pending
    // changes, tries them again as it opens, and tells how that went.
    unsaved_ =
        QSettings(settings_.fileName(), QSettings::IniFormat).status() == QSettings::AccessError;
    if (unsaved_) {
        Q_EMIT saveFailed(QStringLiteral("Settings could not be saved to %1 (is the disk full?)")
                              .arg(settings_.fileName()));
    }
}

bool Preferences::booleanOr(const QString& key, bool whenAbsent) const {
    return contains(key) ? boolean(key) : whenAbsent;
}

QString Preferences::apiBaseURL() const {
    return string(apiBaseURLKey).value_or(defaultApiBaseURL);
}

bool Preferences::launchAtLogin() const {
    return boolean(launchAtLoginKey);
}

bool Preferences::showInDockAtLaunch() const {
    // A stored value that is not a boolean counts as absent here.
    return storedBoolean(showInDockKey).value_or(true);
}

bool Preferences::showInDockSetting() const {
    return boolean(showInDockKey);
}

bool Preferences::clipboardSync() const {
    return boolean(clipboardSyncKey);
}

bool Preferences::autoShareLink() const {
    return booleanOr(autoShareLinkKey, true);
}

bool Preferences::captureSound() const {
    return booleanOr(captureSoundKey, true);
}

bool Preferences::showNotifications() const {
    return booleanOr(showNotificationsKey, true);
}

bool Preferences::copyShareLink() const {
    return booleanOr(copyShareLinkKey, false);
}

QString Preferences::themeMode() const {
    const QString mode = string(themeModeKey).value_or(defaultThemeMode);
    if (mode == QLatin1String("light") || mode == QLatin1String("dark")) {
        return mode;
    }
    return defaultThemeMode;
}

bool Preferences::isDarkMode() const {
    return storedBoolean(isDarkModeKey).value_or(true);
}
