/*
 * Runs a PipeWire stream on its own thread loop and turns its pictures into frames at a constant
 * 30 a second. PipeWire's thread enters through the static Callbacks: paramChanged records the
 * negotiated format through setFormat, process copies each whole picture through takePicture, and
 * the state, core and registry callbacks end the stream through end. The recorder's thread calls
 * awaitFirstPicture once and then next() repeatedly. The two threads share m_format, m_latest,
 * m_fresh, m_ended and m_error under m_mutex, with m_changed waking the waiter. The buffers
 * m_spare, m_latest and m_shown rotate by swapping, so pictures are never copied twice.
 */
#include "platform/linux/recorder/PipeWireFrames.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include <unistd.h>

#include <pipewire/pipewire.h>
#include <spa/param/format-utils.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

namespace recording {

namespace {

using namespace std::chrono_literals;

// A stream's first picture comes within milliseconds once the compositor shares the screen.
constexpr auto kFirstPictureTimeLimit = 10s;
// 1 s over 30 in integer nanoseconds is 33 333 333 ns. Frame n is due at m_start plus n intervals,
// so the third wait ends about 100 ms after the first frame.
constexpr std::chrono::nanoseconds kFrameInterval = std::chrono::nanoseconds(1s) / kFramesPerSecond;

// Maps the four offered SPA layouts onto FFmpeg formats of the same byte order. Any other value
// gives AV_PIX_FMT_NONE, which setFormat treats as a failed recording.
AVPixelFormat toAvFormat(uint32_t format) {
    switch (format) {
        case SPA_VIDEO_FORMAT_BGRx:
            return AV_PIX_FMT_BGR0;
        case SPA_VIDEO_FORMAT_BGRA:
            return AV_PIX_FMT_BGRA;
        case SPA_VIDEO_FORMAT_RGBx:
            return AV_PIX_FMT_RGB0;
        case SPA_VIDEO_FORMAT_RGBA:
            return AV_PIX_FMT_RGBA;
        default:
            return AV_PIX_FMT_NONE;
    }
}

// pw_init must run once per process before any other PipeWire call, however many streams get
// opened.
void initOnce() {
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

// The raw formats the converter takes, at any size, in shared memory.
const spa_pod* formatChoices(spa_pod_builder& builder) {
    // The first value of each SPA choice is the preferred one. The ranges still accept any size up
    // to 16384 square and any rate from 0 to 1000 a second, so the compositor's own size and rate
    // are taken as they are.
    const spa_rectangle preferredSize{kWidth, kHeight};
    const spa_rectangle smallest{1, 1};
    const spa_rectangle largest{16384, 16384};
    const spa_fraction preferredRate{kFramesPerSecond, 1};
    const spa_fraction slowest{0, 1};
    const spa_fraction fastest{1000, 1};
    // The format enum repeats BGRx because SPA reads the first entry as the default and the rest
    // as the alternatives.
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                               SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&preferredSize, &smallest, &largest),
        SPA_FORMAT_VIDEO_framerate,
        SPA_POD_CHOICE_RANGE_Fraction(&preferredRate, &slowest, &fastest)));
}

// Asks for buffers as a memfd or as plain memory. With PW_STREAM_FLAG_MAP_BUFFERS set at connect
// time, both reach process as a mapped pointer in datas[0].data.
const spa_pod* memoryBuffers(spa_pod_builder& builder) {
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
}

}  // namespace

// The listener hooks must stay at a fixed address for as long as they are registered. They live on
// the heap and are freed only at the end of release(), after every object that uses them has been
// destroyed.
struct PipeWireFrames::Hooks {
    spa_hook stream{};
    spa_hook core{};
    spa_hook registry{};
};

// Static entry points handed to PipeWire. Each gets the PipeWireFrames instance as `data` and runs
// on the thread loop's thread.
struct PipeWireFrames::Callbacks {
    static void process(void* data) {
        auto* self = static_cast<PipeWireFrames*>(data);
        // A process call with no buffer ready does nothing. Each dequeued buffer goes back through
        // pw_stream_queue_buffer whether or not its picture was usable.
        pw_buffer* buffer = pw_stream_dequeue_buffer(self->m_stream);
        if (buffer == nullptr) {
            return;
        }
        const spa_buffer* frame = buffer->buffer;
        // Empty, unmapped or corrupted chunks are skipped, so next() keeps repeating the previous
        // picture.
        if (frame->n_datas > 0 && frame->datas[0].data != nullptr &&
            frame->datas[0].chunk->size > 0 &&
            (frame->datas[0].chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) == 0) {
            const spa_data& plane = frame->datas[0];
            // The chunk offset and size are clamped to the mapped size. Even if a chunk claims
            // more than maxsize, takePicture never reads past the mapping.
            const auto* bytes = static_cast<const uint8_t*>(plane.data) +
                                std::min(plane.chunk->offset, plane.maxsize);
            const size_t size = std::min<size_t>(
                plane.chunk->size, plane.maxsize - std::min(plane.chunk->offset, plane.maxsize));
            self->takePicture(bytes, plane.chunk->stride, size);
        }
        pw_stream_queue_buffer(self->m_stream, buffer);
    }

    // Only a completed SPA_PARAM_Format negotiation matters here. A null param means the format
    // was cleared, and that is ignored.
    static void paramChanged(void* data, uint32_t id, const spa_pod* param) {
        auto* self = static_cast<PipeWireFrames*>(data);
        if (param == nullptr || id != SPA_PARAM_Format) {
            return;
        }
        uint32_t mediaType = 0;
        uint32_t mediaSubtype = 0;
        spa_video_info_raw info{};
        if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 ||
            mediaType != SPA_MEDIA_TYPE_video || mediaSubtype != SPA_MEDIA_SUBTYPE_raw ||
            spa_format_video_raw_parse(param, &info) < 0) {
            return;
        }
        // Stored before the buffer parameters are answered, so any picture that arrives afterwards
        // is checked against this size.
        self->setFormat(toAvFormat(info.format), static_cast<int>(info.size.width),
                        static_cast<int>(info.size.height));
        // 256 bytes are enough for the single Buffers object built here.
        uint8_t storage[256];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof storage);
        const spa_pod* params[] = {memoryBuffers(builder)};
        pw_stream_update_params(self->m_stream, params, 1);
    }

    // An error ends the recording with PipeWire's message or a fallback. Falling back to
    // unconnected ends it with no error, which next() turns into a plain end of recording.
    static void stateChanged(void* data, pw_stream_state, pw_stream_state state,
                             const char* error) {
        auto* self = static_cast<PipeWireFrames*>(data);
        if (state == PW_STREAM_STATE_ERROR) {
            self->end(error != nullptr ? error : "the screen-cast stream failed");
        } else if (state == PW_STREAM_STATE_UNCONNECTED) {
            self->end({});
        }
    }

    // Only errors on the core object itself end the recording. Errors reported for other proxies
    // are ignored.
    static void coreError(void* data, uint32_t id, int, int, const char* message) {
        if (id == PW_ID_CORE) {
            static_cast<PipeWireFrames*>(data)->end(message != nullptr ? message
                                                                       : "PipeWire failed");
        }
    }

    // The compositor ended the cast (the screen went, the user revoked it): the node goes.
    static void globalRemoved(void* data, uint32_t id) {
        auto* self = static_cast<PipeWireFrames*>(data);
        if (id == self->m_node) {
            self->end({});
        }
    }
};

namespace {

// Built once through a lambda so that only the version and the used callbacks are set and every
// other member stays null.
const pw_stream_events kStreamEvents = [] {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = PipeWireFrames::Callbacks::stateChanged;
    events.param_changed = PipeWireFrames::Callbacks::paramChanged;
    events.process = PipeWireFrames::Callbacks::process;
    return events;
}();

const pw_core_events kCoreEvents = [] {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.error = PipeWireFrames::Callbacks::coreError;
    return events;
}();

const pw_registry_events kRegistryEvents = [] {
    pw_registry_events events{};
    events.version = PW_VERSION_REGISTRY_EVENTS;
    events.global_remove = PipeWireFrames::Callbacks::globalRemoved;
    return events;
}();

}  // namespace

// Every failure path calls release() itself, because a constructor that throws never runs the
// destructor. remoteFd is closed here only where no context was made to take it.
PipeWireFrames::PipeWireFrames(int remoteFd, uint32_t node) : m_hooks(new Hooks), m_node(node) {
    initOnce();
    m_loop = pw_thread_loop_new("tallyhand-cast", nullptr);
    if (m_loop == nullptr) {
        ::close(remoteFd);
        release();
        throw RecordingError("PipeWire could not be started");
    }
    // PipeWire objects must be created under the loop lock. The thread is not started until
    // everything is connected, so no callback can run on a half-built object.
    pw_thread_loop_lock(m_loop);
    m_context = pw_context_new(pw_thread_loop_get_loop(m_loop), nullptr, 0);
    m_core = m_context ? pw_context_connect_fd(m_context, remoteFd, nullptr, 0) : nullptr;
    if (m_core == nullptr) {
        if (m_context == nullptr) {
            ::close(remoteFd);
        }
        pw_thread_loop_unlock(m_loop);
        release();
        throw RecordingError("cannot connect to the screen-cast stream (PipeWire)");
    }
    pw_core_add_listener(m_core, &m_hooks->core, &kCoreEvents, this);
    // The registry is watched only for the removal of `node`, which is how the compositor ending
    // the cast shows up.
    m_registry = pw_core_get_registry(m_core, PW_VERSION_REGISTRY, 0);
    pw_registry_add_listener(m_registry, &m_hooks->registry, &kRegistryEvents, this);
    m_stream = pw_stream_new(m_core, "tallyhand screen recording",
                             pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                               "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    if (m_stream == nullptr) {
        pw_thread_loop_unlock(m_loop);
        release();
        throw RecordingError("cannot open the screen-cast stream");
    }
    pw_stream_add_listener(m_stream, &m_hooks->stream, &kStreamEvents, this);
    uint8_t storage[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof storage);
    const spa_pod* params[] = {formatChoices(builder)};
    // AUTOCONNECT links the stream to `node` at once. MAP_BUFFERS hands process mapped memory
    // rather than raw file descriptors.
    const int connected = pw_stream_connect(
        m_stream, PW_DIRECTION_INPUT, node,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
        params, 1);
    pw_thread_loop_unlock(m_loop);
    if (connected < 0 || pw_thread_loop_start(m_loop) < 0) {
        release();
        throw RecordingError("cannot connect to the screen-cast stream");
    }
}

PipeWireFrames::~PipeWireFrames() {
    release();
}

// Stopping the loop first joins PipeWire's thread, so no callback can touch members while they are
// torn down. Objects are then destroyed from stream down to loop, the reverse of their creation.
// Each pointer is reset to null, so a second call does nothing.
void PipeWireFrames::release() {
    if (m_loop != nullptr) {
        pw_thread_loop_stop(m_loop);
    }
    if (m_stream != nullptr) {
        pw_stream_destroy(m_stream);
        m_stream = nullptr;
    }
    if (m_registry != nullptr) {
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(m_registry));
        m_registry = nullptr;
    }
    if (m_core != nullptr) {
        pw_core_disconnect(m_core);
        m_core = nullptr;
    }
    if (m_context != nullptr) {
        pw_context_destroy(m_context);
        m_context = nullptr;
    }
    if (m_loop != nullptr) {
        pw_thread_loop_destroy(m_loop);
        m_loop = nullptr;
    }
    delete std::exchange(m_hooks, nullptr);
}

// An unrecordable format ends the stream right here, with its own message. Because m_ended is set
// directly, a later end() keeps this message instead of replacing it.
void PipeWireFrames::setFormat(AVPixelFormat format, int width, int height) {
    const std::lock_guard lock(m_mutex);
    m_format.format = format;
    m_format.width = width;
    m_format.height = height;
    if (format == AV_PIX_FMT_NONE) {
        m_ended = true;
        m_error = "the screen-cast stream has a picture format that cannot be recorded";
        m_changed.notify_all();
    }
}

// Runs on PipeWire's thread. Only that thread touches m_spare, so the copy below runs outside the
// lock, and only the format read and the swap take m_mutex.
void PipeWireFrames::takePicture(const uint8_t* data, int stride, size_t size) {
    {
        const std::lock_guard lock(m_mutex);
        m_spare.format = m_format.format;
        m_spare.width = m_format.width;
        m_spare.height = m_format.height;
    }
    // Every offered format is 4 bytes a pixel. A stride of 0 or less is read as tightly packed
    // lines.
    const size_t lineBytes = static_cast<size_t>(m_spare.width) * 4;
    const size_t height = static_cast<size_t>(std::max(m_spare.height, 0));
    const size_t pitch = stride > 0 ? static_cast<size_t>(stride) : lineBytes;
    // The last line needs no padding. At 1920 wide and a stride of 7680, a 1080-line picture needs
    // 7680 × 1079 + 7680 = 8 294 400 bytes.
    if (lineBytes == 0 || height == 0 || pitch < lineBytes ||
        size < pitch * (height - 1) + lineBytes) {
        return;  // not a whole picture of the negotiated size
    }
    m_spare.bytes.resize(lineBytes * height);
    // Copied line by line to drop the stream's padding, so next() can report a stride of exactly
    // width × 4.
    for (size_t line = 0; line < height; ++line) {
        std::memcpy(m_spare.bytes.data() + line * lineBytes, data + line * pitch, lineBytes);
    }
    const std::lock_guard lock(m_mutex);
    // After the swap, m_latest holds the new picture and m_spare holds the old one, which the next
    // call overwrites.
    std::swap(m_spare, m_latest);
    m_fresh = true;
    m_changed.notify_all();
}

// Only the first reason to end is kept. A failure reported after an orderly end does not turn that
// end into an error.
void PipeWireFrames::end(std::string error) {
    const std::lock_guard lock(m_mutex);
    if (!m_ended) {
        m_ended = true;
        m_error = std::move(error);
    }
    m_changed.notify_all();
}

void PipeWireFrames::awaitFirstPicture(const std::atomic<bool>& stopRequested) {
    const auto deadline = std::chrono::steady_clock::now() + kFirstPictureTimeLimit;
    std::unique_lock lock(m_mutex);
    // In slices: a stop is a flag, not a notification of this condition.
    while (!m_fresh && !m_ended && !stopRequested && std::chrono::steady_clock::now() < deadline) {
        m_changed.wait_for(lock, 50ms);
    }
    // Having a picture wins over an end that follows it; next() then reports that end. Otherwise a
    // stored error comes first. A plain end comes next. A timeout or a stop gives "sent no
    // picture".
    if (!m_fresh) {
        throw RecordingError(!m_error.empty() ? m_error
                             : m_ended        ? "the screen cast ended before its first picture"
                                              : "the screen cast sent no picture");
    }
}

// Frame n always gets pts n × 3000 in the 90 kHz base, for example 9000 for the fourth. If the
// caller falls behind, the deadlines are already past and frames come without waiting, while their
// timestamps stay evenly spaced.
std::optional<RawFrame> PipeWireFrames::next() {
    std::unique_lock lock(m_mutex);
    if (m_index == 0) {
        m_start = std::chrono::steady_clock::now();
    } else {
        // Paced by the clock, not by the stream: a still screen sends nothing.
        m_changed.wait_until(lock, m_start + m_index * kFrameInterval, [this] { return m_ended; });
    }
    if (m_ended) {
        if (!m_error.empty()) {
            throw RecordingError(m_error);
        }
        return std::nullopt;
    }
    // Swapping leaves the previously shown buffer in m_latest for PipeWire to rotate through. The
    // buffer in m_shown is never written by the other thread, so frame.data stays valid until the
    // next call.
    if (m_fresh) {
        std::swap(m_latest, m_shown);
        m_fresh = false;
    }
    RawFrame frame;
    frame.data = m_shown.bytes.data();
    frame.stride = m_shown.width * 4;
    frame.format = m_shown.format;
    frame.width = m_shown.width;
    frame.height = m_shown.height;
    frame.pts = m_index * kFrameDuration;
    ++m_index;
    return frame;
}

}  // namespace recording
