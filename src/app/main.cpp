#include <cstdio>
#include <cstring>

#include <QApplication>

namespace {

constexpr const char* kUsage =
    "Usage: tallyhand [OPTION] [URL]\n"
    "Desktop client of the Quillnest personal cloud workspace.\n"
    "\n"
    "  URL            a quillnest://auth/callback sign-in link to hand to the program\n"
    "  --help         show this help and exit\n"
    "  --version      show the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
    // Answered before any Qt object exists, so they work without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("tallyhand %s\n", TALLYHAND_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    std::fputs("tallyhand: the desktop shell is not built yet; see README.md\n", stderr);
    return 1;
}
