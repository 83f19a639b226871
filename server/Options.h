#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace devserver {

struct Options {
    int apiPort = 8787;
    int webPort = 5173;
    std::filesystem::path dataDir;
    std::optional<std::string> userEmail;
    std::optional<std::string> userToken;
    std::size_t maxUploadBytes = 512u * 1024u * 1024u;
    bool showHelp = false;
};

// Throws std::invalid_argument with a message for the user on bad arguments.
Options parseOptions(const std::vector<std::string>& args);
std::string usage();

}  // namespace devserver
