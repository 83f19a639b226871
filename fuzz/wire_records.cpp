// The service's answers: the first byte picks the record type, the rest is the JSON body,
// decoded as the envelope around one record and around a list of them, as the client does.

#include <cstddef>
#include <cstdint>

#include "core/JsonDecoding.h"
#include "core/WireRecords.h"

namespace {

template <typename T>
void decodeAs(const QByteArray& body) {
    try {
        const auto one = decodeJson<ApiResponse<T>>(body);
        (void)one;
    } catch (const DecodingError&) {
    }
    try {
        const auto list = decodeJson<ApiResponse<QList<T>>>(body);
        (void)list;
    } catch (const DecodingError&) {
    }
}

using Decoder = void (*)(const QByteArray&);

constexpr Decoder kDecoders[] = {
    decodeAs<ApiError>,
    decodeAs<PaginationMeta>,
    decodeAs<UserInfo>,
    decodeAs<CaptureItem>,
    decodeAs<ClipboardItem>,
    decodeAs<NoteItem>,
    decodeAs<SnippetItem>,
    decodeAs<FileListEntry>,
    decodeAs<ShareItem>,
    decodeAs<NoteCreateResponse>,
    decodeAs<SnippetCreateResponse>,
    decodeAs<SnippetExpandResponse>,
    decodeAs<FolderCreateResponse>,
    decodeAs<FileUploadResponse>,
    decodeAs<DropUploadResponse>,
    decodeAs<ShareResponse>,
    decodeAs<UpdatedResponse>,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const QByteArray body(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    kDecoders[data[0] % std::size(kDecoders)](body);
    return 0;
}
