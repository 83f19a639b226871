#pragma once

#include <chrono>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "support/Await.h"

// The real program with this test's profile and keyring and a runtime folder of its own: a
// first start that stays running, and later starts that hand their arguments to it and end.
class ProgramProcess {
public:
    struct Ended {
        int exitCode = -1;  // -1: crashed or did not end in time
        QString error;      // what it printed on standard error
    };

    ProgramProcess() { environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path()); }

    ~ProgramProcess() {
        first.terminate();
        if (!first.waitForFinished(5000)) {
            first.kill();
            first.waitForFinished(5000);
        }
    }

    // Starts the first one and waits until it listens for later starts.
    bool startFirst(const QStringList& arguments) {
        using namespace std::chrono_literals;
        first.setProcessEnvironment(environment);
        first.setProcessChannelMode(QProcess::ForwardedChannels);
        first.start(QStringLiteral(TALLYHAND_PROGRAM), arguments);
        return first.waitForStarted(5000) &&
               testing_support::waitUntil(
                   [&] {
                       return QFile::exists(runtime.filePath(QStringLiteral("tallyhand.socket")));
                   },
                   15s);
    }

    // `workingFolder`: where the later start runs; empty: this process's folder.
    Ended runLater(const QStringList& arguments, const QString& workingFolder = {}) {
        QProcess later;
        later.setProcessEnvironment(environment);
        later.setWorkingDirectory(workingFolder);
        later.start(QStringLiteral(TALLYHAND_PROGRAM), arguments);
        // The hand-over needs the first program's event loop, not ours.
        if (!later.waitForFinished(15000)) {
            later.kill();
            later.waitForFinished();
            return {};
        }
        return {later.exitStatus() == QProcess::NormalExit ? later.exitCode() : -1,
                QString::fromLocal8Bit(later.readAllStandardError())};
    }

    QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcess first;
};
