#include "platform/linux/LazyScreenRecorder.h"

#include <QFileInfo>

#include "platform/linux/HelperFiles.h"

namespace {

using CreateRecorder = ScreenRecorder* (*)();

}  // namespace

LazyScreenRecorder::LazyScreenRecorder(QObject* parent) : ScreenRecorder(parent) {}

// The recorder goes first: its worker thread is stopped before the module could ever go.
LazyScreenRecorder::~LazyScreenRecorder() {
    m_recorder.reset();
}

void LazyScreenRecorder::start(const QString& outputPath) {
    if (!m_recorder && !load()) {
        // Outcomes always arrive as signals after the call has returned.
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT failed(m_loadError); }, Qt::QueuedConnection);
        return;
    }
    m_recorder->start(outputPath);
}

void LazyScreenRecorder::stop() {
    if (m_recorder) {
        m_recorder->stop();
    }
}

bool LazyScreenRecorder::load() {
    const QString moduleName = QString::fromLatin1(kModuleName);
    QString path;
    for (const QString& candidate : helperFileCandidates(moduleName)) {
        if (QFileInfo(candidate).isFile()) {
            path = candidate;
            break;
        }
    }
    if (path.isEmpty()) {
        m_loadError = QStringLiteral("the screen recorder (%1) is not installed").arg(moduleName);
        return false;
    }
    m_module.setFileName(path);
    const auto create =
        reinterpret_cast<CreateRecorder>(m_module.resolve("tallyhand_create_screen_recorder"));
    if (create == nullptr) {
        m_loadError =
            QStringLiteral("the screen recorder cannot be loaded (%1)").arg(m_module.errorString());
        return false;
    }
    m_recorder.reset(create());
    connect(m_recorder.get(), &ScreenRecorder::started, this, &ScreenRecorder::started);
    connect(m_recorder.get(), &ScreenRecorder::failed, this, &ScreenRecorder::failed);
    connect(m_recorder.get(), &ScreenRecorder::finished, this, &ScreenRecorder::finished);
    return true;
}
