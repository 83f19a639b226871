// tallyhand-keyring: reads, stores and removes one of the program's secrets in the desktop's
// Secret Service (gnome-keyring, KWallet, KeePassXC). It runs as a process of its own so that the
// program, which stays resident in the tray all day, loads neither libsecret nor GLib's D-Bus and
// crypto stack (about 4 MiB and three threads).
//
//   tallyhand-keyring read SERVICE ACCOUNT          prints "found" and a newline, then the secret;
//                                                   or "notFound", "locked" or "unavailable"
//   tallyhand-keyring store SERVICE ACCOUNT LABEL   stores the bytes of standard input
//   tallyhand-keyring remove SERVICE ACCOUNT        removes it (nothing to remove is no failure)
//
// Exit status: 0 done (a read always ends with 0 once it has printed its answer), 1 the store or
// removal failed, 2 bad arguments. Items carry exactly the attributes "service" and "account",
// so `secret-tool` sees the same items. A read never prompts; a store may bring up the
// keyring's unlock prompt, for as long as the program lets it run.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include <unistd.h>

#include <libsecret/secret.h>

namespace {

// Matches on "service" and "account" only, never on the schema name, so items written by other
// tools (secret-tool stores without a schema) are found too.
const SecretSchema* schema() {
    static const SecretSchema instance = [] {
        SecretSchema s{};
        s.name = "com.quillnest.desktop.Credential";
        s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &instance;
}

// A store or removal may wait for a person to answer the keyring's unlock prompt. After this
// long the prompt is dismissed and the call fails, so a forgotten prompt does not hold a sign-in
// for ever. (The program stops a helper that outlives this by much.)
constexpr auto kPromptLimit = std::chrono::seconds(120);

// Cancelled once the prompt limit has passed.
GCancellable* promptCancellable() {
    static GCancellable* cancellable = [] {
        GCancellable* created = g_cancellable_new();
        std::thread([created] {
            std::this_thread::sleep_for(kPromptLimit);
            g_cancellable_cancel(created);
        }).detach();
        return created;
    }();
    return cancellable;
}

// True when the call succeeded; clears the error for the next call.
bool succeeded(GError*& error) {
    if (error == nullptr) {
        return true;
    }
    g_clear_error(&error);
    return false;
}

// The reason shown to the user. The two faults a desktop commonly has are said plainly: the
// Secret Service's own texts name D-Bus objects ("The name org.freedesktop.secrets was not
// provided by any .service files", "Cannot create an item in a locked collection").
const char* reasonOf(const GError* error) {
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)) {
        return "no keyring is running";
    }
    if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) {
        return "the keyring is locked";
    }
    return error->message;
}

// Exit status 0 when the call succeeded; otherwise the reason goes out as one line.
int outcome(GError*& error) {
    if (error == nullptr) {
        return 0;
    }
    std::fputs(reasonOf(error), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    g_clear_error(&error);
    return 1;
}

int answer(std::string_view status, std::string_view secret = {}) {
    std::fwrite(status.data(), 1, status.size(), stdout);
    std::fputc('\n', stdout);
    std::fwrite(secret.data(), 1, secret.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int read(const char* service, const char* account) {
    GError* error = nullptr;
    // No SECRET_SEARCH_UNLOCK: a lookup must never prompt. Locked items come back still locked.
    GList* items = secret_password_search_sync(schema(), SECRET_SEARCH_ALL, nullptr, &error,
                                               "service", service, "account", account, nullptr);
    if (!succeeded(error)) {
        return answer("unavailable");
    }
    std::string_view status = "notFound";
    std::string secret;
    for (GList* node = items; node != nullptr; node = node->next) {
        if (SECRET_IS_ITEM(node->data) && secret_item_get_locked(SECRET_ITEM(node->data))) {
            status = "locked";
            continue;
        }
        SecretValue* value = secret_retrievable_retrieve_secret_sync(SECRET_RETRIEVABLE(node->data),
                                                                     nullptr, &error);
        if (!succeeded(error) || value == nullptr) {
            status = "unavailable";
            continue;
        }
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        secret.assign(bytes, length);
        secret_value_unref(value);
        status = "found";
        break;
    }
    g_list_free_full(items, g_object_unref);
    const int written = answer(status, secret);
    // The secret does not outlive its use in this process's memory.
    std::memset(secret.data(), 0, secret.size());
    return written;
}

int store(const char* service, const char* account, const char* label) {
    std::string secret;
    char chunk[4096];
    for (ssize_t count; (count = ::read(STDIN_FILENO, chunk, sizeof chunk)) != 0;) {
        if (count < 0) {
            return 1;
        }
        secret.append(chunk, static_cast<size_t>(count));
    }
    SecretValue* value =
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    std::memset(secret.data(), 0, secret.size());
    GError* error = nullptr;
    secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label, value,
                                      promptCancellable(), &error, "service", service, "account",
                                      account, nullptr);
    secret_value_unref(value);
    return outcome(error);
}

int remove(const char* service, const char* account) {
    GError* error = nullptr;
    // FALSE without an error only means there was nothing to remove.
    secret_password_clear_sync(schema(), promptCancellable(), &error, "service", service, "account",
                               account, nullptr);
    return outcome(error);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "read" && argc == 4) {
        return read(argv[2], argv[3]);
    }
    if (command == "store" && argc == 5) {
        return store(argv[2], argv[3], argv[4]);
    }
    if (command == "remove" && argc == 4) {
        return remove(argv[2], argv[3]);
    }
    std::fputs(
        "usage: tallyhand-keyring read|remove SERVICE ACCOUNT\n"
        "       tallyhand-keyring store SERVICE ACCOUNT LABEL  (secret on standard input)\n",
        stderr);
    return 2;
}
