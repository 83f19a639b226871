/*
 * Table-driven check that MimeTypes::forFileName maps a file name or path to a MIME type using
 * only the text after its last dot, case-insensitively. It falls back to application/octet-stream
 * when there is no extension or the extension is unknown.
 */
#include <gtest/gtest.h>

#include "core/MimeTypes.h"

namespace {

struct MimeCase {
    const char* fileName;
    const char* mimeType;
};
// Lets gtest print a case as its file name in failure output instead of raw bytes.
void PrintTo(const MimeCase& c, std::ostream* out) {
    *out << c.fileName;
}

class MimeTypesTest : public testing::TestWithParam<MimeCase> {};

TEST_P(MimeTypesTest, DecidedByTheLastExtensionOnly) {
    EXPECT_EQ(MimeTypes::forFileName(QString::fromUtf8(GetParam().fileName)),
              QLatin1String(GetParam().mimeType));
}

// Rows are named by index because file names hold dots and slashes that gtest does not allow in
// test names. The archive.tar.gz row and the dir.d rows show that only the last extension of the
// final name counts.
INSTANTIATE_TEST_SUITE_P(
    Names, MimeTypesTest,
    testing::Values(MimeCase{"shot.png", "image/png"}, MimeCase{"SHOT.PNG", "image/png"},
                    MimeCase{"report.pdf", "application/pdf"}, MimeCase{"notes.txt", "text/plain"},
                    MimeCase{"clip.mp4", "video/mp4"}, MimeCase{"page.html", "text/html"},
                    MimeCase{"archive.tar.gz", "application/gzip"},
                    MimeCase{"/home/u/dir.d/photo.jpeg", "image/jpeg"},
                    // No extension, an unknown one, or a name that only a whole-name pattern
                    // would recognise: no specific type.
                    MimeCase{"README", "application/octet-stream"},
                    MimeCase{"Makefile", "application/octet-stream"},
                    MimeCase{"/home/u/dir.d/plain", "application/octet-stream"},
                    MimeCase{"data.nosuchextension", "application/octet-stream"},
                    MimeCase{"trailingdot.", "application/octet-stream"}),
    [](const testing::TestParamInfo<MimeCase>& row) { return std::to_string(row.index); });

}  // namespace
