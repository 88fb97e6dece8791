// Orvid: renders a view of the Mandelbrot set by the escape-time method into
// "a.bmp", one progress line per finished row.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/out_file.h"
#include "formats/file_names.h"
#include "fractal/bmp.h"
#include "fractal/render.h"

namespace fractal {

inline constexpr int kOrvidArguments = 9;
inline constexpr const char* kPictureName = formats::kPictureFileName;
inline constexpr const char* kThreadsVariable = "ORVID_THREADS";
// The code path of the rows by its name (RenderPathName): unset or empty,
// the fastest this processor has.
inline constexpr const char* kPathVariable = "ORVID_ISA";
// Most threads ORVID_THREADS may ask for.
inline constexpr long kThreadsMax = 1024;
// Bands of rows the threads may render ahead of the band being written: at
// least this many per thread, and as many as kBytesAhead of pixels hold,
// so that a slow band holds up the others as little as possible, while the
// slots stay few enough to be reused warm: every page of them is a fault
// as it is first touched and is freed at the run's end, on one thread.
inline constexpr int kBandsAheadPerThread = 4;
inline constexpr std::size_t kBytesAhead = std::size_t{2} << 20;
// Pixels of a band at least: a band is this many pixels' worth of whole
// rows, at least one, so that narrow pictures do not hand over every row.
inline constexpr int kBandPixels = 8192;
// Bytes of rows written at a time, handed to the kernel straight from
// memory (common::OutFile::WriteThrough): the run's own thread renders this
// many before it writes them, when it renders every row; on several threads
// the writer sleeps until this many after the last written are ready.
inline constexpr std::size_t kBatchBytes = std::size_t{256} << 10;

// Rows rendered on several threads in bands of rowsPerBand rows, handed to
// the one thread that writes them in order. Slot s holds the pixel bytes of
// the bands b with b % slots = s; a band may be rendered once the band slots
// before it is written.
struct RowHandoff {
  std::mutex lock;
  std::condition_variable bandReady;  // the writer waits for its next band
  std::condition_variable slotFree;   // renderers wait for their band's slot
  int rowsPerBand = 1;
  int bands = 0;
  int nextBand = 0;         // first band no thread has taken
  int written = 0;          // bands in the file
  int writerWaitsFor = -1;  // first band the writer waits for, or -1
  int writerWants = 0;      // it sleeps until bands writerWaitsFor to this - 1 are ready
  int renderersWaiting = 0;
  bool stop = false;        // the writer has failed: render no more
  bool outOfMemory = false; // a renderer ran out of memory: the run ends so
  std::vector<int> bandIn;  // band whose bytes slot s holds, or -1
  int slots = 0;
  std::size_t bandBytes = 0;
  // The slots one after another, left uninitialised: each renderer touches
  // the memory of its own bands first.
  std::unique_ptr<std::uint8_t[]> pixels;
  std::uint8_t* Slot(int band) { return pixels.get() + static_cast<std::size_t>(band % slots) * bandBytes; }
};

// What rendering a row of the picture takes, made once per run from the
// arguments and read only while rows render: the view, the picture's size
// and the code path. Row r lies at y1 + r * stepY.
struct PictureView {
  const double* columnX = nullptr;         // real part of c for each column
  const std::uint8_t* colourOf = nullptr;  // pixel byte for each count 0 to n + 1
  std::int32_t width = 0;                  // vx
  std::int32_t height = 0;                 // vy
  double y1 = 0, stepY = 0;
  double th = 0;
  std::int32_t n = 0;
  RenderPath path = RenderPath::kScalar;
};

// The job of one renderer thread, handed to it as it starts: the view, the
// handoff its bands of rows come through and its own room. The handoff and
// the room belong to the run's thread and outlive the renderer.
struct RendererJob {
  PictureView view;
  RowHandoff* handoff = nullptr;
  RowScratch* scratch = nullptr;
};

// The renderer's whole state, one per run.
struct OrvidState {
  double x1 = 0, y1 = 0, wx = 0, wy = 0, th = 0;
  std::int16_t n = 0, vx = 0, vy = 0, col = 0;
  double stepX = 0, stepY = 0;
  // The code path of the rows, set by ResetOrvid.
  RenderPath path = RenderPath::kScalar;
  common::OutFile picture;
  std::vector<double> columnX;          // real part of c for each column
  std::vector<std::uint8_t> colourOf;   // pixel byte for each count 0 to n + 1
  // Rows rendered on the run's own thread and not yet written, batchRows of
  // them at most, each with its padding.
  std::vector<std::uint8_t> batch;
  int batchRows = 1;
  // Threads rendering the rows, from ORVID_THREADS: 1 renders them on the
  // run's own thread; more start that many renderers, and the run's thread
  // writes.
  int threads = 1;
  std::unique_ptr<RowHandoff> handoff;
  std::vector<std::thread> renderers;
  // The renderers' room, made for the picture's width before a row is
  // rendered: renderer thread t renders with scratch[t] (its job points at
  // it), the run's own thread with scratch[0] when it renders the rows
  // itself. So a renderer thread allocates nothing.
  std::vector<RowScratch> scratch;
  // Progress lines of rows that are complete but not yet handed to the
  // operating system, and when the last ones were shown. On a terminal
  // every row is shown at once.
  std::string progress;
  bool progressEachRow = false;
  std::chrono::steady_clock::time_point progressShown;
};

extern OrvidState orvid;
// The code path the runs take where ORVID_ISA is unset or empty: the fastest
// the CPU has when unset; a test may choose another supported one.
extern std::optional<RenderPath> chosenRenderPath;

// Why ORVID_ISA=value cannot be run on a processor that has the paths for
// which supported answers true: "ORVID_ISA=avx512: this processor has no
// AVX-512; it has scalar, avx2", or for a value that names no path "...: no
// such code path; the paths are scalar, avx2, avx512". Empty when it can.
std::string PathRefusal(std::string_view value, bool (*supported)(RenderPath));

// Stops the renderer threads and closes a picture a failed run left open;
// the next run renders on the chosen code path.
void ResetOrvid();

// The whole run on the argument vector (argv[0] is the program), after
// ResetOrvid; ends through common::EndRun, with 0 once the picture is
// complete and closed, and 1 after any error, with its message.
[[noreturn]] int RunOrvid(int argc, char** argv);

}  // namespace fractal
