#pragma once

#include <chrono>

#include <QString>

#include "platform/ScreenshotLauncher.h"

// Runs `tallyhand-screencapture` as a child process. The tool is looked for next to the running
// program (a build tree) and then in the install's libexec folder ("../libexec/tallyhand").
class ProcessScreenshotLauncher final : public ScreenshotLauncher {
public:
    static inline const QString kToolName = QStringLiteral("tallyhand-screencapture");

    // `toolPath` overrides the search; empty means search.
    explicit ProcessScreenshotLauncher(QString toolPath = {});

    QCoro::Task<std::optional<int>> run(QStringList arguments) override;

    // The tool found by the search; empty when there is none.
    static QString findTool();

private:
    QString m_toolPath;
};
