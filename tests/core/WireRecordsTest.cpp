/*
 * Checks decodeJson against the JSON record types. Each decode either yields a fully populated
 * record or throws DecodingError for the whole body, with no partial result. A parameter table
 * records which bodies each type accepts. Direct tests then check exact values, that null and
 * absent data both leave the payload empty, and that the error text gives the path of the field
 * that failed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <ostream>

#include "core/WireRecords.h"
#include "support/QtPrinters.h"

namespace {

using Decoder = std::function<void(const QByteArray&)>;

// Makes a Decoder for type T that discards the result, so rows of different record types share one
// column; only whether it throws matters.
template <typename T>
Decoder as() {
    return [](const QByteArray& body) { (void)decodeJson<T>(body); };
}

// One row: a test name, the decoder to use, the body, and whether decoding must succeed.
struct DecodeCase {
    const char* name;
    Decoder decode;
    const char* json;
    bool decodes;
};

void PrintTo(const DecodeCase& c, std::ostream* out) {
    *out << c.name;
}

// A complete, valid note, spliced into a larger body by the field-path test.
constexpr const char* kNote =
    R"({"id":"n1","title":"T","content":"C","pinned":false,"createdAt":"a","updatedAt":"b"})";

class DecodeTable : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTable, AcceptsOrRejectsTheWholeAnswer) {
    const DecodeCase& c = GetParam();
    if (c.decodes) {
        // Each assertion prints the body so that a failing row shows its input.
        EXPECT_NO_THROW(c.decode(QByteArray(c.json))) << c.json;
    } else {
        EXPECT_THROW(c.decode(QByteArray(c.json)), DecodingError) << c.json;
    }
}

using NoteList = ApiResponse<QList<NoteItem>>;

// success is the only required envelope field and must be a JSON bool, and the body must be a JSON
// object. Unknown fields such as extra are ignored. Still, one bad element, a missing note field,
// or data of the wrong JSON kind fails the whole list. Integer fields need whole numbers that fit
// qint64: 12.0 passes, while 12.5, 1e30, 2^63, strings and bools fail. Optional fields accept null
// and required ones do not. Bools must be real bools, not 0 or "true".
INSTANTIATE_TEST_SUITE_P(
    WireRecords, DecodeTable,
    testing::Values(
        DecodeCase{"only_success", as<NoteList>(), R"({"success":true})", true},
        DecodeCase{"data_without_success", as<NoteList>(), R"({"data":[]})", false},
        DecodeCase{"success_not_bool", as<NoteList>(), R"({"success":1})", false},
        DecodeCase{"not_json", as<NoteList>(), R"({"success":tru)", false},
        DecodeCase{"top_level_array", as<NoteList>(), R"([])", false},
        DecodeCase{"empty_body", as<NoteList>(), "", false},
        DecodeCase{"note_list", as<NoteList>(),
                   R"({"success":true,"data":[{"id":"n1","title":"T","content":"C","pinned":true,)"
                   R"("createdAt":"a","updatedAt":"b","extra":{"x":1}}]})",
                   true},
        DecodeCase{"note_without_pinned_fails_list", as<NoteList>(),
                   R"({"success":true,"data":[{"id":"n1","title":"T","content":"C",)"
                   R"("createdAt":"a","updatedAt":"b"}]})",
                   false},
        DecodeCase{"one_bad_element_fails_list", as<NoteList>(),
                   R"({"success":true,"data":[{"id":"n1","title":"T","content":"C",)"
                   R"("pinned":false,"createdAt":"a","updatedAt":"b"},{"id":7}]})",
                   false},
        DecodeCase{"data_object_where_list_expected", as<NoteList>(),
                   R"({"success":true,"data":{}})", false},
        DecodeCase{"error_and_pagination", as<NoteList>(),
                   R"({"success":false,"error":{"code":"x","message":"y"},)"
                   R"("pagination":{"page":1,"pageSize":50,"total":0,"totalPages":0}})",
                   true},
        DecodeCase{"error_without_message", as<NoteList>(),
                   R"({"success":false,"error":{"code":"x"}})", false},
        DecodeCase{"pagination_fraction", as<NoteList>(),
                   R"({"success":true,"pagination":{"page":1.5,"pageSize":50,"total":0,)"
                   R"("totalPages":0}})",
                   false},
        DecodeCase{"clipboard_pinned_null", as<ClipboardItem>(),
                   R"({"id":"c","content":"x","entryType":"text","pinned":null,"createdAt":"a"})",
                   true},
        DecodeCase{"clipboard_pinned_string", as<ClipboardItem>(),
                   R"({"id":"c","content":"x","entryType":"text","pinned":"true","createdAt":"a"})",
                   false},
        DecodeCase{"clipboard_required_null", as<ClipboardItem>(),
                   R"({"id":"c","content":null,"entryType":"text","createdAt":"a"})", false},
        DecodeCase{"capture_size_whole", as<CaptureItem>(),
                   R"({"id":"c","filename":"f","mimeType":"m","sizeBytes":12,)"
                   R"("captureType":"screenshot","createdAt":"a"})",
                   true},
        DecodeCase{"capture_size_whole_double", as<CaptureItem>(),
                   R"({"id":"c","filename":"f","mimeType":"m","sizeBytes":12.0,)"
                   R"("captureType":"screenshot","createdAt":"a"})",
                   true},
        DecodeCase{"capture_size_fraction", as<CaptureItem>(),
                   R"({"id":"c","filename":"f","mimeType":"m","sizeBytes":12.5,)"
                   R"("captureType":"screenshot","createdAt":"a"})",
                   false},
        DecodeCase{"capture_size_too_large", as<CaptureItem>(),
                   R"({"id":"c","filename":"f","mimeType":"m","sizeBytes":1e30,)"
                   R"("captureType":"screenshot","createdAt":"a"})",
                   false},
        DecodeCase{"capture_size_2_pow_63", as<CaptureItem>(),
                   R"({"id":"c","filename":"f","mimeType":"m","sizeBytes":9223372036854775808,)"
                   R"("captureType":"screenshot","createdAt":"a"})",
                   false},
        DecodeCase{"capture_size_string", as<CaptureItem>(),
                   R"({"id":"c","filename":"f","mimeType":"m","sizeBytes":"12",)"
                   R"("captureType":"screenshot","createdAt":"a"})",
                   false},
        DecodeCase{"share_has_password_zero", as<ShareItem>(),
                   R"({"id":"s","slug":"x","hasPassword":0,"downloadCount":0,"isActive":true,)"
                   R"("createdAt":"a","updatedAt":"b"})",
                   false},
        DecodeCase{"share_minimal", as<ShareItem>(),
                   R"({"id":"s","slug":"x","hasPassword":false,"downloadCount":0,)"
                   R"("isActive":true,"createdAt":"a","updatedAt":"b","expiresAt":null})",
                   true},
        DecodeCase{"file_entry_folder", as<FileListEntry>(),
                   R"({"id":"f","name":"Docs","createdAt":"a"})", true},
        DecodeCase{"file_entry_size_bool", as<FileListEntry>(),
                   R"({"id":"f","filename":"x","sizeBytes":true,"createdAt":"a"})", false},
        DecodeCase{"user_without_plan", as<UserInfo>(), R"({"id":"u","email":"e"})", false},
        DecodeCase{"drop_upload_empty", as<DropUploadResponse>(), R"({})", true},
        DecodeCase{"updated_missing", as<UpdatedResponse>(), R"({})", false},
        DecodeCase{"upload_without_r2Key", as<FileUploadResponse>(), R"({"id":"f","filename":"x"})",
                   false}),
    [](const testing::TestParamInfo<DecodeCase>& row) { return std::string(row.param.name); });

TEST(WireRecords, DecodesValuesExactly) {
    // 9223372036854775807 is the qint64 maximum and must come back exact, although a double cannot
    // represent it.
    const auto capture = decodeJson<ApiResponse<CaptureItem>>(
        R"({"success":false,"data":{"id":"c1","filename":"a b.png","mimeType":"image/png",)"
        R"("sizeBytes":9223372036854775807,"captureType":"screenshot","createdAt":"2024-01-02T03:04:05Z",)"
        R"("shareUrl":null}})");
    // success being false does not stop data from being decoded.
    EXPECT_FALSE(capture.success);
    ASSERT_TRUE(capture.data.has_value());
    EXPECT_EQ(capture.data->sizeBytes, std::numeric_limits<qint64>::max());
    EXPECT_EQ(capture.data->createdAt, QStringLiteral("2024-01-02T03:04:05Z"));
    // A null shareUrl decodes to an empty optional.
    EXPECT_FALSE(capture.data->shareUrl.has_value());

    const auto wholeDouble = decodeJson<CaptureItem>(
        R"({"id":"c","filename":"f","mimeType":"m","sizeBytes":-12.0,"captureType":"s","createdAt":"a"})");
    // A whole-valued double is accepted for an integer field, including a negative one: -12.0
    // gives -12.
    EXPECT_EQ(wholeDouble.sizeBytes, -12);

    const auto clip = decodeJson<ClipboardItem>(
        R"({"id":"c","content":"","entryType":"link","pinned":true,"createdAt":"a"})");
    // pinned is optional, and a true value is kept as true.
    EXPECT_EQ(clip.pinned, std::optional<bool>(true));
    // An empty string is a valid value for the required content field.
    EXPECT_TRUE(clip.content.isEmpty());
}

TEST(WireRecords, NullAndMissingDataBothMeanNoPayload) {
    // An explicit null and an absent data field must decode alike, with no payload.
    for (const char* body : {R"({"success":true,"data":null})", R"({"success":true})"}) {
        const auto answer = decodeJson<ApiResponse<QList<NoteItem>>>(body);
        EXPECT_TRUE(answer.success);
        EXPECT_FALSE(answer.data.has_value()) << body;
        EXPECT_FALSE(answer.error.has_value());
        EXPECT_FALSE(answer.pagination.has_value());
    }
    // An empty array differs from null: data is present and holds zero notes.
    const auto empty = decodeJson<ApiResponse<QList<NoteItem>>>(R"({"success":true,"data":[]})");
    ASSERT_TRUE(empty.data.has_value());
    EXPECT_TRUE(empty.data->isEmpty());
}

TEST(WireRecords, ErrorNamesTheOffendingField) {
    try {
        (void)decodeJson<ApiResponse<QList<NoteItem>>>(QByteArray(R"({"success":true,"data":[)") +
                                                       kNote + R"(,{"id":"n2"}]})");
        // Reached only if decoding did not throw.
        FAIL() << "decoded";
    } catch (const DecodingError& error) {
        // Of the fields that element lacks, the message is expected to name title, with its full
        // path from the root.
        EXPECT_NE(std::string(error.what()).find("data[1].title"), std::string::npos)
            << error.what();
    }
}

}  // namespace
