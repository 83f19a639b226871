/*
 * Shared helpers for widget tests: a desktop appearance the test sets, a UserInfo builder, a
 * backend whose AuthService starts signed out, and widget lookups that fail the test when a named
 * widget is missing.
 */
#pragma once

#include <memory>

#include <QAbstractButton>
#include <QTest>
#include <QWidget>

#include "account/AuthService.h"
#include "account/KeychainHelper.h"
#include "core/AppState.h"
#include "core/Preferences.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "support/FakePasteboard.h"
#include "support/FakeServiceBackend.h"
#include "ui/SystemAppearance.h"

namespace ui_testing {

// The desktop's appearance as a test sets it.
class FakeSystemAppearance final : public SystemAppearance {
public:
    bool dark = false;
    // Counts each prefersDarkMode call so a test can tell whether and how often the appearance was
    // asked.
    int queries = 0;

    QCoro::Task<bool> prefersDarkMode() override {
        ++queries;
        co_return dark;
    }
};

// The id is fixed to "u1"; the other fields come from the arguments.
inline UserInfo user(const QString& email, std::optional<QString> name, const QString& plan) {
    UserInfo info;
    info.id = QStringLiteral("u1");
    info.email = email;
    info.name = std::move(name);
    info.plan = plan;
    return info;
}

// A loopback service and the platform pieces the services need, with nobody signed in yet:
// `signIn()` plays the end of a browser sign-in.
class SignedOutBackend {
public:
    // The stored token is taken out while AuthService::shared() is called, so it comes up signed
    // out, and is put back afterwards under the same service and key.
    SignedOutBackend() {
        Platform::install<Pasteboard>(pasteboard);
        const std::pair<QString, QString> tokenItem{KeychainHelper::shared().service(),
                                                    AuthService::kTokenKey};
        const QByteArray token = backend.store->items[tokenItem];
        backend.store->items.erase(tokenItem);
        AuthService::shared();  // created signed out
        backend.store->items[tokenItem] = token;
    }

    // Sets the signed-in flag directly, as a finished browser sign-in would, without any callback.
    void signIn() { AuthService::shared().setAuthenticated(true); }

    testing_support::FakeServiceBackend backend;
    std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
};

template <typename T = QAbstractButton>
T* child(const QWidget& root, const QString& name) {
    // ADD_FAILURE records the failure without stopping the test, so the caller gets nullptr and
    // must check it, as click does.
    T* found = root.findChild<T*>(name);
    if (!found) {
        ADD_FAILURE() << "no widget named " << name.toStdString();
    }
    return found;
}

inline void click(const QWidget& root, const QString& name) {
    if (auto* button = child(root, name)) {
        QTest::mouseClick(button, Qt::LeftButton);
    }
}

}  // namespace ui_testing
