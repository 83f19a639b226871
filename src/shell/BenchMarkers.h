#pragma once

class QWidget;

// Timing marks for the benchmarks in bench/. Silent unless the environment has
// TALLYHAND_BENCH_MARKERS=1, so a normal run pays one environment lookup.
namespace BenchMarkers {

// Prints "tallyhand-bench first-paint NANOSECONDS" (CLOCK_MONOTONIC) to standard output once
// `window` (or any widget in it) has been painted and flushed to the screen for the first time.
// Needs the application object.
void watchFirstPaint(QWidget& window);

}  // namespace BenchMarkers
