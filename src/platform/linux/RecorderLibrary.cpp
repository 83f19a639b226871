/*
 * Finds the recorder module among the helper-file candidates, loads it through one shared QLibrary
 * on the first symbol lookup, and builds recorders from its two factory functions. Later lookups
 * reuse the loaded module, and a failed lookup leaves a message in the caller's error string.
 */
#include "platform/linux/RecorderLibrary.h"

#include <unistd.h>

#include <QFileInfo>

#include "platform/linux/HelperFiles.h"

RecorderLibrary& RecorderLibrary::shared() {
    // There is one instance for the process, so the module stays loaded across recordings.
    static RecorderLibrary library;
    return library;
}

QString RecorderLibrary::findModule() {
    for (const QString& candidate : helperFileCandidates(QString::fromLatin1(kModuleName))) {
        if (QFileInfo(candidate).isFile()) {
            return candidate;
        }
    }
    return {};
}

QFunctionPointer RecorderLibrary::resolve(const char* symbol, QString& error) {
    if (!m_module.isLoaded()) {
        const QString path = findModule();
        if (path.isEmpty()) {
            error = QStringLiteral("the screen recorder (%1) is not installed")
                        .arg(QLatin1String(kModuleName));
            return nullptr;
        }
        // QLibrary::resolve loads the file on demand, so no separate load() call is made.
        m_module.setFileName(path);
    }
    const QFunctionPointer found = m_module.resolve(symbol);
    if (found == nullptr) {
        error =
            QStringLiteral("the screen recorder cannot be loaded (%1)").arg(m_module.errorString());
    }
    return found;
}

std::unique_ptr<ScreenRecorder> RecorderLibrary::screenRecorder(QString& error) {
    using Create = ScreenRecorder* (*)();
    const auto create =
        reinterpret_cast<Create>(resolve("tallyhand_create_screen_recorder", error));
    return std::unique_ptr<ScreenRecorder>(create ? create() : nullptr);
}

std::unique_ptr<ScreenRecorder> RecorderLibrary::streamRecorder(int fd, uint32_t node,
                                                                QString& error) {
    using Create = ScreenRecorder* (*)(int, uint32_t);
    const auto create =
        reinterpret_cast<Create>(resolve("tallyhand_create_stream_recorder", error));
    if (create == nullptr) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<ScreenRecorder>(create(fd, node));
}
