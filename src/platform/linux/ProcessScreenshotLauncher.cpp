#include "platform/linux/ProcessScreenshotLauncher.h"

#include <memory>

#include <QFileInfo>
#include <QProcess>

#include <QCoroProcess>

#include "core/DeleteLater.h"
#include "platform/linux/HelperFiles.h"

namespace {

using namespace std::chrono_literals;

// The area and window modes wait for the user; a selection left open this long is abandoned,
// so a forgotten overlay cannot keep a task of ours suspended for ever.
constexpr auto kToolTimeLimit = 10min;

bool isExecutableFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

}  // namespace

ProcessScreenshotLauncher::ProcessScreenshotLauncher(QString toolPath)
    : m_toolPath(std::move(toolPath)) {}

QString ProcessScreenshotLauncher::findTool() {
    for (const QString& candidate : helperFileCandidates(kToolName)) {
        if (isExecutableFile(candidate)) {
            return candidate;
        }
    }
    return {};
}

QCoro::Task<std::optional<int>> ProcessScreenshotLauncher::run(QStringList arguments) {
    const QString tool = m_toolPath.isEmpty() ? findTool() : m_toolPath;
    if (tool.isEmpty()) {
        co_return std::nullopt;
    }
    std::unique_ptr<QProcess, DeleteLater> process(new QProcess);
    // No pipes: the area mode leaves a child behind that serves the clipboard after the exit,
    // and the tool's own error lines belong on our standard error.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProgram(tool);
    process->setArguments(arguments);
    if (!co_await qCoro(*process).start()) {
        co_return std::nullopt;
    }
    if (!co_await qCoro(*process).waitForFinished(kToolTimeLimit)) {
        process->kill();
        co_await qCoro(*process).waitForFinished(5s);
        co_return -1;
    }
    if (process->exitStatus() != QProcess::NormalExit) {
        co_return -1;
    }
    co_return process->exitCode();
}
