#include "platform/linux/XdgAutostartLoginItems.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// The Exec key's quoting: a program path with reserved characters goes in double quotes with
// `"`, `` ` ``, `$` and `\` escaped; then the key's own string escaping doubles every backslash.
QString execValue(const QString& program) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool needsQuotes = false;
    for (const QChar c : program) {
        needsQuotes = needsQuotes || reserved.contains(c);
    }
    QString quoted = program;
    if (needsQuotes) {
        quoted.clear();
        for (const QChar c : program) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                c == QLatin1Char('\\')) {
                quoted += QLatin1Char('\\');
            }
            quoted += c;
        }
        quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    return quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
}

}  // namespace

XdgAutostartLoginItems::XdgAutostartLoginItems(QString program, QString entryPath)
    : m_program(std::move(program)), m_entryPath(std::move(entryPath)) {
    if (m_entryPath.isEmpty()) {
        m_entryPath = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                      QStringLiteral("/autostart/tallyhand.desktop");
    }
}

QByteArray XdgAutostartLoginItems::entryText(const QString& program) {
    return QByteArrayLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Tallyhand\n"
               "Comment=Starts the Quillnest desktop client at login\n"
               "Exec=") +
           execValue(program).toUtf8() +
           QByteArrayLiteral(
               "\n"
               "Icon=tallyhand\n"
               "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n");
}

bool XdgAutostartLoginItems::registerProgram() {
    if (!QDir().mkpath(QFileInfo(m_entryPath).absolutePath())) {
        return false;
    }
    QSaveFile file(m_entryPath);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(entryText(m_program));
    return file.commit();
}

bool XdgAutostartLoginItems::unregisterProgram() {
    return !QFile::exists(m_entryPath) || QFile::remove(m_entryPath);
}

bool XdgAutostartLoginItems::isRegistered() const {
    return QFile::exists(m_entryPath);
}
