/*
 * Checks formatSize on a table of byte counts: units step by 1024 and the quotient is rounded
 * down, e.g. 1536 gives "1 KB". Negative counts stay in bytes, and 5368709120 still prints as
 * "5120 MB".
 */
#include <gtest/gtest.h>

#include <utility>

#include "support/QtPrinters.h"
#include "ui/ByteSize.h"

namespace {

TEST(FormatSize, WholeUnitsRoundedDown) {
    const std::pair<qint64, const char*> rows[] = {
        {-5, "-5 B"},      {0, "0 B"},        {1023, "1023 B"},
        {1024, "1 KB"},    {1536, "1 KB"},    {1048575, "1023 KB"},
        {1048576, "1 MB"}, {5000000, "4 MB"}, {5368709120, "5120 MB"},
    };
    for (const auto& [bytes, text] : rows) {
        EXPECT_EQ(formatSize(bytes), QString::fromLatin1(text)) << bytes;
    }
}

}  // namespace
