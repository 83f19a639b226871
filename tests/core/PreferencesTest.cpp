/*
 * Exercises Preferences against a settings file in a temporary directory. A parameterised table
 * checks each typed getter's default when its key is absent and its result for stored or malformed
 * text. Fixture tests then check the raw readers, that writes persist into a fresh Preferences on
 * the same path, and that every setValue emits changed with its key and value. They also check
 * that writing a value equal to what is stored leaves the file alone. The last test uses the
 * shared instance under XDG_CONFIG_HOME.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <ostream>
#include <string>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "core/Preferences.h"

namespace {

using Reader = std::function<QVariant(const Preferences&)>;

// One table row: a test name, the raw lines placed under [General], the getter to call, and the
// value it must return.
struct ReadCase {
    const char* name;
    const char* stored;  // the file's [General] lines; empty: a fresh installation
    Reader read;
    QVariant expected;
};

void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

// Wraps a const getter as a Reader that boxes its result in a QVariant, so bool and QString
// getters fit one column and compare against the expected QVariant.
template <typename Value>
Reader reader(Value (Preferences::*member)() const) {
    return [member](const Preferences& preferences) {
        return QVariant::fromValue((preferences.*member)());
    };
}

class PreferencesFile : public testing::Test {
protected:
    // Each fixture instance uses one file inside its own temporary directory, which QTemporaryDir
    // removes when the fixture is destroyed.
    QString path() const { return dir_.filePath(QStringLiteral("Tallyhand.conf")); }

    void writeFile(const QByteArray& lines) {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The section header is always written, so an empty lines argument yields a file with no
        // keys, which the table treats as a fresh installation.
        file.write("[General]\n" + lines + "\n");
    }

private:
    QTemporaryDir dir_;
};

class PreferenceReaders : public PreferencesFile, public testing::WithParamInterface<ReadCase> {};

TEST_P(PreferenceReaders, ApplyEachKeysRuleForAbsentAndStoredValues) {
    const ReadCase& c = GetParam();
    writeFile(c.stored);
    // The file is written before Preferences is built from the path, so the getters see the stored
    // lines.
    const Preferences preferences(path());
    // The stored text is printed with a failure because the row name alone does not show the
    // input.
    EXPECT_EQ(c.read(preferences), c.expected) << "stored: " << c.stored;
}

// Shared expected values for the boolean rows.
const QVariant yes(true);
const QVariant no(false);
QVariant text(const char* value) {
    return QVariant(QString::fromUtf8(value));
}

// The rows fix per-key rules. showInDockAtLaunch shows unless the value is literally false, so "1"
// still shows, while showInDockSetting defaults to off. isDarkMode and clipboardSync ignore text
// other than true or false and keep their defaults of true and false. An unknown themeMode reads
// as system.
INSTANTIATE_TEST_SUITE_P(
    Preferences, PreferenceReaders,
    testing::Values(
        // A fresh installation.
        ReadCase{"fresh_api", "", reader(&Preferences::apiBaseURL),
                 text("https://api.quillnest.app")},
        ReadCase{"fresh_launch_at_login", "", reader(&Preferences::launchAtLogin), no},
        ReadCase{"fresh_dock_at_launch_shown", "", reader(&Preferences::showInDockAtLaunch), yes},
        ReadCase{"fresh_dock_toggle_off", "", reader(&Preferences::showInDockSetting), no},
        ReadCase{"fresh_clipboard_sync", "", reader(&Preferences::clipboardSync), no},
        ReadCase{"fresh_auto_share", "", reader(&Preferences::autoShareLink), yes},
        ReadCase{"fresh_capture_sound", "", reader(&Preferences::captureSound), yes},
        ReadCase{"fresh_theme_mode", "", reader(&Preferences::themeMode), text("system")},
        ReadCase{"fresh_dark", "", reader(&Preferences::isDarkMode), yes},
        // Stored values.
        ReadCase{"api", "apiBaseURL=http://127.0.0.1:8787", reader(&Preferences::apiBaseURL),
                 text("http://127.0.0.1:8787")},
        ReadCase{"launch_at_login", "launchAtLogin=true", reader(&Preferences::launchAtLogin), yes},
        ReadCase{"dock_false_hides_at_launch", "showInDock=false",
                 reader(&Preferences::showInDockAtLaunch), no},
        ReadCase{"dock_not_boolean_shows_at_launch", "showInDock=1",
                 reader(&Preferences::showInDockAtLaunch), yes},
        ReadCase{"dock_true_toggle", "showInDock=true", reader(&Preferences::showInDockSetting),
                 yes},
        ReadCase{"clipboard_sync", "clipboardSync=true", reader(&Preferences::clipboardSync), yes},
        ReadCase{"auto_share_false", "autoShareLink=false", reader(&Preferences::autoShareLink),
                 no},
        ReadCase{"capture_sound_false", "captureSound=false", reader(&Preferences::captureSound),
                 no},
        ReadCase{"theme_mode_light", "themeMode=light", reader(&Preferences::themeMode),
                 text("light")},
        ReadCase{"theme_mode_unknown", "themeMode=sepia", reader(&Preferences::themeMode),
                 text("system")},
        ReadCase{"light", "isDarkMode=false", reader(&Preferences::isDarkMode), no},
        // Text that is not what the key holds.
        ReadCase{"dark_not_boolean", "isDarkMode=no", reader(&Preferences::isDarkMode), yes},
        ReadCase{"dark_number", "isDarkMode=0", reader(&Preferences::isDarkMode), yes},
        ReadCase{"sync_not_boolean", "clipboardSync=yes", reader(&Preferences::clipboardSync), no}),
    [](const testing::TestParamInfo<ReadCase>& row) { return std::string(row.param.name); });

TEST_F(PreferencesFile, RawReadersTellAbsentFromFalseAndFromOtherText) {
    // clipboardSync=1 is present but not a boolean, so storedBoolean gives nullopt and boolean
    // falls back to false. autoShareLink is absent, so contains, object and storedBoolean all
    // report nothing.
    writeFile("showInDock=false\nthemeName=terminal\nclipboardSync=1");
    const Preferences preferences(path());

    EXPECT_FALSE(preferences.contains(Preferences::autoShareLinkKey));
    EXPECT_FALSE(preferences.object(Preferences::autoShareLinkKey).isValid());
    EXPECT_EQ(preferences.storedBoolean(Preferences::autoShareLinkKey), std::nullopt);

    EXPECT_TRUE(preferences.contains(Preferences::showInDockKey));
    EXPECT_EQ(preferences.storedBoolean(Preferences::showInDockKey), false);

    EXPECT_EQ(preferences.storedBoolean(Preferences::clipboardSyncKey), std::nullopt);
    EXPECT_FALSE(preferences.boolean(Preferences::clipboardSyncKey));

    EXPECT_EQ(preferences.string(Preferences::themeNameKey), QStringLiteral("terminal"));
    // For an absent key, string returns nullopt rather than an empty string.
    EXPECT_EQ(preferences.string(Preferences::apiBaseURLKey), std::nullopt);
}

TEST_F(PreferencesFile, WritesReachTheFileAndSurviveARestart) {
    {
        // Scoped so that this instance is gone before the restarted one reads the file.
        Preferences preferences(path());
        preferences.setValue(Preferences::autoShareLinkKey, false);
        preferences.setValue(Preferences::showInDockKey, true);
        // The value holds a comma and surrounding spaces, text an INI writer may quote or trim;
        // the restarted read must return it unchanged.
        preferences.setValue(Preferences::apiBaseURLKey, QStringLiteral(" http://a, b/ "));
        preferences.setValue(Preferences::themeAccentKey, QStringLiteral("blue"));
        // Read back before any restart, while the values may still carry their own types.
        EXPECT_FALSE(preferences.autoShareLink());
        EXPECT_TRUE(preferences.showInDockAtLaunch());
    }
    // A second Preferences on the same path can only see what reached the disk.
    const Preferences restarted(path());
    EXPECT_TRUE(restarted.contains(Preferences::autoShareLinkKey));
    // The stored false survives as false, distinct from the absent key's default of true.
    EXPECT_FALSE(restarted.autoShareLink());
    EXPECT_TRUE(restarted.showInDockAtLaunch());
    // Once written true, the dock key reads true through both the launch getter and the setting
    // getter.
    EXPECT_TRUE(restarted.showInDockSetting());
    EXPECT_EQ(restarted.apiBaseURL(), QStringLiteral(" http://a, b/ "));
    EXPECT_EQ(restarted.string(Preferences::themeAccentKey), QStringLiteral("blue"));
}

TEST_F(PreferencesFile, EveryWriteSignalsItsKeyAndValueEvenWhenUnchanged) {
    Preferences preferences(path());
    // changed carries the key as its first argument and the new value as its second.
    QSignalSpy spy(&preferences, &Preferences::changed);

    preferences.setValue(Preferences::clipboardSyncKey, true);
    // Same key and value as the previous write, yet it still signals, so the spy counts three.
    preferences.setValue(Preferences::clipboardSyncKey, true);
    preferences.setValue(Preferences::themeNameKey, QStringLiteral("terminal"));

    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(0).at(0).toString(), Preferences::clipboardSyncKey);
    EXPECT_EQ(spy.at(1).at(0).toString(), Preferences::clipboardSyncKey);
    EXPECT_EQ(spy.at(1).at(1), QVariant(true));
    EXPECT_EQ(spy.at(2).at(0).toString(), Preferences::themeNameKey);
    EXPECT_EQ(spy.at(2).at(1), QVariant(QStringLiteral("terminal")));
}

// The file is replaced through a rename on every write: a new inode tells a write happened.
ino_t inodeOf(const QString& path) {
    struct stat status {};
    // Returns 0 when stat fails, for example when the file does not exist yet.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

TEST_F(PreferencesFile, AnUnchangedValueIsNotWrittenAgainAlsoAfterARestart) {
    {
        Preferences preferences(path());
        preferences.setValue(Preferences::isDarkModeKey, false);
        preferences.setValue(Preferences::sessionOriginKey, QStringLiteral("http://127.0.0.1:1"));
        // Taken after the first writes, so the file exists and any rewrite would show up as a
        // different inode.
        const ino_t written = inodeOf(path());
        preferences.setValue(Preferences::isDarkModeKey, false);
        preferences.setValue(Preferences::sessionOriginKey, QStringLiteral("http://127.0.0.1:1"));
        EXPECT_EQ(inodeOf(path()), written);
    }
    // Read back from the file the values are text.
    Preferences restarted(path());
    const ino_t written = inodeOf(path());
    // Bool false must count as equal to the stored text false here, or this write would replace
    // the file.
    restarted.setValue(Preferences::isDarkModeKey, false);
    restarted.setValue(Preferences::sessionOriginKey, QStringLiteral("http://127.0.0.1:1"));
    EXPECT_EQ(inodeOf(path()), written);

    // A real change must rewrite the file, and a new reader on the path sees the new value.
    restarted.setValue(Preferences::isDarkModeKey, true);
    EXPECT_NE(inodeOf(path()), written);
    EXPECT_TRUE(Preferences(path()).isDarkMode());
}

TEST(SharedPreferences, LiveInTheUsersConfigFolder) {
    // The expected location is the app's folder under XDG_CONFIG_HOME. The write makes sure the
    // file exists before it is opened.
    const QString expected = QDir(qEnvironmentVariable("XDG_CONFIG_HOME"))
                                 .filePath(QStringLiteral("Quillnest/Tallyhand.conf"));
    Preferences::shared().setValue(Preferences::clipboardSyncKey, true);

    EXPECT_EQ(Preferences::shared().filePath(), expected);
    QFile file(expected);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Checks the text on disk: a bool is stored as the word true.
    EXPECT_TRUE(file.readAll().contains("clipboardSync=true"));
}

}  // namespace
