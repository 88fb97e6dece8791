#include "fractal/orvid.h"

#include <cctype>
#include <cerrno>
#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <system_error>

#include <malloc.h>
#include <sched.h>
#include <unistd.h>

#include "common/end_run.h"
#include "common/fail.h"
#include "common/help.h"
#include "common/reset_state.h"
#include "fractal/escape.h"

namespace fractal {

OrvidState orvid;
std::optional<RenderPath> chosenRenderPath;

namespace {

// The board's own text, misspelling and all: do not mend it.
constexpr const char* kUsage = "Useage: Orvid x1 y1 wx wy th n vx vy col\n";
constexpr common::ProgramHelp kHelp = {
    "Orvid",
    "Usage: Orvid x1 y1 wx wy th n vx vy col\n"
    "Renders the Mandelbrot set into the 8-bit BMP file a.bmp in the current folder:\n"
    "  x1 y1   left and bottom edge of the view      wx wy  its width and height\n"
    "  th      escape threshold for x*x + y*y        n      tests per pixel\n"
    "  vx vy   picture size in pixels                col    colours in use (from 2)\n"
    "Prints y=r for each finished row. ORVID_THREADS=N: rows on N threads (0: all cores).\n"
    "ORVID_ISA=scalar, avx2 or avx512: the code path (unset: the fastest this processor has).\n"};
constexpr const char* kOpenFailed = "File open err\n";
constexpr const char* kWriteFailed = "File write err\n";
constexpr long kInt16Low = -32768;
constexpr long kInt16High = 32767;
// Elsewhere than on a terminal, rows and then their progress lines go out
// together at most this long after the rows are complete, so that the rows
// reach the file in large writes.
constexpr std::chrono::milliseconds kProgressInterval{50};
constexpr std::size_t kProgressLineSize = 16;

// What each argument must be, in command-line order.
struct ArgumentRule {
  const char* name;
  bool whole;       // a 16-bit whole number, else a double
  long low, high;   // range of a whole number
};

constexpr ArgumentRule kArgumentRules[] = {
    {"x1", false, 0, 0},  {"y1", false, 0, 0},
    {"wx", false, 0, 0},  {"wy", false, 0, 0},
    {"th", false, 0, 0},  {"n", true, kInt16Low, kInt16High},
    {"vx", true, 1, kInt16High}, {"vy", true, 1, kInt16High},
    {"col", true, 2, kInt16High},
};
static_assert(sizeof kArgumentRules / sizeof kArgumentRules[0] == kOrvidArguments);

// True when only white space follows the number that ends at end.
bool OnlyBlanksAfter(const char* end) {
  while (std::isspace(static_cast<unsigned char>(*end))) ++end;
  return *end == '\0';
}

// A double that fills the whole argument but for white space around it, as
// "%lf" reads it ("inf" and "nan" included).
double ReadReal(const char* text, const ArgumentRule& rule) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || !OnlyBlanksAfter(end)) {
    common::Fail(1, "Orvid: %s is not a number\n", rule.name);
  }
  return value;
}

// A decimal whole number that fills the whole argument but for white space
// around it and lies in the rule's range.
std::int16_t ReadWhole(const char* text, const ArgumentRule& rule) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (end == text || !OnlyBlanksAfter(end) || errno == ERANGE || value < rule.low || value > rule.high) {
    common::Fail(1, "Orvid: %s must be a whole number from %ld to %ld\n", rule.name, rule.low, rule.high);
  }
  return static_cast<std::int16_t>(value);
}

void ReadArguments(char** argv) {
  double* reals[] = {&orvid.x1, &orvid.y1, &orvid.wx, &orvid.wy, &orvid.th};
  std::int16_t* wholes[] = {&orvid.n, &orvid.vx, &orvid.vy, &orvid.col};
  int real = 0;
  int whole = 0;
  for (int i = 0; i < kOrvidArguments; ++i) {
    const ArgumentRule& rule = kArgumentRules[i];
    if (rule.whole) {
      *wholes[whole++] = ReadWhole(argv[i + 1], rule);
    } else {
      *reals[real++] = ReadReal(argv[i + 1], rule);
    }
  }
}

// Everything that depends only on the arguments, computed once per run.
void PrepareRun() {
  orvid.stepX = orvid.wx / orvid.vx;
  orvid.stepY = orvid.wy / orvid.vy;
  orvid.columnX.resize(static_cast<std::size_t>(orvid.vx));
  for (int i = 0; i < orvid.vx; ++i) orvid.columnX[i] = i * orvid.stepX + orvid.x1;
  // Rows of the file as they are written, each with its padding: as many
  // as kBatchBytes hold, one on a terminal, where each row is shown at once.
  const std::size_t stride = BmpRowStride(orvid.vx);
  orvid.batchRows = ::isatty(STDOUT_FILENO) == 1 || stride >= kBatchBytes ? 1 : static_cast<int>(kBatchBytes / stride);
  if (orvid.batchRows > orvid.vy) orvid.batchRows = orvid.vy;
  orvid.batch.assign(stride * static_cast<std::size_t>(orvid.batchRows), 0);
  orvid.scratch.resize(1);
  orvid.scratch[0].Reserve(orvid.vx);
  const std::int32_t n = orvid.n;
  const std::int32_t lastCount = n > 0 ? n + 1 : 1;
  orvid.colourOf.assign(static_cast<std::size_t>(lastCount) + 1, 0);
  for (std::int32_t count = 1; count <= lastCount; ++count) {
    orvid.colourOf[count] = static_cast<std::uint8_t>(ColourIndex(count, n, orvid.col));
  }
}

// Threads for the rows from ORVID_THREADS: unset or empty 1, 0 one per core
// this process may run on.
int ReadThreads() {
  const char* text = std::getenv(kThreadsVariable);
  if (text == nullptr || *text == '\0') return 1;
  long value = 0;
  for (const char* digit = text; *digit != '\0' && value <= kThreadsMax; ++digit) {
    value = *digit >= '0' && *digit <= '9' ? value * 10 + (*digit - '0') : kThreadsMax + 1;
  }
  if (value > kThreadsMax) {
    common::Fail(1, "Orvid: %s must be a whole number from 0 to %ld\n", kThreadsVariable, kThreadsMax);
  }
  if (value != 0) return static_cast<int>(value);
  cpu_set_t cores;
  if (::sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
  return CPU_COUNT(&cores) > 0 ? CPU_COUNT(&cores) : 1;
}

// The code path from ORVID_ISA: unset or empty the one ResetOrvid chose;
// else the path it names, or the end of the run with PathRefusal's line on
// standard error, before any file is touched.
RenderPath ReadRenderPath() {
  const char* text = std::getenv(kPathVariable);
  if (text == nullptr || *text == '\0') return orvid.path;
  const std::string refusal = PathRefusal(text, RenderPathSupported);
  if (!refusal.empty()) common::FailDocumentedWithNotes(1, "", {refusal});
  return *RenderPathNamed(text);
}

// Hands the rows written so far to the operating system, then their progress
// lines, so that a line never arrives before its row is in the file. False
// when the picture has failed.
bool ShowProgress() {
  if (!orvid.picture.Flush()) return false;
  std::fwrite(orvid.progress.data(), 1, orvid.progress.size(), stdout);
  std::fflush(stdout);
  orvid.progress.clear();
  orvid.progressShown = std::chrono::steady_clock::now();
  return true;
}

// The view of the run, once its arguments are read and PrepareRun has made
// the columns and the colour table; it points into them.
PictureView ViewOfRun() {
  PictureView view;
  view.columnX = orvid.columnX.data();
  view.colourOf = orvid.colourOf.data();
  view.width = orvid.vx;
  view.height = orvid.vy;
  view.y1 = orvid.y1;
  view.stepY = orvid.stepY;
  view.th = orvid.th;
  view.n = orvid.n;
  view.path = orvid.path;
  return view;
}

// The pixel bytes of row r of view, rendered with scratch. trail is that of
// the row the same thread rendered before, and becomes this row's.
void RenderPixels(const PictureView& view, int r, std::uint8_t* pixels, RowTrail& trail, RowScratch& scratch) {
  RowJob job;
  job.cx = view.columnX;
  job.width = view.width;
  job.th = view.th;
  job.n = view.n;
  job.cy = r * view.stepY + view.y1;
  job.previous = trail;
  trail = RenderPixelRow(job, view.colourOf, pixels, view.path, scratch);
}

// The end of band's rows, below height.
int BandEnd(const RowHandoff& handoff, int band, int height) {
  const int end = (band + 1) * handoff.rowsPerBand;
  return end < height ? end : height;
}

// Whether the progress lines are due: on a terminal at once, elsewhere
// kProgressInterval after they were last shown.
bool ProgressDue() {
  return orvid.progressEachRow || std::chrono::steady_clock::now() - orvid.progressShown >= kProgressInterval;
}

// Notes the progress lines of rows first to first + rows - 1, which are in
// the file, and shows them when they are due. False when the picture has
// failed.
bool NoteRows(int first, int rows) {
  for (int r = first; r < first + rows; ++r) {
    char line[kProgressLineSize];
    std::snprintf(line, sizeof line, "y=%d\n", r);
    orvid.progress += line;
  }
  return ProgressDue() ? ShowProgress() : true;
}

// Writes rows first to first + rows - 1, the next ones of the picture, from
// pixels, width bytes a row, and notes their progress lines. Rows whose
// padding is nothing go out in one write. False when the picture has
// failed.
bool WriteRows(int first, int rows, const std::uint8_t* pixels) {
  const std::size_t width = static_cast<std::size_t>(orvid.vx);
  if (BmpRowStride(orvid.vx) == width) {
    if (!orvid.picture.WriteThrough(pixels, width * static_cast<std::size_t>(rows))) return false;
  } else {
    for (int r = 0; r < rows; ++r) {
      if (!WritePixelRow(orvid.picture, pixels + width * static_cast<std::size_t>(r), orvid.vx)) return false;
    }
  }
  return NoteRows(first, rows);
}

// The rows rendered on the run's own thread, each into the batch with its
// padding, written a batch at a time, and sooner when their progress lines
// are due. False when the picture has failed.
bool RenderAndWriteRows(const PictureView& view) {
  const std::size_t stride = BmpRowStride(orvid.vx);
  RowTrail trail;
  int first = 0;  // first row in the batch
  for (int r = 0; r < view.height; ++r) {
    const int inBatch = r - first;
    RenderPixels(view, r, orvid.batch.data() + stride * static_cast<std::size_t>(inBatch), trail, orvid.scratch[0]);
    if (inBatch + 1 == orvid.batchRows || r + 1 == view.height || ProgressDue()) {
      if (!orvid.picture.WriteThrough(orvid.batch.data(), stride * static_cast<std::size_t>(inBatch + 1))) return false;
      if (!NoteRows(first, inBatch + 1)) return false;
      first = r + 1;
    }
  }
  return true;
}

// The end of the run of ready bands from first on, under the handoff's
// lock: the bands first to the answer - 1 are rendered and lie one after
// another in the slots, so they go out in one write.
int ReadyBandsEnd(const RowHandoff& handoff, int first) {
  int end = first;
  while (end < handoff.bands && handoff.bandIn[end % handoff.slots] == end &&
         (end == first || end % handoff.slots != 0)) {
    ++end;
  }
  return end;
}

// The work of one renderer thread: takes the next band no thread has taken,
// waits until its slot is free, renders it there with the job's room and
// tells the writer.
void RenderTakenBands(const RendererJob& job) {
  RowHandoff& handoff = *job.handoff;
  const int slots = handoff.slots;
  const std::size_t width = static_cast<std::size_t>(job.view.width);
  RowTrail trail;
  for (;;) {
    int band = 0;
    {
      std::unique_lock<std::mutex> hold(handoff.lock);
      if (handoff.stop || handoff.nextBand >= handoff.bands) return;
      band = handoff.nextBand++;
      if (band >= handoff.written + slots) {
        ++handoff.renderersWaiting;
        handoff.slotFree.wait(hold, [&] { return handoff.stop || band < handoff.written + slots; });
        --handoff.renderersWaiting;
        if (handoff.stop) return;
      }
    }
    std::uint8_t* pixels = handoff.Slot(band);
    const int end = BandEnd(handoff, band, job.view.height);
    for (int r = band * handoff.rowsPerBand; r < end; ++r, pixels += width) {
      RenderPixels(job.view, r, pixels, trail, *job.scratch);
    }
    bool wake = false;
    {
      std::lock_guard<std::mutex> hold(handoff.lock);
      handoff.bandIn[band % slots] = band;
      wake = handoff.writerWaitsFor >= 0 && band < handoff.writerWants &&
             ReadyBandsEnd(handoff, handoff.writerWaitsFor) >= handoff.writerWants;
    }
    if (wake) handoff.bandReady.notify_one();
  }
}

// One renderer thread, which never ends the run: memory running out here
// (nothing here allocates, but should something) is handed to the writer,
// which stops the renderers and ends the run. Every renderer starts from the
// default floating-point environment, whatever the thread that started it
// had, so its pixels are those of the definition.
void RenderBands(const RendererJob job) {
  common::OutOfMemoryThrows throws;
  std::fesetenv(FE_DFL_ENV);
  try {
    RenderTakenBands(job);
  } catch (const std::bad_alloc&) {
    RowHandoff& handoff = *job.handoff;
    {
      std::lock_guard<std::mutex> hold(handoff.lock);
      handoff.outOfMemory = true;
      handoff.stop = true;
    }
    handoff.bandReady.notify_all();
    handoff.slotFree.notify_all();
  }
}

// Tells the renderers to stop and waits until they have.
void StopRenderers() {
  if (orvid.handoff) {
    {
      std::lock_guard<std::mutex> hold(orvid.handoff->lock);
      orvid.handoff->stop = true;
    }
    orvid.handoff->slotFree.notify_all();
  }
  for (std::thread& renderer : orvid.renderers) {
    if (renderer.joinable()) renderer.join();
  }
  orvid.renderers.clear();
}

// Starts the renderers of view, at most one per band, each with its job.
// False when none could start: the run's own thread then renders every row,
// with the same result. Memory running out for the band slots or the rooms
// throws std::bad_alloc (the caller holds common::OutOfMemoryThrows).
bool StartRenderers(const PictureView& view) {
  if (orvid.threads < 2) return false;
  const int rowsPerBand = view.width < kBandPixels ? kBandPixels / view.width : 1;
  const int bands = (view.height + rowsPerBand - 1) / rowsPerBand;
  const int threads = orvid.threads < bands ? orvid.threads : bands;
  if (threads < 2) return false;
  orvid.handoff = std::make_unique<RowHandoff>();
  RowHandoff& handoff = *orvid.handoff;
  handoff.rowsPerBand = rowsPerBand;
  handoff.bands = bands;
  const std::size_t bandBytes = static_cast<std::size_t>(view.width) * rowsPerBand;
  const int slotsByBytes = static_cast<int>(kBytesAhead / bandBytes);
  int slots = threads * kBandsAheadPerThread > slotsByBytes ? threads * kBandsAheadPerThread : slotsByBytes;
  if (slots > bands) slots = bands;
  handoff.bandIn.assign(static_cast<std::size_t>(slots), -1);
  handoff.slots = slots;
  handoff.bandBytes = bandBytes;
  handoff.pixels = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(slots) * bandBytes);
  orvid.scratch.resize(static_cast<std::size_t>(threads));
  for (RowScratch& room : orvid.scratch) room.Reserve(view.width);
  // The renderers allocate nothing, but a thread's first call to free (of
  // its own start state, as it ends) would give it a heap of its own: 64 MiB
  // mapped and trimmed, one thread at a time under the process's memory map
  // lock as they all end together. They share the run's heap instead.
  mallopt(M_ARENA_MAX, 1);
  orvid.renderers.reserve(static_cast<std::size_t>(threads));
  for (int t = 0; t < threads; ++t) {
    // A thread that cannot start, for want of memory for its stack or its
    // state: fewer threads render the same rows.
    try {
      orvid.renderers.emplace_back(RenderBands, RendererJob{view, &handoff, &orvid.scratch[t]});
    } catch (const std::system_error&) {
      break;
    } catch (const std::bad_alloc&) {
      break;
    }
  }
  return !orvid.renderers.empty();
}

// How the rows given to renderer threads ended (kNotStarted: no renderer
// started, and the header is written).
enum class Bands { kNotStarted, kWritten, kWriteFailed, kOutOfMemory };

// Bands of view rendered by the renderers, written here in order, a batch
// at a time: this thread sleeps until the bands of kBatchBytes of pixels
// (one band on a terminal, where each row is shown at once) after the last
// written are ready, the last of them wakes it, and they go out in one
// write with the ready bands after them. When the progress lines are due
// first, it writes what is ready then. Stops at a failed write or a
// renderer out of memory.
Bands WriteRenderedBands(const PictureView& view, RowHandoff& handoff) {
  const int slots = handoff.slots;
  const std::size_t bandBytes = handoff.bandBytes;
  const int batchBands =
      orvid.progressEachRow || bandBytes >= kBatchBytes ? 1 : static_cast<int>(kBatchBytes / bandBytes);
  int first = 0;  // first band not written
  while (first < handoff.bands) {
    int end = first;
    {
      std::unique_lock<std::mutex> hold(handoff.lock);
      int wanted = first + batchBands;
      const int slotsEnd = (first / slots + 1) * slots;
      if (wanted > slotsEnd) wanted = slotsEnd;
      if (wanted > handoff.bands) wanted = handoff.bands;
      handoff.writerWaitsFor = first;
      handoff.writerWants = wanted;
      bool due = orvid.progressEachRow;
      while (!handoff.outOfMemory && ReadyBandsEnd(handoff, first) < handoff.writerWants) {
        if (due) {
          handoff.bandReady.wait(hold);
        } else if (handoff.bandReady.wait_until(hold, orvid.progressShown + kProgressInterval) ==
                   std::cv_status::timeout) {
          // The lines are due: the bands ready by now go out, at least one.
          due = true;
          handoff.writerWants = first + 1;
        }
      }
      handoff.writerWaitsFor = -1;
      if (handoff.outOfMemory) return Bands::kOutOfMemory;
      end = ReadyBandsEnd(handoff, first);
    }
    const int firstRow = first * handoff.rowsPerBand;
    if (!WriteRows(firstRow, BandEnd(handoff, end - 1, view.height) - firstRow, handoff.Slot(first))) {
      return Bands::kWriteFailed;
    }
    bool wake = false;
    {
      std::lock_guard<std::mutex> hold(handoff.lock);
      handoff.written = end;
      wake = handoff.renderersWaiting > 0;
    }
    if (wake) handoff.slotFree.notify_all();
    first = end;
  }
  return Bands::kWritten;
}

// The picture's header, then its rows on renderer threads, when they start;
// they start first, so that they render while the header goes out. While
// they may run, memory running out on this thread throws too: the run ends
// only on this thread, and only once every renderer has stopped.
Bands RenderOnThreads(const PictureView& view) {
  common::OutOfMemoryThrows throws;
  Bands bands = Bands::kNotStarted;
  try {
    const bool started = StartRenderers(view);
    if (!WriteBmpHeader(orvid.picture, orvid.vx, orvid.vy)) {
      bands = Bands::kWriteFailed;
    } else if (started) {
      bands = WriteRenderedBands(view, *orvid.handoff);
    }
  } catch (const std::bad_alloc&) {
    bands = Bands::kOutOfMemory;
  }
  StopRenderers();
  return bands;
}

}  // namespace

std::string PathRefusal(std::string_view value, bool (*supported)(RenderPath)) {
  std::string all;
  std::string here;
  for (const RenderPath path : kAllRenderPaths) {
    all += (all.empty() ? "" : ", ") + std::string(RenderPathName(path));
    if (supported(path)) here += (here.empty() ? "" : ", ") + std::string(RenderPathName(path));
  }
  const std::optional<RenderPath> named = RenderPathNamed(value);
  if (named && supported(*named)) return "";
  // The value as given, but that a control character cannot break the line.
  std::string shown = std::string(kPathVariable) + "=";
  for (const char c : value) shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  if (!named) return shown + ": no such code path; the paths are " + all;
  return shown + ": this processor has no " + RenderPathFeature(*named) + "; it has " + here;
}

void ResetOrvid() {
  StopRenderers();
  common::ResetState(orvid);
  orvid.path = chosenRenderPath.value_or(BestRenderPath());
}

int RunOrvid(int argc, char** argv) {
  ResetOrvid();
  common::AnswerHelpOrVersion(argc, argv, kHelp);
  if (argc != kOrvidArguments + 1) common::FailDocumented(1, "%s", kUsage);
  ReadArguments(argv);
  orvid.threads = ReadThreads();
  orvid.path = ReadRenderPath();
  PrepareRun();
  if (!orvid.picture.Create(kPictureName)) common::FailDocumented(1, "%s", kOpenFailed);
  common::MessagesAwayFrom(orvid.picture);
  orvid.picture.Reserve(BmpFileSize(orvid.vx, orvid.vy));

  orvid.progressEachRow = ::isatty(STDOUT_FILENO) == 1;
  orvid.progressShown = std::chrono::steady_clock::now();
  const PictureView view = ViewOfRun();
  switch (RenderOnThreads(view)) {
    case Bands::kNotStarted:
      if (!RenderAndWriteRows(view)) common::FailDocumented(1, "%s", kWriteFailed);
      break;
    case Bands::kWritten: break;
    case Bands::kWriteFailed: common::FailDocumented(1, "%s", kWriteFailed);
    case Bands::kOutOfMemory: common::EndRunOutOfMemory();
  }
  if (!ShowProgress()) common::FailDocumented(1, "%s", kWriteFailed);
  if (!orvid.picture.Close()) common::FailDocumented(1, "%s", kWriteFailed);
  common::EndRun(0);
}

}  // namespace fractal
