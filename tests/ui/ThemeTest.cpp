/*
 * Checks parsing of hex colours and theme names, palette resolution for each theme, mode and
 * accent, and how ThemeManager reads, stores and announces choices. Colours are compared as six
 * upper-case hex digits through hexOf. readStored is fed throwaway settings files, one per case.
 * The tests on ThemeManager::shared() use Preferences::shared() and expect both to start each test
 * from defaults, with no theme name stored.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "core/Preferences.h"
#include "support/QtPrinters.h"
#include "ui/ThemeColors.h"
#include "ui/ThemeManager.h"

namespace {

// Drops the leading "#" and upper-cases the rest, so "#82aaff" becomes "82AAFF", matching the
// tables' spelling.
QString hexOf(const QColor& color) {
    return color.name(QColor::HexRgb).mid(1).toUpper();
}

// Surrounding whitespace is trimmed and a three-digit form repeats each digit, e.g. "#abc" gives
// "AABBCC". Wrong lengths, empty text and non-hex text give black in the rows listed.
TEST(Themes, HexColours) {
    const struct {
        const char* text;
        const char* rgb;
    } cases[] = {
        {"82AAFF", "82AAFF"}, {"  82aaff \n", "82AAFF"}, {"#FFF", "FFFFFF"},
        {"#abc", "AABBCC"},   {"12345", "000000"},       {"", "000000"},
        {"zz0000", "000000"}, {"FFzz00", "0000FF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hexOf(colorFromHex(QString::fromLatin1(c.text))), QString::fromLatin1(c.rgb))
            << c.text;
    }
}

// parse rejects "Monokai" although monokai is a theme, so matching is not case-insensitive for it.
// The terminal theme offers a single accent.
TEST(Themes, NamesAndAccentLists) {
    EXPECT_EQ(Themes::rawValue(ThemeName::nightOwl), QStringLiteral("night-owl"));
    EXPECT_EQ(Themes::displayName(ThemeName::squirrelsong), QStringLiteral("Nutkin"));
    EXPECT_EQ(Themes::parse(QStringLiteral("terminal")), ThemeName::terminal);
    EXPECT_FALSE(Themes::parse(QStringLiteral("Monokai")).has_value());
    EXPECT_EQ(Themes::accents(ThemeName::monokai).size(), 6);
    EXPECT_EQ(Themes::accents(ThemeName::terminal).size(), 1);
    EXPECT_EQ(Themes::accents(ThemeName::terminal).first().name, QStringLiteral("Electric Green"));
    EXPECT_NE(Themes::accents(ThemeName::monokai).first().id,
              Themes::accents(ThemeName::monokai).first().id);
    const char* defaults[] = {"pink", "blue", "lavender", "green"};
    // defaults is indexed by each theme's integer value, so its order must follow the enum's
    // values, with one entry per theme in Themes::all.
    for (ThemeName theme : Themes::all) {
        EXPECT_EQ(Themes::defaultAccent(theme),
                  QString::fromLatin1(defaults[static_cast<int>(theme)]));
    }
}

// Each case writes one settings body and checks the theme, accent and mode read back. A stored
// theme alone brings that theme's default accent. An unknown theme falls back to monokai with
// pink. Dark mode turns off only for "false", so "no" keeps the dark default.
TEST(ThemeManager, ReadsTheStoredThemeAccentAndModeWithTheirDefaults) {
    const struct {
        const char* stored;
        ThemeName theme;
        const char* accent;
        bool dark;
    } cases[] = {
        {"", ThemeName::monokai, "pink", true},
        {"themeName=night-owl", ThemeName::nightOwl, "blue", true},
        {"themeName=terminal", ThemeName::terminal, "green", true},
        {"themeName=squirrelsong\nthemeAccent=orange", ThemeName::squirrelsong, "orange", true},
        {"themeName=Solarized", ThemeName::monokai, "pink", true},
        {"isDarkMode=false", ThemeName::monokai, "pink", false},
        {"isDarkMode=no", ThemeName::monokai, "pink", true},
    };
    for (const auto& c : cases) {
        // A new temporary folder per case keeps each case from seeing another's file.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Tallyhand.conf"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("[General]\n") + c.stored + "\n");
        file.close();
        const ThemeManager::Stored stored = ThemeManager::readStored(Preferences(path));
        EXPECT_EQ(stored.theme, c.theme) << c.stored;
        EXPECT_EQ(stored.accent, QLatin1String(c.accent)) << c.stored;
        EXPECT_EQ(stored.isDarkMode, c.dark) << c.stored;
    }
}

// One expected palette: the inputs theme, dark and accent key, then the expected hex of each
// colour role. primary is also the expected ring colour.
struct PaletteCase {
    ThemeName theme;
    bool dark;
    const char* accent;
    const char* background;
    const char* card;
    const char* primary;
    const char* primaryForeground;
    const char* accentRole;
    const char* accentForeground;
};

// Background and card depend only on theme and mode, while primary follows the accent key. The
// primary's foreground changes with it, e.g. white on monokai pink but dark on monokai cyan. In
// terminal the accent role equals the primary.
TEST(Themes, PaletteResolution) {
    const PaletteCase cases[] = {
        {ThemeName::monokai, true, "pink", "272528", "2C2A2D", "FF6188", "FFFFFF", "AB9DF2",
         "171221"},
        {ThemeName::monokai, true, "cyan", "272528", "2C2A2D", "78DCE8", "2D2A32", "AB9DF2",
         "171221"},
        // An unknown key takes the first accent but still decides the text colour on it.
        {ThemeName::monokai, false, "teal", "FCFAF7", "FDFCFA", "FF6188", "FFFFFF", "AB9DF2",
         "29203C"},
        {ThemeName::terminal, false, "green", "FAFCFD", "FFFFFF", "00E5A0", "0A0E17", "00E5A0",
         "0A0E17"},
        {ThemeName::squirrelsong, true, "brick", "221B14", "28211A", "D05457", "FFFFFF", "5A82C0",
         "E5DDD0"},
        {ThemeName::squirrelsong, true, "sage", "221B14", "28211A", "7DB842", "221B14", "5A82C0",
         "E5DDD0"},
        {ThemeName::squirrelsong, false, "sage", "F2ECE2", "F7F2EA", "7DB842", "FFFFFF", "4876D1",
         "FFFFFF"},
        {ThemeName::nightOwl, false, "red", "FAFAFA", "FFFFFF", "EF5350", "FFFFFF", "EBEBEB",
         "403F53"},
        {ThemeName::nightOwl, true, "red", "011627", "0A1D2F", "EF5350", "011627", "172B3D",
         "B0C4DE"},
    };
    for (const PaletteCase& c : cases) {
        const ThemeColors colors =
            ThemeColors::forTheme(c.theme, c.dark, QString::fromLatin1(c.accent));
        const std::string where =
            Themes::rawValue(c.theme).toStdString() + (c.dark ? " dark " : " light ") + c.accent;
        EXPECT_EQ(hexOf(colors.background), QLatin1String(c.background)) << where;
        EXPECT_EQ(hexOf(colors.card), QLatin1String(c.card)) << where;
        EXPECT_EQ(hexOf(colors.primary), QLatin1String(c.primary)) << where;
        // Every row expects the focus ring to match the primary colour.
        EXPECT_EQ(hexOf(colors.ring), QLatin1String(c.primary)) << where;
        EXPECT_EQ(hexOf(colors.primaryForeground), QLatin1String(c.primaryForeground)) << where;
        EXPECT_EQ(hexOf(colors.accent), QLatin1String(c.accentRole)) << where;
        EXPECT_EQ(hexOf(colors.accentForeground), QLatin1String(c.accentForeground)) << where;
    }
    EXPECT_EQ(
        hexOf(ThemeColors::forTheme(ThemeName::monokai, true, QStringLiteral("pink")).destructive),
        QStringLiteral("FC9867"));
}

// Reading the shared manager gives dark monokai pink on a fresh install without writing the theme
// key.
TEST(ThemeManager, FreshInstallStartsDarkMonokaiPink) {
    const ThemeManager& theme = ThemeManager::shared();
    EXPECT_EQ(theme.themeName(), ThemeName::monokai);
    EXPECT_TRUE(theme.isDarkMode());
    EXPECT_EQ(theme.accent(), QStringLiteral("pink"));
    EXPECT_EQ(hexOf(theme.colors().background), QStringLiteral("272528"));
    EXPECT_FALSE(Preferences::shared().contains(Preferences::themeNameKey));
}

// An unknown stored theme falls back to monokai, while the stored light mode and the cyan accent
// still apply; 78DCE8 is the cyan primary from the palette table.
TEST(ThemeManager, StoredValuesAreReadAndUnknownThemeFallsBack) {
    Preferences::shared().setValue(Preferences::themeNameKey, QStringLiteral("solarized"));
    Preferences::shared().setValue(Preferences::isDarkModeKey, false);
    Preferences::shared().setValue(Preferences::themeAccentKey, QStringLiteral("cyan"));
    const ThemeManager& theme = ThemeManager::shared();
    EXPECT_EQ(theme.themeName(), ThemeName::monokai);
    EXPECT_FALSE(theme.isDarkMode());
    EXPECT_EQ(hexOf(theme.colors().primary), QStringLiteral("78DCE8"));
    // Nothing is rewritten until the user picks a theme.
    EXPECT_EQ(Preferences::shared().string(Preferences::themeNameKey),
              std::optional<QString>(QStringLiteral("solarized")));
}

// Switching to nightOwl after choosing cyan leaves the accent at "blue", that theme's default, and
// stores it. Three setter calls give three changed signals, and the final colours equal forTheme
// for the resulting state.
TEST(ThemeManager, SettersPersistAndAnnounceOnce) {
    ThemeManager& theme = ThemeManager::shared();
    QSignalSpy changed(&theme, &ThemeManager::changed);
    theme.setAccent(QStringLiteral("cyan"));
    theme.setTheme(ThemeName::nightOwl);
    EXPECT_EQ(theme.accent(), QStringLiteral("blue"));
    EXPECT_EQ(Preferences::shared().string(Preferences::themeNameKey),
              std::optional<QString>(QStringLiteral("night-owl")));
    EXPECT_EQ(Preferences::shared().string(Preferences::themeAccentKey),
              std::optional<QString>(QStringLiteral("blue")));
    theme.setDarkMode(false);
    EXPECT_EQ(Preferences::shared().storedBoolean(Preferences::isDarkModeKey),
              std::optional<bool>(false));
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(theme.colors(),
              ThemeColors::forTheme(ThemeName::nightOwl, false, QStringLiteral("blue")));
}

// Setting the mode that is already active emits no changed signal but still writes the value over
// a stored false. Once the stored value also matches, the same call writes nothing, so
// Preferences::changed stays silent.
TEST(ThemeManager, TheSameDarkModeAgainIsStoredWithoutARestyle) {
    ThemeManager& theme = ThemeManager::shared();
    theme.setDarkMode(true);
    Preferences::shared().setValue(Preferences::isDarkModeKey, false);
    QSignalSpy changed(&theme, &ThemeManager::changed);
    theme.setDarkMode(true);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(Preferences::shared().storedBoolean(Preferences::isDarkModeKey),
              std::optional<bool>(true));
    // The same answer again, as each activation of a window brings, writes nothing.
    QSignalSpy writes(&Preferences::shared(), &Preferences::changed);
    theme.setDarkMode(true);
    EXPECT_EQ(writes.count(), 0);
}

}  // namespace
