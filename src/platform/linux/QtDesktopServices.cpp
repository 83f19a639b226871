#include "platform/linux/QtDesktopServices.h"

#include <chrono>
#include <memory>

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

#include <QCoroProcess>

#include "core/DeleteLater.h"

bool QtDesktopServices::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

QCoro::Task<bool> QtDesktopServices::openInBrowser(QUrl url) {
    using namespace std::chrono_literals;
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        co_return openUrl(url);
    }
    // xdg-open ends at once with a status when it finds no browser. Some browsers keep it
    // running while they are open: still running after this long means one opened.
    constexpr auto kNoBrowserAnswer = 5s;
    std::unique_ptr<QProcess, DeleteLater> process(new QProcess);
    process->setProgram(opener);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    if (!co_await qCoro(*process).start()) {
        co_return false;
    }
    if (!co_await qCoro(*process).waitForFinished(kNoBrowserAnswer)) {
        // Left to run on with the browser it started, and let go of once it ends.
        QProcess* running = process.release();
        QObject::connect(running, &QProcess::finished, running, &QObject::deleteLater);
        co_return true;
    }
    co_return process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
}
