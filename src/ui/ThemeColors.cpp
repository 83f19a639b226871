/*
 * Resolves the colour themes from fixed tables: theme names and keys, each theme's accent list,
 * and one palette column per theme and mode. `forTheme` takes the column for the theme and mode,
 * and fills primary and ring from the chosen accent. It picks the text colour on the accent by a
 * rule for each theme, and a column's empty accent roles follow the primary. Every colour is hex
 * text turned into a QColor by `colorFromHex`.
 */
#include "ui/ThemeColors.h"

namespace {

struct ThemeInfo {
    ThemeName theme;
    const char* rawValue;
    const char* displayName;
};

// Rows are in enum order, because infoOf indexes this array by the enum's value.
constexpr ThemeInfo kThemes[] = {
    {ThemeName::monokai, "monokai", "Monochrome"},
    {ThemeName::nightOwl, "night-owl", "Shade"},
    {ThemeName::squirrelsong, "squirrelsong", "Nutkin"},
    {ThemeName::terminal, "terminal", "Terminal"},
};

// Precondition: `theme` is one of the four enumerators, because its value is used directly as the
// index.
const ThemeInfo& infoOf(ThemeName theme) {
    return kThemes[static_cast<int>(theme)];
}

struct AccentRow {
    ThemeName theme;
    const char* name;
    const char* value;
    const char* hex;
};

// Grouped by theme, and the first row of each theme is its default for both `accents` and
// `defaultAccent`. `value` keys repeat across themes (purple, green) and are unique only within
// one theme.
constexpr AccentRow kAccents[] = {
    {ThemeName::monokai, "Pink", "pink", "FF6188"},
    {ThemeName::monokai, "Orange", "orange", "FC9867"},
    {ThemeName::monokai, "Yellow", "yellow", "FFD866"},
    {ThemeName::monokai, "Green", "green", "A9DC76"},
    {ThemeName::monokai, "Cyan", "cyan", "78DCE8"},
    {ThemeName::monokai, "Purple", "purple", "AB9DF2"},
    {ThemeName::nightOwl, "Blue", "blue", "82AAFF"},
    {ThemeName::nightOwl, "Purple", "purple", "C792EA"},
    {ThemeName::nightOwl, "Green", "green", "ADDB67"},
    {ThemeName::nightOwl, "Teal", "teal", "7FDBCA"},
    {ThemeName::nightOwl, "Orange", "orange", "F78C6C"},
    {ThemeName::nightOwl, "Red", "red", "EF5350"},
    {ThemeName::squirrelsong, "Lavender", "lavender", "AF9FC7"},
    {ThemeName::squirrelsong, "Sage", "sage", "7DB842"},
    {ThemeName::squirrelsong, "Blue", "blue", "6B96E0"},
    {ThemeName::squirrelsong, "Copper", "copper", "D99A66"},
    {ThemeName::squirrelsong, "Teal", "teal", "4DAA9E"},
    {ThemeName::squirrelsong, "Brick", "brick", "D05457"},
    {ThemeName::terminal, "Electric Green", "green", "00E5A0"},
};

// The fixed roles of one (theme, mode) column; primary, primaryForeground and ring come from
// the accent. An empty `accent` means the accent role follows the chosen accent too.
struct PaletteColumn {
    ThemeName theme;
    bool dark;
    const char* background;
    const char* foreground;
    const char* card;
    const char* cardForeground;
    const char* secondary;
    const char* secondaryForeground;
    const char* muted;
    const char* mutedForeground;
    const char* accent;
    const char* accentForeground;
    const char* destructive;
    const char* border;
};

constexpr const char* kWhite = "FFFFFF";

// One column per theme and mode, and forTheme takes the first match. The terminal columns leave
// accent and its foreground empty, so both take the chosen accent.
constexpr PaletteColumn kPalette[] = {
    {ThemeName::monokai, true, "272528", "F8F8F2", "2C2A2D", "F8F8F2", "3E3B3F", "EDEDDE", "39363A",
     "8D8C86", "AB9DF2", "171221", "FC9867", "3E3B3F"},
    {ThemeName::monokai, false, "FCFAF7", "2D2A2C", "FDFCFA", "2D2A2C", "EBE7E0", "3B3539",
     "EFECE7", "797276", "AB9DF2", "29203C", "FC9867", "DCD8CE"},
    {ThemeName::nightOwl, true, "011627", "D6DEEB", "0A1D2F", "D6DEEB", "1D3B53", "B0C4DE",
     "1D3B53", "637777", "172B3D", "B0C4DE", "EF5350", "1B2D3B"},
    {ThemeName::nightOwl, false, "FAFAFA", "403F53", "FFFFFF", "403F53", "F0F0F0", "403F53",
     "F0F0F0", "989FB1", "EBEBEB", "403F53", "BC5454", "E0E0E0"},
    {ThemeName::squirrelsong, true, "221B14", "BAA88E", "28211A", "BAA88E", "332B24", "ADA090",
     "2E2720", "7A6E60", "5A82C0", "E5DDD0", "C44E52", "332B24"},
    {ThemeName::squirrelsong, false, "F2ECE2", "4D3E30", "F7F2EA", "4D3E30", "E5DDD2", "4D3E30",
     "EAE3D8", "7E7060", "4876D1", kWhite, "B8383B", "DBD3C6"},
    {ThemeName::terminal, true, "0A0E17", "E2E8F0", "111827", "E2E8F0", "1E293B", "E2E8F0",
     "1E293B", "64748B", "", "", "EF4444", "1E293B"},
    {ThemeName::terminal, false, "FAFCFD", "1A2433", kWhite, "1A2433", "EDF2F7", "1A2433", "EDF2F7",
     "6B7A8F", "", "", "DC2626", "E1E8ED"},
};

QColor hex(const char* text) {
    return colorFromHex(QString::fromLatin1(text));
}

QColor primaryColorFor(ThemeName theme, const QString& accentKey) {
    const QList<AccentColor> list = Themes::accents(theme);
    for (const AccentColor& accent : list) {
        if (accent.value == accentKey) {
            return accent.color;
        }
    }
    // An unknown key falls back to the theme's first accent.
    return list.first().color;
}

QColor primaryForegroundFor(ThemeName theme, bool isDarkMode, const QString& accentKey) {
    switch (theme) {
        case ThemeName::monokai: {
            // Only these three Monokai keys get dark text. The key decides, so an unknown key
            // still gets white even though its colour has fallen back to the first accent.
            const bool lightAccent = accentKey == QLatin1String("yellow") ||
                                     accentKey == QLatin1String("green") ||
                                     accentKey == QLatin1String("cyan");
            return hex(lightAccent ? "2D2A32" : kWhite);
        }
        case ThemeName::nightOwl:
            return hex(isDarkMode ? "011627" : kWhite);
        case ThemeName::squirrelsong:
            // For Squirrelsong the text is white in light mode and on brick in dark mode, and
            // otherwise it is the dark column's background hex.
            return hex(!isDarkMode || accentKey == QLatin1String("brick") ? kWhite : "221B14");
        case ThemeName::terminal:
            return hex("0A0E17");
    }
    // Reached only for a value outside the four enumerators.
    return hex(kWhite);
}

}  // namespace

namespace Themes {

QString rawValue(ThemeName theme) {
    return QString::fromLatin1(infoOf(theme).rawValue);
}

QString displayName(ThemeName theme) {
    return QString::fromLatin1(infoOf(theme).displayName);
}

// Exact, case-sensitive match on the stored key; any other text gives nothing.
std::optional<ThemeName> parse(const QString& raw) {
    for (const ThemeInfo& info : kThemes) {
        if (raw == QLatin1String(info.rawValue)) {
            return info.theme;
        }
    }
    return std::nullopt;
}

QList<AccentColor> accents(ThemeName theme) {
    QList<AccentColor> list;
    for (const AccentRow& row : kAccents) {
        if (row.theme == theme) {
            // A fresh id on every call means two lists of the same theme never share ids, so
            // compare accents by `value`.
            list.append({QUuid::createUuid(), QString::fromUtf8(row.name),
                         QString::fromLatin1(row.value), hex(row.hex)});
        }
    }
    return list;
}

QString defaultAccent(ThemeName theme) {
    for (const AccentRow& row : kAccents) {
        if (row.theme == theme) {
            return QString::fromLatin1(row.value);
        }
    }
    // Reached only for a theme with no rows in kAccents.
    return {};
}

}  // namespace Themes

QColor colorFromHex(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    // Trimming stops at letters and digits, so "#1a2b3c" and " 1a2b3c;" both become "1a2b3c".
    while (start < end && !text.at(start).isLetterOrNumber()) {
        ++start;
    }
    while (end > start && !text.at(end - 1).isLetterOrNumber()) {
        --end;
    }
    const QString trimmed = text.mid(start, end - start);
    // Scans like a hex scanner: up to the first non-hex digit, 0 when nothing scans.
    quint64 value = 0;
    for (const QChar c : trimmed) {
        const int digit = QStringLiteral("0123456789abcdef").indexOf(c.toLower());
        if (digit < 0) {
            break;
        }
        // Example: "1a2b3c" scans to 0x1A2B3C, which gives red 26, green 43 and blue 60.
        value = value * 16 + static_cast<quint64>(digit);
    }
    // The trimmed length, not the number of digits scanned, picks the form.
    if (trimmed.size() == 6) {
        return QColor::fromRgb((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
    }
    if (trimmed.size() == 3) {
        // Multiplying by 17 repeats each digit: "abc" gives 170, 187 and 204.
        return QColor::fromRgb(((value >> 8) & 0xF) * 17, ((value >> 4) & 0xF) * 17,
                               (value & 0xF) * 17);
    }
    return QColor::fromRgb(0, 0, 0);
}

ThemeColors ThemeColors::forTheme(ThemeName theme, bool isDarkMode, const QString& accentKey) {
    const QColor p = primaryColorFor(theme, accentKey);
    const QColor pf = primaryForegroundFor(theme, isDarkMode, accentKey);
    for (const PaletteColumn& c : kPalette) {
        if (c.theme != theme || c.dark != isDarkMode) {
            continue;
        }
        // An empty accent text in the column is what makes accent and its foreground copy the
        // primary pair.
        const bool accentFollowsPrimary = *c.accent == '\0';
        // The initialiser order must match ThemeColors' fields, and ring always repeats the
        // primary.
        return {hex(c.background),
                hex(c.foreground),
                hex(c.card),
                hex(c.cardForeground),
                p,
                pf,
                hex(c.secondary),
                hex(c.secondaryForeground),
                hex(c.muted),
                hex(c.mutedForeground),
                accentFollowsPrimary ? p : hex(c.accent),
                accentFollowsPrimary ? pf : hex(c.accentForeground),
                hex(c.destructive),
                hex(c.border),
                p};
    }
    // Reached only for a theme without a column, and every colour is then an invalid QColor.
    return {};
}
