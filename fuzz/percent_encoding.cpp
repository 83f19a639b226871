// The one percent-encoder: Qt's own percent decoding gives back the exact UTF-8 bytes, and the
// characters that would split a query or a path never appear unencoded.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>

#include "core/PercentEncoding.h"

namespace {

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray utf8 = text.toUtf8();

    const QString query = encodeQueryValue(text);
    check(QByteArray::fromPercentEncoding(query.toLatin1()) == utf8);
    for (const char splitting : {'&', '=', '+', '#', ' '}) {
        check(!query.contains(QLatin1Char(splitting)));
    }

    const QString segment = encodePathSegment(text);
    check(QByteArray::fromPercentEncoding(segment.toLatin1()) == utf8);
    for (const char splitting : {'/', '?', '#', ' '}) {
        check(!segment.contains(QLatin1Char(splitting)));
    }
    return 0;
}
