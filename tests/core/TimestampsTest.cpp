/*
 * Checks that timestampNow produces UTC text to the second in the yyyy-MM-ddTHH:mm:ssZ form. Also
 * checks that parseTimestamp reads that form back and returns nothing for other or empty text.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "core/Timestamps.h"
#include "support/QtPrinters.h"

namespace {

TEST(Timestamps, WrittenAsTheServiceWritesThemAndReadBack) {
    const QString now = timestampNow();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$)"))
                    .match(now)
                    .hasMatch())
        << now.toStdString();
    const auto moment = parseTimestamp(QStringLiteral("2025-03-07T14:05:09Z"));
    ASSERT_TRUE(moment.has_value());
    EXPECT_EQ(moment->toSecsSinceEpoch(), 1741356309);
    EXPECT_FALSE(parseTimestamp(QStringLiteral("yesterday")).has_value());
    EXPECT_FALSE(parseTimestamp(QString()).has_value());
}

}  // namespace
