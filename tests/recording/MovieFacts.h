/*
 * Runs ffprobe on a movie file and reduces its JSON report to a MovieFacts, then checks those
 * facts against the shape every recording must have. probe passes -count_frames, so frames is the
 * count of decoded frames (nb_read_frames) and not an estimate from the header. If ffprobe takes
 * over a minute or exits non-zero, readable stays false and every other field keeps its default.
 */
#pragma once

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

// What ffprobe reads from a movie file (every frame decoded and counted).
struct MovieFacts {
    // False when ffprobe failed or timed out; expectRecordingFormat asserts on it before anything
    // else.
    bool readable = false;
    int videoStreams = 0;
    int otherStreams = 0;
    QString codec;
    QString pixelFormat;
    int width = 0;
    int height = 0;
    // Read from avg_frame_rate; 0 when that fraction's denominator is 0.
    double averageFrameRate = 0;
    double duration = 0;
    int frames = 0;
};

// Turns ffprobe's rational text into a number: "30/1" gives 30.0, "0/0" gives 0 instead of a
// division by zero, and text without a slash is read as itself over 1.
inline double fraction(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('/'));
    const double denominator = parts.size() == 2 ? parts[1].toDouble() : 1.0;
    return denominator == 0 ? 0 : parts[0].toDouble() / denominator;
}

inline MovieFacts probe(const QString& path) {
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                   QStringLiteral("-show_streams"), QStringLiteral("-show_format"),
                   QStringLiteral("-of"), QStringLiteral("json"), path});
    MovieFacts facts;
    if (!ffprobe.waitForFinished(60000) || ffprobe.exitCode() != 0) {
        return facts;
    }
    // Duration and nb_read_frames appear as JSON strings in ffprobe's output, so they are read as
    // text and then converted.
    const QJsonObject answer = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    facts.readable = true;
    facts.duration =
        answer[QStringLiteral("format")][QStringLiteral("duration")].toString().toDouble();
    // With several video streams each one is counted, but the fields keep the values of the last.
    for (const QJsonValue& value : answer[QStringLiteral("streams")].toArray()) {
        const QJsonObject stream = value.toObject();
        if (stream[QStringLiteral("codec_type")].toString() != QLatin1String("video")) {
            ++facts.otherStreams;
            continue;
        }
        ++facts.videoStreams;
        facts.codec = stream[QStringLiteral("codec_name")].toString();
        facts.pixelFormat = stream[QStringLiteral("pix_fmt")].toString();
        facts.width = stream[QStringLiteral("width")].toInt();
        facts.height = stream[QStringLiteral("height")].toInt();
        facts.averageFrameRate = fraction(stream[QStringLiteral("avg_frame_rate")].toString());
        facts.frames = stream[QStringLiteral("nb_read_frames")].toString().toInt();
    }
    return facts;
}

// The shape every recording has, whatever the screen: one H.264 1080p video stream, no audio.
inline void expectRecordingFormat(const MovieFacts& facts) {
    ASSERT_TRUE(facts.readable);
    EXPECT_EQ(facts.videoStreams, 1);
    EXPECT_EQ(facts.otherStreams, 0);
    EXPECT_EQ(facts.codec, QStringLiteral("h264"));
    EXPECT_EQ(facts.pixelFormat, QStringLiteral("yuv420p"));
    EXPECT_EQ(facts.width, 1920);
    EXPECT_EQ(facts.height, 1080);
    EXPECT_GT(facts.frames, 0);
    // At most 30 frames a second, with a small margin for rounding in the average.
    EXPECT_LE(facts.averageFrameRate, 30.01);
}
