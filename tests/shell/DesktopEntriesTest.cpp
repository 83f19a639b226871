/*
 * Checks the Linux desktop integration files and the brand images. `validate` runs
 * `desktop-file-validate` on an entry, and `readEntry` parses an entry into groups of keys. The
 * program entry's one action has two sample files put in place of `%F` and is passed through
 * `CommandLine::parse`, which must read it as a send of drops. The autostart tests register and
 * unregister an entry in a temporary folder, check how program paths are quoted, and check the
 * default entry path. The brand asset tests check which rendering serves each size, the tray
 * image, and the logo mark's fallback.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "platform/linux/XdgAutostartLoginItems.h"
#include "shell/CommandLine.h"
#include "ui/TallyhandBrandAsset.h"
#include "ui/TallyhandLogoMark.h"

namespace {

// desktop-file-validate's verdict on a file; empty when it is valid.
QString validate(const QString& path) {
    QProcess validator;
    // The path goes in the argument list, so a path with spaces reaches the tool as one argument.
    validator.start(QStringLiteral("desktop-file-validate"), {path});
    // Waits up to ten seconds. If the tool is missing or hangs, the result is a non-empty message,
    // so a caller comparing against an empty string fails and shows why.
    if (!validator.waitForFinished(10000)) {
        return QStringLiteral("desktop-file-validate did not run");
    }
    const QString output = QString::fromUtf8(validator.readAll());
    // Both a zero exit code and no "error" in the output are required, so output that only warns
    // still counts as valid.
    return validator.exitCode() == 0 && !output.contains(QLatin1String("error")) ? QString()
                                                                                 : output;
}

// A desktop entry's groups by name, each with its keys.
QMap<QString, QMap<QString, QString>> readEntry(const QString& path) {
    QFile file(path);
    // This is EXPECT rather than ASSERT because gtest's ASSERT macros need a void function. If the
    // open fails, readAll gives nothing and the map comes back empty.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QMap<QString, QMap<QString, QString>> groups;
    QString group;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line);
        if (text.startsWith(QLatin1Char('['))) {
            // Strips the brackets: "[Desktop Action x]" becomes "Desktop Action x". Keys that
            // appear before any header land under the empty group name.
            group = text.mid(1, text.size() - 2);
        } else if (text.contains(QLatin1Char('='))) {
            // The key is the text before the first '=' and the value is everything after it. So
            // "Exec=a=b" gives key "Exec" and value "a=b".
            groups[group][text.section(QLatin1Char('='), 0, 0)] = text.section(QLatin1Char('='), 1);
        }
    }
    return groups;
}

TEST(ProgramEntry, IsValidAndItsSendActionHandsTheFilesOverAsDrops) {
    const QString path = QStringLiteral(TALLYHAND_DESKTOP_ENTRY);
    EXPECT_EQ(validate(path), QString());
    const auto groups = readEntry(path);
    // The link handler keeps its own command.
    EXPECT_EQ(groups[QStringLiteral("Desktop Entry")][QStringLiteral("Exec")],
              QStringLiteral("tallyhand %u"));
    // Actions is a ';'-terminated list. SkipEmptyParts drops the empty piece after the last ';',
    // so "x;" gives ["x"].
    const QStringList actions =
        groups[QStringLiteral("Desktop Entry")][QStringLiteral("Actions")].split(
            QLatin1Char(';'), Qt::SkipEmptyParts);
    ASSERT_EQ(actions.size(), 1);
    // Each action's keys live in a group named "Desktop Action " followed by its id.
    const auto send = groups[QStringLiteral("Desktop Action ") + actions.first()];
    EXPECT_EQ(send[QStringLiteral("Name")], QStringLiteral("Send to Quillnest"));

    // The desktop puts the chosen files where %F stands.
    QStringList command = send[QStringLiteral("Exec")].split(QLatin1Char(' '));
    // Removing the program name leaves only the arguments, in the form `CommandLine::parse`
    // receives them.
    ASSERT_EQ(command.takeFirst(), QStringLiteral("tallyhand"));
    const qsizetype files = command.indexOf(QStringLiteral("%F"));
    ASSERT_GE(files, 0);
    // `%F` expands to one argument per file, so both paths are spliced in where it stood. The
    // second path contains a space but is still one argument.
    command.replace(files, QStringLiteral("/home/u/a.txt"));
    command.insert(files + 1, QStringLiteral("/home/u/b c.png"));
    const CommandLine line = CommandLine::parse(command);
    ASSERT_TRUE(line.sending.has_value()) << line.error.toStdString();
    EXPECT_EQ(line.sending->to, CommandLine::Sending::To::drops);
    EXPECT_EQ(line.sending->paths,
              (QStringList{QStringLiteral("/home/u/a.txt"), QStringLiteral("/home/u/b c.png")}));
}

TEST(XdgAutostart, RegisteringWritesAValidEntryAndUnregisteringRemovesIt) {
    QTemporaryDir dir;
    // The second path holds a space, a double quote and a dollar sign, all of which must be quoted
    // in Exec for the entry to validate.
    for (const QString& program :
         {QStringLiteral("/usr/bin/tallyhand"), QStringLiteral("/opt/My Apps/tally\"hand$1")}) {
        // On the first pass the autostart subfolder does not yet exist inside the fresh temporary
        // folder.
        const QString entry = dir.filePath(QStringLiteral("autostart/tallyhand.desktop"));
        XdgAutostartLoginItems items(program, entry);
        EXPECT_FALSE(items.isRegistered());
        EXPECT_TRUE(items.registerProgram());
        EXPECT_TRUE(items.isRegistered());
        EXPECT_EQ(validate(entry), QString()) << program.toStdString();
        EXPECT_TRUE(items.unregisterProgram());
        EXPECT_FALSE(items.isRegistered());
        // A second unregister, with no file left, still reports success.
        EXPECT_TRUE(items.unregisterProgram());  // nothing to remove is fine
    }
}

TEST(XdgAutostart, QuotesAProgramPathWithReservedCharacters) {
    const QByteArray text =
        XdgAutostartLoginItems::entryText(QStringLiteral("/opt/My Apps/tally\"hand$1"));
    // Two layers of escaping show here. Inside the quoted argument, `"` and `$` gain a backslash,
    // and then the string value doubles each backslash. So `"` ends up written as `\\"` in the
    // file.
    EXPECT_TRUE(text.contains("\nExec=\"/opt/My Apps/tally\\\\\"hand\\\\$1\"\n")) << text.data();
    // A path without reserved characters is written bare, with no quotes.
    EXPECT_TRUE(XdgAutostartLoginItems::entryText(QStringLiteral("/usr/bin/tallyhand"))
                    .contains("\nExec=/usr/bin/tallyhand\n"));
}

TEST(XdgAutostart, DefaultsToTheUsersAutostartFolder) {
    const XdgAutostartLoginItems items(QStringLiteral("/usr/bin/tallyhand"));
    // On Linux the generic config location is normally the user's ~/.config folder.
    EXPECT_EQ(items.entryPath(),
              QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                  QStringLiteral("/autostart/tallyhand.desktop"));
}

TEST(BrandAsset, EachSizeIsDrawnFromTheSmallestRenderingThatCoversIt) {
    // Each pair is a requested pixel size and the expected rendering edge. For example, 17 is
    // served by 22, the next rendering up, and 999, beyond the largest, gets 256.
    const std::pair<int, int> cases[] = {{1, 16},   {16, 16},   {17, 22},  {36, 48},
                                         {65, 128}, {200, 256}, {999, 256}};
    for (const auto& [pixels, rendering] : cases) {
        const std::optional<QImage>& logo = TallyhandBrandAsset::logo(pixels);
        ASSERT_TRUE(logo.has_value()) << pixels;
        EXPECT_EQ(logo->size(), QSize(rendering, rendering)) << pixels;
    }
    // QList comparison is ordered, so the icon must offer exactly these five sizes in this order.
    EXPECT_EQ(TallyhandBrandAsset::windowIcon().availableSizes(),
              (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}}));
}

TEST(BrandAsset, TheTrayImageIsTheLogoScaledToSize) {
    // 18 logical pixels at a device pixel ratio of 2.0 make a 36×36 image.
    const std::optional<QImage> image = TallyhandBrandAsset::statusBarImage(18, 2.0);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->size(), QSize(36, 36));
    EXPECT_EQ(image->devicePixelRatio(), 2.0);
    // Periwinkle near the edge of the tile: opaque, clearly more blue than red or green.
    const QColor tile = image->pixelColor(18, 31);
    EXPECT_EQ(tile.alpha(), 255);
    EXPECT_GT(tile.blue(), tile.red() + 40);
    EXPECT_GT(tile.blue(), tile.green() + 40);
}

TEST(BrandAsset, WithoutTheLogoThereIsNoTrayImageAndTheMarkShowsTheFallback) {
    // With no logo image supplied, there is no tray image at all.
    EXPECT_EQ(TallyhandBrandAsset::statusBarImage(std::nullopt, 18), std::nullopt);

    TallyhandLogoMark withLogo(40);
    EXPECT_FALSE(withLogo.showsFallback());
    // Passing nullopt as the logo forces the fallback drawing.
    TallyhandLogoMark fallback(40, std::nullopt);
    EXPECT_TRUE(fallback.showsFallback());
    EXPECT_EQ(fallback.size(), QSize(40, 40));
    EXPECT_EQ(fallback.accessibleName(), QStringLiteral("quillNest"));
    // The logo fills the square; the fallback leaves a fifth of it empty on every side.
    const QImage drawn = fallback.grab().toImage();
    // A fifth of 40 is 8, so (3, 3) lies in the empty border and shows the window background.
    EXPECT_EQ(drawn.pixelColor(3, 3), fallback.palette().color(QPalette::Window));
    const QImage logoDrawn = withLogo.grab().toImage();
    // The centre of the real logo is drawn, so it differs from the background.
    EXPECT_NE(logoDrawn.pixelColor(20, 20), withLogo.palette().color(QPalette::Window));
}

}  // namespace
