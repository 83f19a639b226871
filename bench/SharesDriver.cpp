// Usage: bench_shares seed COUNT   creates COUNT share links of one small capture
//        bench_shares measure      shows the share links page and prints its timings
//
// measure prints one line "pages P shares S answer-to-paint-ms A published-to-paint-ms B
// show-to-paint-ms C longest-stall-ms D stall-ended-at-ms E": A runs from the arrival of the last
// page of the list to the first paint of the page's list with rows in it (decoding, publishing, the
// model and the paint), B from the list's publication in AppState, C from showing the page (every
// page fetched one by one); D is the longest stall of the event loop from showing the page to that
// paint (see tests/support/StallWatch.h), E when it ended (from showing the page).
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QListView>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoroTask>

#include "Clock.h"
#include "account/AccountApiSession.h"
#include "account/AuthService.h"
#include "core/ApiClient.h"
#include "core/AppState.h"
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

QCoro::Task<void> createShares(QString captureId, int count) {
    QJsonObject body;
    body.insert(QStringLiteral("captureId"), captureId);
    for (int i = 0; i < count; ++i) {
        co_await ApiClient::shared().post<ShareResponse>(QStringLiteral("/shares"), body);
    }
}

QCoro::Task<int> seed(int count) {
    try {
        ApiClient::FormFields fields;
        fields.append({QStringLiteral("captureType"), QStringLiteral("screenshot")});
        const QTemporaryDir folder;
        const auto capture = co_await ApiClient::shared().uploadFile<CaptureItem>(
            QStringLiteral("/captures/upload"), smallPng(folder), QStringLiteral("bench.png"),
            QStringLiteral("image/png"), fields);
        if (!capture.data) {
            std::fputs("bench_shares: the capture upload answered without data\n", stderr);
            co_return 1;
        }
        // A few requests in flight at once, as many as Qt opens connections to one host.
        constexpr int kWorkers = 6;
        std::vector<QCoro::Task<void>> workers;
        for (int worker = 0; worker < kWorkers; ++worker) {
            workers.push_back(createShares(capture.data->id,
                                           count / kWorkers + (worker < count % kWorkers ? 1 : 0)));
        }
        for (auto& worker : workers) {
            co_await std::move(worker);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_shares: seeding failed: %s\n", error.what());
        co_return 1;
    }
    co_return 0;
}

// Notes the first paint of the list once it has rows; reports after the paint is flushed.
class ListPaintWatcher : public QObject {
public:
    ListPaintWatcher(QListView& list, std::function<void(double)> painted)
        : QObject(&list), m_list(list), m_painted(std::move(painted)) {
        list.viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_done && m_list.model() != nullptr &&
            m_list.model()->rowCount() > 0) {
            m_done = true;
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] { m_painted(monotonicMs()); });
        }
        return false;
    }

private:
    QListView& m_list;
    std::function<void(double)> m_painted;
    bool m_done = false;
};

int measure() {
    QWidget window;
    window.setWindowTitle(QStringLiteral("bench shares"));
    window.resize(960, 720);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new SharesTabView;
    layout->addWidget(page);
    auto* list = page->findChild<QListView*>();
    if (list == nullptr) {
        std::fputs("bench_shares: the share links page has no list view\n", stderr);
        return 3;
    }

    int pages = 0;
    double lastAnswer = 0;
    double published = 0;
    QObject::connect(&ApiClient::shared().network(), &QNetworkAccessManager::finished, &window,
                     [&] {
                         ++pages;
                         lastAnswer = monotonicMs();
                     });
    QObject::connect(&AppState::shared(), &AppState::sharesChanged, &window,
                     [&] { published = monotonicMs(); });
    double shown = 0;
    std::optional<testing_support::StallWatch> watch;
    new ListPaintWatcher(*list, [&](double painted) {
        std::printf(
            "pages %d shares %lld answer-to-paint-ms %.1f published-to-paint-ms %.1f "
            "show-to-paint-ms %.1f longest-stall-ms %.1f stall-ended-at-ms %.1f\n",
            pages, static_cast<long long>(AppState::shared().shares().size()), painted - lastAnswer,
            painted - published, painted - shown, watch->longestMs(), watch->longestEndedAtMs());
        std::fflush(stdout);
        // For looking into the figure: when the longest stall was, against the page's events.
        std::fprintf(stderr,
                     "bench_shares measure: longest stall %.1f ms ending at %.1f ms; last answer "
                     "at %.1f ms, published at %.1f ms, painted at %.1f ms (from showing)\n",
                     watch->longestMs(), watch->longestEndedAtMs(), lastAnswer - shown,
                     published - shown, painted - shown);
        QCoreApplication::exit(0);
    });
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
    if (arguments.size() == 3 && arguments[1] == QLatin1String("seed")) {
        QCoro::connect(seed(arguments[2].toInt()), &application,
                       [](int status) { QCoreApplication::exit(status); });
        return QApplication::exec();
    }
    if (arguments.size() == 2 && arguments[1] == QLatin1String("measure")) {
        return measure();
    }
    std::fputs("usage: bench_shares seed COUNT | bench_shares measure\n", stderr);
    return 2;
}
