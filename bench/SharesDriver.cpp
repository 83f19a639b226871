// Usage: bench_shares seed COUNT          creates COUNT share links of one small capture
//        bench_shares seed-lists           creates 50 clipboard entries, 100 captures, 100 files
//        bench_shares measure [LIST]       shows the page of LIST (shares, the default, clipboard,
//                                          captures or files) and prints its timings
//
// measure prints one line "pages P entries N answer-to-paint-ms A published-to-paint-ms B
// show-to-paint-ms C longest-stall-ms D stall-ended-at-ms E": P answers to the list's request
// (the share links come page by page), N entries in the list, A from the arrival of the last of
// them to the first paint of the page's list with rows in it (decoding, publishing, the model and
// the paint), B from the list's publication in AppState, C from showing the page; D is the longest
// stall of the event loop from showing the page to that paint (see tests/support/StallWatch.h), E
// when it ended (from showing the page).
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QListView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoroTask>

#include "Clock.h"
#include "account/AccountApiSession.h"
#include "account/AuthService.h"
#include "capture/CaptureTabView.h"
#include "clipboard/ClipboardTabView.h"
#include "core/ApiClient.h"
#include "core/AppState.h"
#include "files/FilesTabView.h"
#include "platform/linux/LinuxPlatform.h"
#include "shares/SharesTabView.h"
#include "support/StallWatch.h"

namespace {

// A small picture in `folder`, for the capture the links point at.
QString smallPng(const QTemporaryDir& folder) {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor(90, 120, 200));
    const QString path = folder.filePath(QStringLiteral("bench.png"));
    image.save(path, "PNG");
    return path;
}

// One worker's share of `count` creations: every `step`-th from `first`.
QCoro::Task<void> createEvery(int first, int step, int count,
                              std::function<QCoro::Task<void>(int)> create) {
    for (int number = first; number < count; number += step) {
        QCoro::Task<void> created = create(number);
        co_await std::move(created);
    }
}

// `count` creations, a few in flight at once, as many as Qt opens connections to one host.
QCoro::Task<void> inParallel(int count, std::function<QCoro::Task<void>(int)> create) {
    constexpr int kWorkers = 6;
    std::vector<QCoro::Task<void>> workers;
    for (int worker = 0; worker < kWorkers; ++worker) {
        workers.push_back(createEvery(worker, kWorkers, count, create));
    }
    for (auto& worker : workers) {
        co_await std::move(worker);
    }
}

QCoro::Task<void> createShare(QString captureId) {
    QJsonObject body;
    body.insert(QStringLiteral("captureId"), captureId);
    co_await ApiClient::shared().post<ShareResponse>(QStringLiteral("/shares"), body);
}

QCoro::Task<void> createClipboardEntry(int number) {
    QJsonObject body;
    body.insert(QStringLiteral("content"), QStringLiteral("bench clipboard entry %1").arg(number));
    co_await ApiClient::shared().post<ClipboardItem>(QStringLiteral("/clipboard"), body);
}

QCoro::Task<QString> uploadCapture(QString png) {
    ApiClient::FormFields fields;
    fields.append({QStringLiteral("captureType"), QStringLiteral("screenshot")});
    const auto capture = co_await ApiClient::shared().uploadFile<CaptureItem>(
        QStringLiteral("/captures/upload"), png, QStringLiteral("bench.png"),
        QStringLiteral("image/png"), fields);
    if (!capture.data) {
        throw std::runtime_error("the capture upload answered without data");
    }
    co_return capture.data->id;
}

QCoro::Task<void> addCapture(QString png) {
    QCoro::Task<QString> uploading = uploadCapture(std::move(png));
    co_await std::move(uploading);
}

QCoro::Task<void> uploadFile(QString png, int number) {
    co_await ApiClient::shared().uploadFile<FileUploadResponse>(
        QStringLiteral("/files/upload"), png, QStringLiteral("bench-%1.png").arg(number),
        QStringLiteral("image/png"));
}

// Share links of one capture; with `lists`, the other long lists instead.
QCoro::Task<int> seed(int count, bool lists) {
    try {
        const QTemporaryDir folder;
        const QString png = smallPng(folder);
        if (!lists) {
            QCoro::Task<QString> uploading = uploadCapture(png);
            const QString captureId = co_await std::move(uploading);
            QCoro::Task<void> sharing =
                inParallel(count, [captureId](int) { return createShare(captureId); });
            co_await std::move(sharing);
            co_return 0;
        }
        QCoro::Task<void> clipboard =
            inParallel(50, [](int number) { return createClipboardEntry(number); });
        co_await std::move(clipboard);
        QCoro::Task<void> captures = inParallel(100, [png](int) { return addCapture(png); });
        co_await std::move(captures);
        QCoro::Task<void> files =
            inParallel(100, [png](int number) { return uploadFile(png, number); });
        co_await std::move(files);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_shares: seeding failed: %s\n", error.what());
        co_return 1;
    }
    co_return 0;
}

// Notes the first paint of any of the page's lists once it has rows; reports after the paint is
// flushed.
class ListPaintWatcher : public QObject {
public:
    ListPaintWatcher(const QList<QListView*>& lists, std::function<void(double)> painted)
        : m_painted(std::move(painted)) {
        for (QListView* list : lists) {
            list->viewport()->installEventFilter(this);
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto* list = qobject_cast<const QListView*>(watched->parent());
        if (event->type() == QEvent::Paint && !m_done && list != nullptr &&
            list->model() != nullptr && list->model()->rowCount() > 0) {
            m_done = true;
            QTimer::singleShot(0, this, [this] { m_painted(monotonicMs()); });
        }
        return false;
    }

private:
    std::function<void(double)> m_painted;
    bool m_done = false;
};

// A page with a long list: how to make it, the path its list is asked for at, and the list.
struct ListPage {
    QString name;
    QString path;
    std::function<QWidget*()> make;
    void (AppState::*changed)();
    std::function<qsizetype()> entries;
};

std::optional<ListPage> listPage(const QString& name) {
    const AppState& state = AppState::shared();
    const QList<ListPage> pages = {
        {QStringLiteral("shares"), QStringLiteral("/shares"), [] { return new SharesTabView; },
         &AppState::sharesChanged, [&state] { return state.shares().size(); }},
        {QStringLiteral("clipboard"), QStringLiteral("/clipboard"),
         [] { return new ClipboardTabView; }, &AppState::clipboardEntriesChanged,
         [&state] { return state.clipboardEntries().size(); }},
        {QStringLiteral("captures"), QStringLiteral("/captures"), [] { return new CaptureTabView; },
         &AppState::recentCapturesChanged, [&state] { return state.recentCaptures().size(); }},
        {QStringLiteral("files"), QStringLiteral("/files"), [] { return new FilesTabView; },
         &AppState::fileEntriesChanged, [&state] { return state.fileEntries().size(); }},
    };
    for (const ListPage& page : pages) {
        if (page.name == name) {
            return page;
        }
    }
    return std::nullopt;
}

int measure(const ListPage& shownPage) {
    QWidget window;
    window.setWindowTitle(QStringLiteral("bench ") + shownPage.name);
    window.resize(960, 720);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* page = shownPage.make();
    layout->addWidget(page);
    const QList<QListView*> lists = page->findChildren<QListView*>();
    if (lists.isEmpty()) {
        std::fprintf(stderr, "bench_shares: the %s page has no list view\n",
                     qPrintable(shownPage.name));
        return 3;
    }

    int pages = 0;
    double lastAnswer = 0;
    double published = 0;
    // Only the list's own answers: the page may fetch more (previews, the session check).
    QObject::connect(&ApiClient::shared().network(), &QNetworkAccessManager::finished, &window,
                     [&](QNetworkReply* reply) {
                         if (reply->url().path() == shownPage.path) {
                             ++pages;
                             lastAnswer = monotonicMs();
                         }
                     });
    QObject::connect(&AppState::shared(), shownPage.changed, &window,
                     [&] { published = monotonicMs(); });
    double shown = 0;
    std::optional<testing_support::StallWatch> watch;
    auto* watcher = new ListPaintWatcher(lists, [&](double painted) {
        std::printf(
            "pages %d entries %lld answer-to-paint-ms %.1f published-to-paint-ms %.1f "
            "show-to-paint-ms %.1f longest-stall-ms %.1f stall-ended-at-ms %.1f\n",
            pages, static_cast<long long>(shownPage.entries()), painted - lastAnswer,
            painted - published, painted - shown, watch->longestMs(), watch->longestEndedAtMs());
        std::fflush(stdout);
        // For looking into the figure: when the longest stall was, against the page's events.
        std::fprintf(stderr,
                     "bench_shares measure %s: longest stall %.1f ms ending at %.1f ms; last "
                     "answer at %.1f ms, published at %.1f ms, painted at %.1f ms (from showing)\n",
                     qPrintable(shownPage.name), watch->longestMs(), watch->longestEndedAtMs(),
                     lastAnswer - shown, published - shown, painted - shown);
        QCoreApplication::exit(0);
    });
    watcher->setParent(&window);
    // Nothing painted within a minute means the page never showed the list.
    QTimer::singleShot(60000, &window, [] {
        std::fputs("bench_shares: the list was not painted within 60 s\n", stderr);
        QCoreApplication::exit(1);
    });
    watch.emplace();
    shown = monotonicMs();
    window.show();
    return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    installLinuxPlatform();
    AccountApiSession::install();
    // As the program starts: the session token is read from the keyring once, at start.
    AuthService::shared();
    const bool seedShares = arguments.size() == 3 && arguments[1] == QLatin1String("seed");
    if (seedShares || (arguments.size() == 2 && arguments[1] == QLatin1String("seed-lists"))) {
        QCoro::connect(seed(seedShares ? arguments[2].toInt() : 0, !seedShares), &application,
                       [](int status) { QCoreApplication::exit(status); });
        return QApplication::exec();
    }
    if ((arguments.size() == 2 || arguments.size() == 3) &&
        arguments[1] == QLatin1String("measure")) {
        if (const auto page =
                listPage(arguments.size() == 3 ? arguments[2] : QStringLiteral("shares"))) {
            return measure(*page);
        }
    }
    std::fputs(
        "usage: bench_shares seed COUNT | bench_shares seed-lists | bench_shares measure "
        "[shares|clipboard|captures|files]\n",
        stderr);
    return 2;
}
