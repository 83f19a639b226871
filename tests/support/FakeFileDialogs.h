#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "platform/FileDialogs.h"

// File choosers that answer at once with scripted results and record what they were asked.
class FakeFileDialogs final : public FileDialogs {
public:
    std::optional<QString> saveLocation;  // nullopt: the user cancels
    std::optional<QString> fileToOpen;    // nullopt: the user cancels
    QStringList suggestedNames;           // one per save dialog shown
    int openDialogs = 0;

    QCoro::Task<std::optional<QString>> chooseSaveLocation(QString suggestedName) override {
        suggestedNames.append(suggestedName);
        co_return saveLocation;
    }

    QCoro::Task<std::optional<QString>> chooseFileToOpen() override {
        ++openDialogs;
        co_return fileToOpen;
    }
};
