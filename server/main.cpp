/*
 * Parses the command line into Options, printing usage and exiting with 2 on a bad argument or
 * with 0 on a help request. It then runs a DevServer until SIGINT or SIGTERM arrives, and stops
 * it. Any exception from building, starting or stopping the server is reported, and the program
 * exits with 1.
 */
#include <signal.h>

#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "DevServer.h"
#include "Options.h"

int main(int argc, char** argv) {
    using namespace devserver;
    Options options;
    try {
        options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& error) {
        std::cerr << "quillnest-devserver: " << error.what() << "\n\n" << usage();
        return 2;
    }
    if (options.showHelp) {
        std::cout << usage();
        return 0;
    }

    // Signals are taken by sigwait below; every thread started later inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A write to a peer that has closed its connection then fails with an error instead of ending
    // the process.
    signal(SIGPIPE, SIG_IGN);

    try {
        DevServer server(options);
        server.start();
        std::cout << "API listening on http://127.0.0.1:" << server.apiPort() << '\n'
                  << "Web app listening on http://127.0.0.1:" << server.webPort() << '\n'
                  << "Data in " << options.dataDir.string() << std::endl;
        int received = 0;
        sigwait(&signals, &received);
        server.stop();
    } catch (const std::exception& error) {
        std::cerr << "quillnest-devserver: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
