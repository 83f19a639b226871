#pragma once

#include <memory>

#include <QString>

#include "platform/ScreenRecorder.h"

// Records the first X screen through the recorder module, loaded on the first recording.
class LazyScreenRecorder final : public ScreenRecorder {
    Q_OBJECT

public:
    explicit LazyScreenRecorder(QObject* parent = nullptr);
    ~LazyScreenRecorder() override;

    void start(const QString& outputPath) override;
    void stop() override;

private:
    std::unique_ptr<ScreenRecorder> m_recorder;
};
