#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include "capture/CaptureCache.h"
#include "capture/CaptureTabView.h"
#include "clipboard/ClipboardTabView.h"
#include "core/AppState.h"
#include "core/Preferences.h"
#include "drop/DropTabView.h"
#include "drop/FileDropService.h"
#include "platform/CredentialStore.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "support/FakeCredentialStore.h"
#include "support/FakePasteboard.h"
#include "ui/ThemeManager.h"
#include "ui/ThemeStyle.h"

namespace {

template <typename Record>
Record record(const QJsonObject& fields) {
    return decodeJson<Record>(QJsonDocument(fields).toJson());
}

QString isoAgo(int seconds) {
    return QDateTime::currentDateTimeUtc().addSecs(-seconds).toString(Qt::ISODate);
}

// A picture standing in for a screenshot: a gradient with a few shapes.
QImage samplePicture(int seed) {
    QImage image(640, 400, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y,
                           qRgb((x * 255 / 640 + seed * 60) % 256, (y * 255 / 400) % 256,
                                (seed * 90 + 120) % 256));
        }
    }
    return image;
}

void fillCaptures() {
    QList<CaptureItem> captures;
    const char* types[] = {"screenshot", "screenshot", "recording", "screenshot", "gif"};
    const char* names[] = {"screenshot_2025-03-07_14-05-09.png", "area_selection.png",
                           "recording_2025-03-06_09-12-44.mp4", "window_capture.png",
                           "animation.gif"};
    const char* mimes[] = {"image/png", "image/png", "video/mp4", "image/png", "image/gif"};
    const qint64 sizes[] = {245 * 1024, 88 * 1024, 14 * 1024 * 1024 + 77, 512, 2 * 1024 * 1024};
    CaptureCache cache(CaptureCache::defaultDirectory());
    QDir().mkpath(cache.directory());
    for (int at = 0; at < 5; ++at) {
        CaptureItem item =
            record<CaptureItem>({{QStringLiteral("id"), QStringLiteral("cap%1").arg(at)},
                                 {QStringLiteral("filename"), QLatin1String(names[at])},
                                 {QStringLiteral("mimeType"), QLatin1String(mimes[at])},
                                 {QStringLiteral("sizeBytes"), sizes[at]},
                                 {QStringLiteral("captureType"), QLatin1String(types[at])},
                                 {QStringLiteral("createdAt"), isoAgo(at * 3600)}});
        // Cached copies, so thumbnails come without a server (the gif has none: placeholder).
        if (item.mimeType == QLatin1String("image/png")) {
            samplePicture(at).save(cache.filePath(item), "PNG");
        }
        captures.append(item);
    }
    AppState::shared().setRecentCaptures(captures);
}

void fillClipboard() {
    QList<ClipboardItem> entries;
    const auto add = [&](const char* id, const QString& content, const char* type, bool pinned,
                         int age, const char* device) {
        QJsonObject fields{{QStringLiteral("id"), QLatin1String(id)},
                           {QStringLiteral("content"), content},
                           {QStringLiteral("entryType"), QLatin1String(type)},
                           {QStringLiteral("pinned"), pinned},
                           {QStringLiteral("createdAt"), isoAgo(age)}};
        if (device != nullptr) {
            fields.insert(QStringLiteral("sourceDevice"), QLatin1String(device));
        }
        entries.append(record<ClipboardItem>(fields));
    };
    add("e1", QStringLiteral("https://quillnest.example/s/8f3kq2"), "link", true, 30, "linux");
    add("e2",
        QStringLiteral("The meeting moved to Thursday at 15:00. Bring the quarterly figures and "
                       "the draft of the onboarding guide; we will go through both sections and "
                       "agree on the next steps for the release."),
        "text", false, 420, "linux");
    add("e3", QStringLiteral("git rebase -i HEAD~3"), "text", false, 7200, "macos");
    add("e4", QStringLiteral("first line\nsecond line\nthird line"), "text", false, 90000, nullptr);
    add("e5", QStringLiteral("https://docs.example.org/guide/install"), "link", false, 400000,
        "linux");
    AppState::shared().setClipboardEntries(entries);
}

void save(QWidget& page, const QSize& size, const QString& path) {
    QWidget frame;
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&page);
    frame.setAutoFillBackground(true);
    ThemeStyle::applyThemed(&frame);
    frame.resize(size);
    frame.show();
    // Let layouts settle and thumbnails load from the cache.
    for (int round = 0; round < 30; ++round) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    frame.grab().save(path, "PNG");
    layout->removeWidget(&page);
    page.setParent(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir profile;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
        qputenv(name, profile.filePath(QLatin1String(name)).toLocal8Bit());
    }
    QApplication app(argc, argv);
    QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() << QStringLiteral("/usr/share/icons"));
    QIcon::setFallbackThemeName(QStringLiteral("breeze"));
    QIcon::setThemeName(QStringLiteral("breeze"));
    Platform::install<Pasteboard>(std::make_shared<FakePasteboard>());

    const QString output = QApplication::arguments().value(1, QStringLiteral(SCREENSHOT_DIR));
    QDir().mkpath(output);
    // Nothing answers on this address: the pages' own loads fail at once and keep our lists.
    Platform::install<CredentialStore>(std::make_shared<FakeCredentialStore>());
    Preferences::shared().setValue(Preferences::apiBaseURLKey,
                                   QStringLiteral("http://127.0.0.1:9"));

    struct Look {
        const char* name;
        ThemeName theme;
        bool dark;
    };
    const Look looks[] = {{"monochrome-dark", ThemeName::monokai, true},
                          {"nutkin-light", ThemeName::squirrelsong, false}};
    for (const Look& look : looks) {
        ThemeManager::shared().setTheme(look.theme);
        ThemeManager::shared().setDarkMode(look.dark);
        const QString prefix = output + QLatin1Char('/') + QLatin1String(look.name);
        for (const bool filled : {true, false}) {
            const QString state = filled ? QStringLiteral("-filled") : QStringLiteral("-empty");
            if (filled) {
                fillCaptures();
                fillClipboard();
            } else {
                AppState::shared().setRecentCaptures({});
                AppState::shared().setClipboardEntries({});
            }
            {
                CaptureTabView page;
                save(page, QSize(1000, 640),
                     prefix + QStringLiteral("-captures-grid") + state + QStringLiteral(".png"));
            }
            if (filled) {
                CaptureTabView page;
                save(page, QSize(700, 640), prefix + QStringLiteral("-captures-list.png"));
            }
            {
                ClipboardTabView page;
                save(page, QSize(780, 640),
                     prefix + QStringLiteral("-clipboard") + state + QStringLiteral(".png"));
            }
        }
        DropTabView drop;
        save(drop, QSize(780, 640), prefix + QStringLiteral("-drop.png"));
    }
    return 0;
}
