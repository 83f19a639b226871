#include "platform/linux/recorder/FfmpegScreenRecorder.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include <QFile>
#include <QGuiApplication>
#include <QScreen>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "platform/linux/recorder/FrameSource.h"
#include "platform/linux/recorder/PipeWireFrames.h"

using namespace recording;

struct FfmpegScreenRecorder::Job {
    std::function<std::unique_ptr<FrameSource>()> openSource;
    QString outputPath;
};

namespace {
// Measured at 1080p30 on 2 cores with moving content: ultrafast costs about 13 ms of CPU a
// frame (0.3-0.4 core), as much as the ffmpeg tool with the same settings; veryfast costs
// about 1.45 times as much and drops more frames when the machine is busy.
constexpr const char* kPreset = "ultrafast";
// Fragments begin at keyframes: one a second bounds what a crash can take from the file.
constexpr int kKeyframeInterval = kFramesPerSecond;

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

int check(int code, const std::string& what) {
    if (code < 0) {
        throw RecordingError(what + " (" + errorText(code) + ")");
    }
    return code;
}

struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct OutputCloser {
    void operator()(AVFormatContext* context) const {
        avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
struct CodecFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScalerFreer {
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;

PacketPtr makePacket() {
    PacketPtr packet(av_packet_alloc());
    if (!packet) {
        throw std::bad_alloc();
    }
    return packet;
}

void registerDevicesOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        avdevice_register_all();
        // Failures reach the user through `failed`; FFmpeg's chatter stays off the terminal.
        av_log_set_level(AV_LOG_ERROR);
    });
}

// Raw frames of an X screen, paced by x11grab at the frame rate.
class ScreenGrabber final : public FrameSource {
public:
    ScreenGrabber(const std::string& display, const QRect& area) : m_packet(makePacket()) {
        if (display.empty()) {
            throw RecordingError("no X display is available (DISPLAY is not set)");
        }
        const AVInputFormat* device = av_find_input_format("x11grab");
        if (device == nullptr) {
            throw RecordingError("the screen grabber of FFmpeg (x11grab) is not available");
        }
        AVDictionary* options = nullptr;
        av_dict_set(&options, "framerate", std::to_string(kFramesPerSecond).c_str(), 0);
        av_dict_set(&options, "draw_mouse", "1", 0);
        if (!area.isEmpty()) {
            const std::string size =
                std::to_string(area.width()) + "x" + std::to_string(area.height());
            av_dict_set(&options, "video_size", size.c_str(), 0);
            av_dict_set_int(&options, "grab_x", area.x(), 0);
            av_dict_set_int(&options, "grab_y", area.y(), 0);
        }
        AVFormatContext* input = nullptr;
        const int opened = avformat_open_input(&input, display.c_str(), device, &options);
        av_dict_free(&options);
        check(opened, "cannot record the screen of X display " + display);
        m_input.reset(input);
        if (m_input->nb_streams != 1 ||
            m_input->streams[0]->codecpar->codec_id != AV_CODEC_ID_RAWVIDEO) {
            throw RecordingError("x11grab delivered no raw picture stream");
        }
    }

    // Blocks until the next frame is due.
    std::optional<RawFrame> next() override {
        av_packet_unref(m_packet.get());
        check(av_read_frame(m_input.get(), m_packet.get()), "the screen could not be read");
        const AVCodecParameters& picture = *m_input->streams[0]->codecpar;
        RawFrame frame;
        frame.data = m_packet->data;
        frame.format = static_cast<AVPixelFormat>(picture.format);
        frame.width = picture.width;
        frame.height = picture.height;
        frame.stride = av_image_get_linesize(frame.format, frame.width, 0);
        if (frame.stride <= 0 || m_packet->size < frame.stride * frame.height) {
            throw RecordingError("x11grab delivered a frame of the wrong size");
        }
        if (m_firstCapture == AV_NOPTS_VALUE) {
            m_firstCapture = m_packet->pts;
        }
        // Frames sit at their capture time, counted from the first, but never closer than a
        // frame interval: a burst of catch-up grabs is spread out instead of crammed together.
        const int64_t captured =
            av_rescale_q(m_packet->pts - m_firstCapture, m_input->streams[0]->time_base, kTimeBase);
        frame.pts = std::max(captured, m_lastPts + kFrameDuration);
        m_lastPts = frame.pts;
        return frame;
    }

private:
    std::unique_ptr<AVFormatContext, InputCloser> m_input;
    PacketPtr m_packet;
    int64_t m_firstCapture = AV_NOPTS_VALUE;
    int64_t m_lastPts = -kFrameDuration;
};

// Fits a grabbed screen into the middle of the 1920×1080 yuv420p picture; a screen of another
// aspect keeps its shape, with black bars.
class FrameConverter {
public:
    explicit FrameConverter(const RawFrame& source)
        : m_format(source.format), m_sourceWidth(source.width), m_sourceHeight(source.height) {
        const double scale =
            std::min(double(kWidth) / m_sourceWidth, double(kHeight) / m_sourceHeight);
        // yuv420p halves the chroma planes, so the picture's position and size stay even.
        const auto even = [](double value) { return static_cast<int>(value / 2) * 2; };
        const int width = std::min(kWidth, even(m_sourceWidth * scale + 1));
        const int height = std::min(kHeight, even(m_sourceHeight * scale + 1));
        m_left = even((kWidth - width) / 2.0);
        m_top = even((kHeight - height) / 2.0);
        m_scaler.reset(sws_getContext(m_sourceWidth, m_sourceHeight, m_format, width, height,
                                      AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!m_scaler) {
            throw RecordingError("the screen's picture format cannot be converted");
        }
    }

    // Whether pictures like `raw` are what this converter was made for.
    bool fits(const RawFrame& raw) const {
        return raw.format == m_format && raw.width == m_sourceWidth && raw.height == m_sourceHeight;
    }

    // `raw` holds one picture of packed pixels (the formats of both sources are packed).
    AVFrame* convert(const RawFrame& raw) {
        const uint8_t* source[4] = {raw.data, nullptr, nullptr, nullptr};
        const int sourceLinesizes[4] = {raw.stride, 0, 0, 0};
        AVFrame* frame = freeFrame();
        uint8_t* target[4] = {
            frame->data[0] + m_top * frame->linesize[0] + m_left,
            frame->data[1] + m_top / 2 * frame->linesize[1] + m_left / 2,
            frame->data[2] + m_top / 2 * frame->linesize[2] + m_left / 2,
            nullptr,
        };
        sws_scale(m_scaler.get(), source, sourceLinesizes, 0, m_sourceHeight, target,
                  frame->linesize);
        frame->pts = raw.pts;
        return frame;
    }

private:
    // A picture nobody else holds any more (queued and encoded pictures are held); its black
    // borders are painted once, when it is made, as the pictures only ever overwrite the middle.
    AVFrame* freeFrame() {
        for (const auto& frame : m_frames) {
            if (av_frame_is_writable(frame.get())) {
                return frame.get();
            }
        }
        std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
        if (!frame) {
            throw std::bad_alloc();
        }
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = kWidth;
        frame->height = kHeight;
        check(av_frame_get_buffer(frame.get(), 0), "no memory for a video frame");
        const ptrdiff_t linesizes[4] = {frame->linesize[0], frame->linesize[1], frame->linesize[2],
                                        0};
        check(av_image_fill_black(frame->data, linesizes, AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG,
                                  kWidth, kHeight),
              "no black for the picture's borders");
        m_frames.push_back(std::move(frame));
        return m_frames.back().get();
    }

    AVPixelFormat m_format;
    int m_sourceWidth;
    int m_sourceHeight;
    int m_left = 0;
    int m_top = 0;
    std::vector<std::unique_ptr<AVFrame, FrameFreer>> m_frames;
    std::unique_ptr<SwsContext, ScalerFreer> m_scaler;
};

class H264Encoder {
public:
    H264Encoder() : m_packet(makePacket()) {
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (codec == nullptr) {
            throw RecordingError("the H.264 encoder (libx264) is not available");
        }
        m_context.reset(avcodec_alloc_context3(codec));
        if (!m_context) {
            throw std::bad_alloc();
        }
        m_context->width = kWidth;
        m_context->height = kHeight;
        m_context->pix_fmt = AV_PIX_FMT_YUV420P;
        m_context->time_base = kTimeBase;
        m_context->framerate = {kFramesPerSecond, 1};
        m_context->gop_size = kKeyframeInterval;
        // MP4 keeps the parameter sets in its header rather than in the stream.
        m_context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "preset", kPreset, 0);
        av_dict_set(&options, "tune", "zerolatency", 0);
        const int opened = avcodec_open2(m_context.get(), codec, &options);
        av_dict_free(&options);
        check(opened, "the H.264 encoder could not be started");
    }

    const AVCodecContext& context() const { return *m_context; }

    // Encodes one frame, or drains the encoder when `frame` is null, handing each packet on.
    template <typename Write>
    void encode(const AVFrame* frame, Write&& write) {
        check(avcodec_send_frame(m_context.get(), frame), "the H.264 encoder refused a frame");
        for (;;) {
            const int received = avcodec_receive_packet(m_context.get(), m_packet.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
                return;
            }
            check(received, "the H.264 encoder failed");
            // Without a duration the muxer gives the last frame none, and players drop it.
            if (m_packet->duration <= 0) {
                m_packet->duration = kFrameDuration;
            }
            write(*m_packet);
            av_packet_unref(m_packet.get());
        }
    }

private:
    std::unique_ptr<AVCodecContext, CodecFreer> m_context;
    PacketPtr m_packet;
};

// Fragmented MP4 with every packet flushed: whatever reached the disk plays even when the
// process dies before the end of the file is written.
class Mp4Writer {
public:
    Mp4Writer(const QString& path, const AVCodecContext& encoder)
        : m_encoderTimeBase(encoder.time_base) {
        const QByteArray file = QFile::encodeName(path);
        AVFormatContext* output = nullptr;
        check(avformat_alloc_output_context2(&output, nullptr, "mp4", file.constData()),
              "the MP4 muxer is not available");
        m_output.reset(output);
        AVStream* stream = avformat_new_stream(output, nullptr);
        if (stream == nullptr) {
            throw std::bad_alloc();
        }
        check(avcodec_parameters_from_context(stream->codecpar, &encoder),
              "the video stream could not be described");
        stream->time_base = encoder.time_base;
        check(avio_open(&output->pb, file.constData(), AVIO_FLAG_WRITE),
              "cannot create " + file.toStdString());
        AVDictionary* options = nullptr;
        av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
        av_dict_set(&options, "flush_packets", "1", 0);
        const int written = avformat_write_header(output, &options);
        av_dict_free(&options);
        if (written < 0) {
            m_output.reset();
            QFile::remove(path);
            check(written, "cannot write the head of " + file.toStdString());
        }
        // The muxer picks the stream's time base while writing the header.
        m_streamTimeBase = stream->time_base;
    }

    void write(AVPacket& packet) {
        packet.stream_index = 0;
        av_packet_rescale_ts(&packet, m_encoderTimeBase, m_streamTimeBase);
        check(av_interleaved_write_frame(m_output.get(), &packet),
              "the recording could not be written");
    }

    // Once only, also after a failed write.
    void finish() {
        if (std::exchange(m_finished, true)) {
            return;
        }
        check(av_write_trailer(m_output.get()), "the end of the recording could not be written");
        check(avio_closep(&m_output->pb), "the recording could not be closed");
    }

private:
    AVRational m_encoderTimeBase;
    AVRational m_streamTimeBase{};
    bool m_finished = false;
    std::unique_ptr<AVFormatContext, OutputCloser> m_output;
};

// The writer, or nothing when the file cannot be created; the recording then runs on and
// writes nothing, which the one line on standard output tells.
std::optional<Mp4Writer> openWriter(const QString& path, const AVCodecContext& encoder) {
    try {
        return std::optional<Mp4Writer>(std::in_place, path, encoder);
    } catch (const RecordingError& error) {
        std::printf("Failed to create asset writer: %s\n", error.what());
        std::fflush(stdout);
        return std::nullopt;
    }
}

using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;

// Converted frames on their way from the grabbing thread to the encoder. A short stall of the
// encoder or the disk is absorbed here instead of delaying the next grab, which x11grab would
// then make up for with a burst of frames and leave a gap in the movie.
class FrameQueue {
public:
    // The frames a stall may take before grabbing waits: about a quarter of a second.
    static constexpr size_t kCapacity = 8;

    // False when the encoder gave up, so there is no point in grabbing on.
    bool push(FramePtr frame) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_abandoned || m_frames.size() < kCapacity; });
        if (m_abandoned) {
            return false;
        }
        m_frames.push_back(std::move(frame));
        m_changed.notify_all();
        return true;
    }

    // Nothing once grabbing has ended and every frame has been taken.
    FramePtr pop() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_closed || !m_frames.empty(); });
        if (m_frames.empty()) {
            return nullptr;
        }
        FramePtr frame = std::move(m_frames.front());
        m_frames.pop_front();
        m_changed.notify_all();
        return frame;
    }

    // Grabbing has ended, with `failure` when it broke off.
    void close(std::exception_ptr failure) {
        const std::lock_guard lock(m_mutex);
        m_closed = true;
        m_failure = std::move(failure);
        m_changed.notify_all();
    }

    void abandon() {
        const std::lock_guard lock(m_mutex);
        m_abandoned = true;
        m_changed.notify_all();
    }

    std::exception_ptr failure() {
        const std::lock_guard lock(m_mutex);
        return m_failure;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<FramePtr> m_frames;
    bool m_closed = false;
    bool m_abandoned = false;
    std::exception_ptr m_failure;
};

// Grabs and converts frames until a stop is asked for or the source ends; at least one, so that
// even a stop right after the start leaves a movie.
void grabFrames(FrameSource& source, FrameQueue& queue, const std::atomic<bool>& stopRequested) {
    std::unique_ptr<FrameConverter> converter;
    do {
        const std::optional<RawFrame> raw = source.next();
        if (!raw) {
            return;
        }
        if (!converter || !converter->fits(*raw)) {
            // The first picture, or the screen changed its size.
            converter = std::make_unique<FrameConverter>(*raw);
        }
        // A reference to the converted picture: the converter writes the next one elsewhere.
        FramePtr frame(av_frame_alloc());
        if (!frame) {
            throw std::bad_alloc();
        }
        check(av_frame_ref(frame.get(), converter->convert(*raw)), "no memory for a frame");
        if (!queue.push(std::move(frame))) {
            return;
        }
    } while (!stopRequested);
}

// Encodes and writes what a grabbing thread of its own delivers, until a stop is asked for.
void film(FrameSource& source, H264Encoder& encoder, Mp4Writer& writer,
          const std::atomic<bool>& stopRequested) {
    const auto write = [&writer](AVPacket& packet) { writer.write(packet); };
    FrameQueue queue;
    std::thread grabbing([&] {
        std::exception_ptr failure;
        try {
            grabFrames(source, queue, stopRequested);
        } catch (...) {
            failure = std::current_exception();
        }
        queue.close(failure);
    });
    try {
        while (const FramePtr frame = queue.pop()) {
            encoder.encode(frame.get(), write);
        }
    } catch (...) {
        queue.abandon();
        grabbing.join();
        throw;
    }
    grabbing.join();
    if (const std::exception_ptr failure = queue.failure()) {
        std::rethrow_exception(failure);
    }
    encoder.encode(nullptr, write);
}

}  // namespace

FfmpegScreenRecorder::FfmpegScreenRecorder(QString displayName, QObject* parent)
    : ScreenRecorder(parent), m_displayName(std::move(displayName)) {}

FfmpegScreenRecorder::FfmpegScreenRecorder(int pipeWireFd, uint32_t node, QObject* parent)
    : ScreenRecorder(parent), m_streamFd(pipeWireFd), m_streamNode(node) {}

FfmpegScreenRecorder::~FfmpegScreenRecorder() {
    m_stopRequested = true;
    m_stopRequested.notify_all();
    if (m_worker.joinable()) {
        m_worker.join();
    }
    if (m_streamFd >= 0) {
        ::close(m_streamFd);
    }
}

void FfmpegScreenRecorder::start(const QString& outputPath) {
    if (m_state != State::Idle) {
        return;
    }
    m_state = State::Starting;
    m_stopRequested = false;
    Job job{{}, outputPath};
    if (m_streamNode) {
        // The stream's remote is used once: the source takes it over.
        job.openSource = [fd = std::exchange(m_streamFd, -1),
                          node = *m_streamNode]() -> std::unique_ptr<FrameSource> {
            if (fd < 0) {
                throw RecordingError("the screen cast was recorded already");
            }
            return std::make_unique<PipeWireFrames>(fd, node);
        };
    } else {
        job.openSource =
            [display = (m_displayName.isEmpty() ? qEnvironmentVariable("DISPLAY") : m_displayName)
                           .toStdString(),
             area = firstScreenArea()]() -> std::unique_ptr<FrameSource> {
            return std::make_unique<ScreenGrabber>(display, area);
        };
    }
    m_worker = std::thread([this, job = std::move(job)] { record(job); });
}

void FfmpegScreenRecorder::stop() {
    if (m_state == State::Idle) {
        return;
    }
    m_stopRequested = true;
    m_stopRequested.notify_all();
}

QRect FfmpegScreenRecorder::firstScreenArea() const {
    // Qt knows the screens of its own display only, and only when it runs on X11.
    if (!m_displayName.isEmpty() ||
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr ||
        QGuiApplication::platformName() != QLatin1String("xcb")) {
        return {};
    }
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty()) {
        return {};
    }
    const QScreen* screen = screens.first();
    const QRect logical = screen->geometry();
    return {logical.topLeft(), (QSizeF(logical.size()) * screen->devicePixelRatio()).toSize()};
}

void FfmpegScreenRecorder::record(const Job& job) {
    std::optional<Mp4Writer> writer;
    bool begun = false;
    try {
        registerDevicesOnce();
        H264Encoder encoder;
        writer = openWriter(job.outputPath, encoder.context());
        // Opened last: x11grab's frame clock starts with it, and a first read that comes late
        // makes it grab a burst of frames to catch up.
        const std::unique_ptr<FrameSource> source = job.openSource();
        source->awaitFirstPicture(m_stopRequested);
        begun = true;
        QMetaObject::invokeMethod(this, &FfmpegScreenRecorder::reportStarted, Qt::QueuedConnection);
        if (writer) {
            film(*source, encoder, *writer, m_stopRequested);
            writer->finish();
        } else {
            // Without a file the recording runs on, writing nothing, until stopped.
            m_stopRequested.wait(false);
        }
        QMetaObject::invokeMethod(
            this, [this, path = job.outputPath] { reportEnd(true, path); }, Qt::QueuedConnection);
    } catch (const std::exception& error) {
        if (writer && !begun) {
            writer.reset();
            QFile::remove(job.outputPath);
        } else if (writer) {
            // Close what was recorded so far so that it stays a playable movie.
            try {
                writer->finish();
            } catch (const std::exception&) {
            }
        }
        QMetaObject::invokeMethod(
            this, [this, text = QString::fromStdString(error.what())] { reportEnd(false, text); },
            Qt::QueuedConnection);
    }
}

void FfmpegScreenRecorder::reportStarted() {
    m_state = State::Recording;
    Q_EMIT started();
}

void FfmpegScreenRecorder::reportEnd(bool ok, const QString& text) {
    // The worker has posted its last word; joining only waits for it to return.
    if (m_worker.joinable()) {
        m_worker.join();
    }
    m_state = State::Idle;
    if (ok) {
        Q_EMIT finished(text);
    } else {
        Q_EMIT failed(text);
    }
}
