#pragma once

#include <optional>

#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>

// Every user preference of the program, in one INI file at
// $XDG_CONFIG_HOME/Quillnest/Tallyhand.conf. Nothing else in the program touches QSettings.
// The file keeps no types: a boolean key reads the texts "true" and "false" as booleans and any
// other text as "not a boolean"; an absent key stays distinguishable from false.
class Preferences : public QObject {
    Q_OBJECT

public:
    // Key names.
    static inline const QString apiBaseURLKey = QStringLiteral("apiBaseURL");
    static inline const QString launchAtLoginKey = QStringLiteral("launchAtLogin");
    static inline const QString showInDockKey = QStringLiteral("showInDock");
    static inline const QString clipboardSyncKey = QStringLiteral("clipboardSync");
    static inline const QString autoShareLinkKey = QStringLiteral("autoShareLink");
    static inline const QString captureSoundKey = QStringLiteral("captureSound");
    static inline const QString showNotificationsKey = QStringLiteral("showNotifications");
    static inline const QString copyShareLinkKey = QStringLiteral("copyShareLinkAfterCapture");
    static inline const QString themeModeKey = QStringLiteral("themeMode");
    static inline const QString isDarkModeKey = QStringLiteral("isDarkMode");
    static inline const QString themeNameKey = QStringLiteral("themeName");
    static inline const QString themeAccentKey = QStringLiteral("themeAccent");
    // The origin (scheme, host, port) of the API the stored session token was obtained from;
    // empty after a sign-out, so that no token is used until the next sign-in.
    static inline const QString sessionOriginKey = QStringLiteral("sessionOrigin");
    // The signed-in user as the service last confirmed it (JSON), shown while it cannot be asked.
    static inline const QString lastUserKey = QStringLiteral("lastUser");

    // Built-in values used when a key is absent.
    static inline const QString defaultApiBaseURL = QStringLiteral("https://api.quillnest.app");
    static inline const QString defaultThemeMode = QStringLiteral("system");

    static Preferences& shared();

    // A store over the given INI file; `shared()` uses the one under $XDG_CONFIG_HOME.
    explicit Preferences(const QString& filePath, QObject* parent = nullptr);

    QString filePath() const;

    QVariant object(const QString& key) const;                // invalid when absent
    std::optional<QString> string(const QString& key) const;  // nullopt when absent or not text
    bool boolean(const QString& key) const;                   // absent or not a boolean: false
    std::optional<bool> storedBoolean(
        const QString& key) const;  // nullopt: absent or not a boolean
    bool contains(const QString& key) const;

    // Writes the value to disk at once (an unchanged value is not written again) and emits
    // `changed`, also when the value is unchanged.
    // When the disk refuses (full, read-only) the value still holds for this run and is written
    // with the next change, the file keeps what it had, and `saveFailed` tells why.
    void setValue(const QString& key, const QVariant& value);
    // Removes the key, on disk at once, and emits `changed` with an invalid value.
    void remove(const QString& key);

    // One reader per key, each with that key's rule for an absent value.
    QString apiBaseURL() const;       // the stored text, else the built-in API address
    bool launchAtLogin() const;       // absent: false
    bool showInDockAtLaunch() const;  // absent or not a boolean: true (taskbar entry shown)
    bool showInDockSetting() const;   // absent: false (what the settings toggles show)
    bool clipboardSync() const;       // absent: false
    bool autoShareLink() const;       // absent: true
    bool captureSound() const;        // absent: true
    bool showNotifications() const;   // absent: true
    bool copyShareLink() const;       // absent: false
    QString themeMode() const;        // "light", "dark" or "system"; anything else: "system"
    bool isDarkMode() const;          // absent or not a boolean: true

Q_SIGNALS:
    void changed(const QString& key, const QVariant& value);
    // "Settings could not be saved to PATH (is the disk full?)"
    void saveFailed(const QString& message);

private:
    void save();
    // Whether `key` already holds `value`, as written in this run or read back from the file.
    bool holds(const QString& key, const QVariant& value) const;
    bool booleanOr(const QString& key, bool whenAbsent) const;

    mutable QSettings settings_;
    bool unsaved_ = false;  // a write the disk refused, still pending
};
