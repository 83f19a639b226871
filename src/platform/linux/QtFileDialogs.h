#pragma once

#include "platform/FileDialogs.h"

// The file choosers of Qt (or of the desktop's platform theme), shown application-modal and
// awaited through their `finished` signal instead of a nested event loop.
class QtFileDialogs final : public FileDialogs {
public:
    QCoro::Task<std::optional<QString>> chooseSaveLocation(QString suggestedName) override;
    QCoro::Task<std::optional<QString>> chooseFileToOpen() override;
};
