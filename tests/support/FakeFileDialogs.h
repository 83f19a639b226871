#pragma once

#include <optional>

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "platform/FileDialogs.h"

// File choosers that answer at once with scripted results and record what they were asked.
// `folder` stands for the user's own files, which the tests pick from and save into.
class FakeFileDialogs final : public FileDialogs {
public:
    QTemporaryDir folder;
    std::optional<QString> saveLocation;  // nullopt: the user cancels
    std::optional<QString> fileToOpen;    // nullopt: the user cancels
    QStringList suggestedNames;           // one per save dialog shown
    int openDialogs = 0;

    // Creates (or replaces) a file in `folder`; yields its path.
    QString createFile(const QString& name, const QByteArray& bytes) {
        const QString path = folder.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            qFatal("FakeFileDialogs: cannot write %s", qPrintable(path));
        }
        return path;
    }

    QCoro::Task<std::optional<QString>> chooseSaveLocation(QString suggestedName) override {
        suggestedNames.append(suggestedName);
        co_return saveLocation;
    }

    QCoro::Task<std::optional<QString>> chooseFileToOpen() override {
        ++openDialogs;
        co_return fileToOpen;
    }
};
