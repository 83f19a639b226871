#pragma once

#include <QByteArray>

namespace screencapture {

// An X client's clipboard content lives in that client, so the PNG is served by a detached copy
// of this program that keeps running after this process has reported its exit status, until
// another client takes the CLIPBOARD (the way xclip does it).

// Hidden first argument that starts the detached copy.
inline constexpr char kServeClipboardOption[] = "--serve-clipboard";

// Starts the copy, hands it the PNG and returns once it owns the CLIPBOARD.
// Throws CaptureError.
void handOverToClipboardServer(const QByteArray& png);

// The copy's side: reads the PNG from standard input, takes the CLIPBOARD, writes "ready" to
// standard output, then serves the PNG until it loses the selection. Returns the exit status.
int runClipboardServer();

}  // namespace screencapture
