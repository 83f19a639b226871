#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "account/AccountApiSession.h"
#include "platform/Platform.h"

// Every test binary gets its own settings, cache and data folders, so nothing touches a real
// profile and test binaries running side by side never share a settings file.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir profile;
    if (!profile.isValid()) {
        return 2;
    }
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
        const QString dir = profile.filePath(QString::fromLatin1(name));
        QDir().mkpath(dir);
        qputenv(name, dir.toLocal8Bit());
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    AccountApiSession::install();
    const int result = RUN_ALL_TESTS();
    // Platform implementations may be QObjects: they go before the application does.
    Platform::reset();
    return result;
}
