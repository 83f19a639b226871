/*
 * Turns the command-line words into Options. Every flag except --help/-h takes the next word as
 * its value; a help flag stops parsing at once and returns. After the loop, the --user and --token
 * values are checked as a pair. The data directory comes from --data, or otherwise from
 * XDG_DATA_HOME or HOME.
 */
#include "Options.h"

#include <charconv>
#include <cstdlib>
#include <set>
#include <stdexcept>

#include "Accounts.h"

namespace devserver {

namespace {

// The only flags that take a value; any other word apart from --help or -h is rejected as an
// unknown option.
const std::set<std::string> kValueFlags = {"--api-port", "--web-port", "--data",
                                           "--user",     "--token",    "--max-upload-bytes"};

std::filesystem::path defaultDataDir() {
    // An XDG_DATA_HOME that is set but empty falls through to HOME; for example, HOME=/home/u
    // gives /home/u/.local/share/quillnest-devserver.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
        return std::filesystem::path(data) / "quillnest-devserver";
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::filesystem::path(home) / ".local/share/quillnest-devserver";
    }
    // Reached only when --data is absent, because parseOptions() calls this function only in that
    // case.
    throw std::invalid_argument("neither XDG_DATA_HOME nor HOME is set; give --data DIR");
}

// The whole text must be digits: from_chars accepts no sign for an unsigned type and reports
// overflow as an error. For example, "80x" stops before the end, "-1" and "" fail to parse, and
// "70000" with max 65535 is too large, so all four are rejected.
unsigned long long number(const std::string& flag, const std::string& text,
                          unsigned long long max) {
    unsigned long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > max) {
        throw std::invalid_argument(flag + " needs a whole number up to " + std::to_string(max));
    }
    return value;
}

}  // namespace

std::string usage() {
    return "Usage: quillnest-devserver [OPTIONS]\n"
           "A development stand-in for the Quillnest service: the JSON API and the web app\n"
           "(sign-in page, share links), both on 127.0.0.1.\n\n"
           "  --api-port PORT          API port (default 8787; 0 picks a free port)\n"
           "  --web-port PORT          web app port (default 5173; 0 picks a free port)\n"
           "  --data DIR               database and stored files\n"
           "                           (default $XDG_DATA_HOME/quillnest-devserver)\n"
           "  --user EMAIL --token T   create the account EMAIL with the session token T\n"
           "  --max-upload-bytes N     largest accepted request body (default 536870912)\n"
           "  --help                   show this text\n";
}

Options parseOptions(const std::vector<std::string>& args) {
    Options options;
    std::optional<std::filesystem::path> dataDir;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& flag = args[i];
        // Returns at once: later words, even invalid ones, are never checked, but an error in an
        // earlier word has already been thrown.
        if (flag == "--help" || flag == "-h") {
            options.showHelp = true;
            return options;
        }
        if (!kValueFlags.contains(flag)) {
            throw std::invalid_argument("unknown option " + flag);
        }
        if (i + 1 >= args.size()) {
            throw std::invalid_argument(flag + " needs a value");
        }
        // The ++i consumes the value, so a value may itself begin with "--". A flag given twice
        // keeps its last value.
        const std::string& value = args[++i];
        if (flag == "--api-port") {
            // 0 is accepted here; DevServer then binds to a free port.
            options.apiPort = static_cast<int>(number(flag, value, 65535));
        } else if (flag == "--web-port") {
            options.webPort = static_cast<int>(number(flag, value, 65535));
        } else if (flag == "--data") {
            dataDir = value;
        } else if (flag == "--user") {
            options.userEmail = value;
        } else if (flag == "--token") {
            options.userToken = value;
        } else {
            // The cap is 2^40 bytes; 0 passes number() and is rejected next.
            options.maxUploadBytes = number(flag, value, 1ull << 40);
            if (options.maxUploadBytes == 0) {
                throw std::invalid_argument("--max-upload-bytes must be at least 1");
            }
        }
    }
    // Both flags or neither; a lone --user or a lone --token is an error.
    if (options.userEmail.has_value() != options.userToken.has_value()) {
        throw std::invalid_argument("--user and --token go together");
    }
    if (options.userEmail && !isValidEmail(*options.userEmail)) {
        throw std::invalid_argument("--user needs an e-mail address");
    }
    // The size is counted in bytes, so the limit is 1 to 512 bytes of token.
    if (options.userToken && (options.userToken->empty() || options.userToken->size() > 512)) {
        throw std::invalid_argument("--token needs 1 to 512 characters");
    }
    options.dataDir = dataDir ? *dataDir : defaultDataDir();
    return options;
}

}  // namespace devserver
