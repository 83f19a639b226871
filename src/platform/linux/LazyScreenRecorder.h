#pragma once

#include <memory>

#include <QLibrary>
#include <QString>

#include "platform/ScreenRecorder.h"

// Loads the FFmpeg recorder module on the first recording and forwards to it. FFmpeg's libraries
// cost tens of MiB and most of the start-up time; most launches never record.
class LazyScreenRecorder final : public ScreenRecorder {
    Q_OBJECT

public:
    static constexpr const char* kModuleName = "tallyhand-recorder.so";

    explicit LazyScreenRecorder(QObject* parent = nullptr);
    ~LazyScreenRecorder() override;

    void start(const QString& outputPath) override;
    void stop() override;

private:
    bool load();

    QLibrary m_module;
    std::unique_ptr<ScreenRecorder> m_recorder;
    QString m_loadError;
};
