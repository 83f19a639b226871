/*
 * Shared support for the capture tests: builders for JSON capture records, CaptureItems and PNG
 * bytes, small file helpers, and a fixture. The fixture's SetUp clears the recent captures and the
 * status message on the shared AppState. It then installs fakes for the pasteboard, screenshot
 * launcher, desktop services, file dialogs and screen recorder, together with the tool-based
 * Screenshots, and records every status message change in statuses. Tests then script the
 * FakeServiceBackend's loopback server and drive the shared CaptureService.
 */
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QStringList>

#include "capture/CaptureKinds.h"
#include "capture/CaptureService.h"
#include "core/AppState.h"
#include "platform/DesktopServices.h"
#include "platform/FileDialogs.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "platform/ScreenRecorder.h"
#include "platform/ScreenshotLauncher.h"
#include "platform/Screenshots.h"
#include "platform/linux/ToolScreenshots.h"
#include "support/Await.h"
#include "support/FakeDesktopServices.h"
#include "support/FakeFileDialogs.h"
#include "support/FakePasteboard.h"
#include "support/FakeScreenRecorder.h"
#include "support/FakeScreenshotLauncher.h"
#include "support/FakeServiceBackend.h"
#include "support/QtPrinters.h"

namespace capture_testing {

using testing_support::await;
using testing_support::FakeServiceBackend;
using testing_support::FormPart;
using testing_support::RecordedRequest;
using testing_support::ScriptedResponse;

// Names parameterised cases after their `name` field.
struct CaseName {
    // Used as a gtest name generator, so every case's name must be a valid test-name identifier
    // (letters, digits, underscores).
    template <typename Param>
    std::string operator()(const testing::TestParamInfo<Param>& test) const {
        return test.param.name;
    }
};

// An answer where the server drops the connection instead of replying, for network-failure paths.
inline ScriptedResponse droppedConnection() {
    ScriptedResponse response;
    response.dropConnection = true;
    return response;
}

// The defaults make a valid PNG screenshot record, and sizeBytes is always 10. Only id, filename,
// mimeType and captureType vary.
inline QJsonObject captureJson(const QString& id, const QString& filename = QStringLiteral("a.png"),
                               const QString& mimeType = QStringLiteral("image/png"),
                               const QString& captureType = QStringLiteral("screenshot")) {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("filename"), filename},
            {QStringLiteral("mimeType"), mimeType},
            {QStringLiteral("sizeBytes"), 10},
            {QStringLiteral("captureType"), captureType},
            {QStringLiteral("createdAt"), QStringLiteral("2025-03-07T14:05:09Z")}};
}

inline CaptureItem captureItem(const QString& id, const QString& filename = QStringLiteral("a.png"),
                               const QString& mimeType = QStringLiteral("image/png")) {
    // Built through CaptureItem::fromJson, so a test item is exactly what a parsed server record
    // with these fields would give.
    return CaptureItem::fromJson(
        JsonFields(captureJson(id, filename, mimeType), QStringLiteral("t")));
}

// A real PNG encoding, 4×3 by default, so code that decodes images succeeds on it.
inline QByteArray pngBytes(int width = 4, int height = 3) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The QBuffer writes the encoded image into bytes.
    image.save(&buffer, "PNG");
    return bytes;
}

// The whole content of a file of the test's; empty when it cannot be read.
inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A failing ASSERT returns only from this helper. The calling test goes on, with the failure
    // already recorded.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// The capture service with every desktop capability faked and the API on a loopback server.
class CaptureFixture : public testing::Test {
protected:
    void SetUp() override {
        // AppState is a process-wide singleton, so whatever an earlier test left in it is cleared
        // before the fakes go in.
        AppState::shared().setRecentCaptures({});
        AppState::shared().setStatusMessage(std::nullopt);
        Platform::install<Pasteboard>(pasteboard);
        Platform::install<ScreenshotLauncher>(launcher);
        Platform::install<Screenshots>(std::make_shared<ToolScreenshots>());
        Platform::install<DesktopServices>(desktop);
        Platform::install<FileDialogs>(dialogs);
        Platform::install<ScreenRecorder>(recorder);
        // Clearing the message to nullopt is recorded as an empty string, so statuses also counts
        // clears.
        QObject::connect(&AppState::shared(), &AppState::statusMessageChanged, &context, [this] {
            statuses.append(AppState::shared().statusMessage().value_or(QString()));
        });
    }

    // Empty when no message is set.
    QString status() const { return AppState::shared().statusMessage().value_or(QString()); }

    // The service takes every upload as capture "c1" and makes share links for it.
    void acceptUploads() {
        // Uploads answer 201 with the record of "c1". Share creation answers 201 with id "s1" and
        // slug "ab".
        backend.server.route("POST", QStringLiteral("/captures/upload"),
                             FakeServiceBackend::ok(captureJson(QStringLiteral("c1")), 201));
        backend.server.route(
            "POST", QStringLiteral("/shares"),
            FakeServiceBackend::ok(QJsonObject{{QStringLiteral("id"), QStringLiteral("s1")},
                                               {QStringLiteral("slug"), QStringLiteral("ab")}},
                                   201));
    }

    QObject context;  // ends the connections of this test
    FakeServiceBackend backend;
    std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
    std::shared_ptr<FakeScreenshotLauncher> launcher = std::make_shared<FakeScreenshotLauncher>();
    std::shared_ptr<FakeDesktopServices> desktop = std::make_shared<FakeDesktopServices>();
    std::shared_ptr<FakeFileDialogs> dialogs = std::make_shared<FakeFileDialogs>();
    std::shared_ptr<FakeScreenRecorder> recorder = std::make_shared<FakeScreenRecorder>();
    QStringList statuses;  // every status message set, in order
    // A reference to the singleton, so the service's own state can carry from one test to the
    // next.
    CaptureService& service = CaptureService::shared();
};

}  // namespace capture_testing
