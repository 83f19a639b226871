/*
 * Checks encodeQueryValue and encodePathSegment against a table of inputs. Both escape spaces,
 * percent, hash, control characters and non-ASCII UTF-8 bytes. A query value also escapes &, = and
 * + but leaves / and ? alone, while a path segment does the reverse and also escapes ;.
 */
#include <gtest/gtest.h>

#include "core/PercentEncoding.h"
#include "support/QtPrinters.h"

namespace {

struct EncodingCase {
    const char* text;
    const char* query;
    const char* segment;
};

TEST(PercentEncoding, QueryValuesAndPathSegments) {
    const EncodingCase cases[] = {
        {"plain-Text_1.~", "plain-Text_1.~", "plain-Text_1.~"},
        {"a b", "a%20b", "a%20b"},
        {"100%", "100%25", "100%25"},
        {"a&b=c+d", "a%26b%3Dc%2Bd", "a&b=c+d"},
        {"x/y?z", "x/y?z", "x%2Fy%3Fz"},
        {"../../auth/me", "../../auth/me", "..%2F..%2Fauth%2Fme"},
        {"!$'()*,;:@", "!$'()*,;:@", "!$'()*,%3B:@"},
        {"#frag", "%23frag", "%23frag"},
        {"ü€", "%C3%BC%E2%82%AC", "%C3%BC%E2%82%AC"},
        {"line\nbreak", "line%0Abreak", "line%0Abreak"},
        {"", "", ""},
    };
    // Each failure is tagged with its input text so the failing row can be found.
    for (const EncodingCase& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(encodeQueryValue(text), QString::fromUtf8(c.query)) << c.text;
        EXPECT_EQ(encodePathSegment(text), QString::fromUtf8(c.segment)) << c.text;
    }
}

}  // namespace
