#include "ui/ThemeManager.h"

#include "core/Preferences.h"

ThemeManager& ThemeManager::shared() {
    static ThemeManager* instance = new ThemeManager;
    return *instance;
}

ThemeManager::Stored ThemeManager::readStored(const Preferences& preferences) {
    Stored stored;
    stored.theme = Themes::parse(preferences.string(Preferences::themeNameKey).value_or(QString()))
                       .value_or(ThemeName::monokai);
    stored.accent = preferences.string(Preferences::themeAccentKey)
                        .value_or(Themes::defaultAccent(stored.theme));
    stored.isDarkMode = preferences.isDarkMode();
    return stored;
}

ThemeManager::ThemeManager() {
    const Stored stored = readStored(Preferences::shared());
    m_themeName = stored.theme;
    m_isDarkMode = stored.isDarkMode;
    m_accent = stored.accent;
    m_colors = ThemeColors::forTheme(m_themeName, m_isDarkMode, m_accent);
}

void ThemeManager::setTheme(ThemeName theme) {
    m_themeName = theme;
    m_accent = Themes::defaultAccent(theme);
    Preferences::shared().setValue(Preferences::themeNameKey, Themes::rawValue(theme));
    Preferences::shared().setValue(Preferences::themeAccentKey, m_accent);
    updateColors();
}

void ThemeManager::setAccent(const QString& accentKey) {
    m_accent = accentKey;
    Preferences::shared().setValue(Preferences::themeAccentKey, accentKey);
    updateColors();
}

void ThemeManager::setDarkMode(bool isDarkMode) {
    // Asked on every activation of a window: the settings file is written only on a change.
    Preferences& preferences = Preferences::shared();
    if (preferences.storedBoolean(Preferences::isDarkModeKey) != isDarkMode) {
        preferences.setValue(Preferences::isDarkModeKey, isDarkMode);
    }
    // The desktop's appearance is asked again each time a window becomes active; restyling every
    // widget for an answer that changes nothing would cost a noticeable pause each time.
    if (isDarkMode == m_isDarkMode) {
        return;
    }
    m_isDarkMode = isDarkMode;
    updateColors();
}

void ThemeManager::updateColors() {
    m_colors = ThemeColors::forTheme(m_themeName, m_isDarkMode, m_accent);
    Q_EMIT changed();
}
