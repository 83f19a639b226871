// quillnest:// links, which any web page can open: a token comes out only of a callback link,
// never an empty one, and a token the client's own encoder puts into a callback comes back
// unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "account/SignInCallback.h"
#include "core/PercentEncoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QString> token = SignInCallback::tokenFrom(text);
    if (!token) {
        return 0;
    }
    if (token->isEmpty() || !text.startsWith(QLatin1String("quillnest://"))) {
        std::abort();
    }
    const QString rebuilt =
        SignInCallback::kURL + QStringLiteral("?token=") + encodeQueryValue(*token);
    if (SignInCallback::tokenFrom(rebuilt) != token) {
        std::abort();
    }
    return 0;
}
