/*
 * Runs the Orvid program in-process and checks its exit status, its standard output, the bytes of
 * a.bmp and the global orvid state it leaves. Pictures computed by different render paths or
 * thread counts must match a reference run byte for byte. The path and thread count come from
 * chosenRenderPath or the environment, which outlive a run, so the fixture clears them after each
 * test. PathRefusal is tested without a run, with invented processors passed in as predicates.
 */
#include "fractal/orvid.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fractal/tests/views.h"
#include "tests/inprocess/in_process.h"

namespace fractal {
namespace {

// Runs Orvid in-process inside a fresh temporary folder.
class OrvidRun : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/orvid_test_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    previous_ = std::filesystem::current_path();
    // The program writes a.bmp by relative name, so the working folder decides where the picture
    // lands.
    std::filesystem::current_path(folder_);
  }
  void TearDown() override {
    ::unsetenv(kThreadsVariable);
    ::unsetenv(kPathVariable);
    chosenRenderPath.reset();
    ResetOrvid();
    // Leaves the folder before deleting it; otherwise the process would stand in a removed
    // directory and current_path would fail in the next SetUp.
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
  }

  // Runs with args and returns the exit status.
  int Run(std::vector<std::string> args, std::string* out = nullptr) {
    // Takes the place of argv[0], so callers list just the nine arguments from x1 to col.
    args.insert(args.begin(), "Orvid");
    testing::internal::CaptureStdout();
    const int status = inprocess::RunProgram(RunOrvid, args);
    std::fflush(stdout);
    const std::string text = testing::internal::GetCapturedStdout();
    if (out) *out = text;
    return status;
  }

  static std::vector<char> Picture() {
    std::ifstream in("a.bmp", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  std::filesystem::path folder_, previous_;
};

TEST_F(OrvidRun, EveryPathWritesTheSamePicture) {
  // Width 83 is no multiple of four or eight lanes, so the vector paths meet an incomplete group,
  // and each row of 84 stored bytes ends in one fill byte.
  const std::vector<std::string> args = {"-2", "-1.5", "3", "3", "4", "400", "83", "31", "16"};
  std::vector<char> first;
  for (RenderPath path : kAllRenderPaths) {
    if (!RenderPathSupported(path)) continue;
    SCOPED_TRACE(RenderPathName(path));
    chosenRenderPath = path;
    std::string out;
    ASSERT_EQ(Run(args, &out), 0);
    std::string lines;
    for (int r = 0; r < 31; ++r) lines += "y=" + std::to_string(r) + "\n";
    EXPECT_EQ(out, lines);
    const std::vector<char> bytes = Picture();
    ASSERT_EQ(bytes.size(), 1078u + 84u * 31u);
    // The first supported path sets the reference for those after it.
    if (first.empty()) first = bytes;
    EXPECT_EQ(bytes, first);
  }
}

// A processor that has every path but AVX-512, and one with the scalar
// path alone.
bool AllButAvx512(RenderPath path) { return path != RenderPath::kAvx512; }
bool ScalarOnly(RenderPath path) { return path == RenderPath::kScalar; }

// An empty answer means the path is accepted. A known path the processor lacks gets a list of what
// it has, an unknown name the list of known paths. The newline in the fifth case comes back as a
// question mark, which keeps the message on one line.
TEST(PathRefusal, SaysWhatIsMissingAndWhatThereIs) {
  EXPECT_EQ(PathRefusal("avx512", AllButAvx512), "ORVID_ISA=avx512: this processor has no AVX-512; it has scalar, avx2");
  EXPECT_EQ(PathRefusal("avx2", ScalarOnly), "ORVID_ISA=avx2: this processor has no AVX2; it has scalar");
  EXPECT_EQ(PathRefusal("avx512", ScalarOnly), "ORVID_ISA=avx512: this processor has no AVX-512; it has scalar");
  EXPECT_EQ(PathRefusal("sse2", AllButAvx512), "ORVID_ISA=sse2: no such code path; the paths are scalar, avx2, avx512");
  EXPECT_EQ(PathRefusal("avx2\n", ScalarOnly), "ORVID_ISA=avx2?: no such code path; the paths are scalar, avx2, avx512");
  EXPECT_EQ(PathRefusal("avx2", AllButAvx512), "");
  EXPECT_EQ(PathRefusal("scalar", ScalarOnly), "");
}

TEST_F(OrvidRun, PathOfTheEnvironmentRendersTheRows) {
  for (const RenderPath path : kAllRenderPaths) {
    if (!RenderPathSupported(path)) continue;
    ::setenv(kPathVariable, RenderPathName(path), 1);
    ASSERT_EQ(Run({"-2", "-1.5", "3", "3", "4", "50", "9", "2", "16"}), 0);
    EXPECT_EQ(orvid.path, path);
  }
  ::setenv(kPathVariable, "", 1);
  // A variable that is set but empty counts as no choice, so the best path is taken.
  ASSERT_EQ(Run({"-2", "-1.5", "3", "3", "4", "50", "9", "2", "16"}), 0);
  EXPECT_EQ(orvid.path, BestRenderPath());
}

// The step is 4 / 256 = 1/64, a power of two, so the columns are exact and can be compared with
// ==: -2 + 128/64 = 0 and -2 + 255/64 = 1.984375. The right edge, 2, is not itself a column.
TEST_F(OrvidRun, ColumnsStepFromTheLeftEdge) {
  ResetOrvid();
  ASSERT_EQ(Run({"-2", "0", "4", "1", "4", "5", "256", "1", "16"}), 0);
  EXPECT_EQ(orvid.stepX, 0.015625);
  EXPECT_EQ(orvid.columnX[0], -2.0);
  EXPECT_EQ(orvid.columnX[128], 0.0);
  EXPECT_EQ(orvid.columnX[255], 1.984375);
}

TEST_F(OrvidRun, StateResetsAfterAnAbortedRun) {
  ResetOrvid();
  // The link lets the picture open normally and fail once data is written.
  std::filesystem::create_symlink("/dev/full", "a.bmp");
  std::string out;
  EXPECT_EQ(Run({"-2", "-1.5", "3", "3", "4", "50", "20", "10", "16"}, &out), 1);
  EXPECT_EQ(out, "File write err\n");
  EXPECT_FALSE(orvid.picture.IsOpen());  // the end of the run closed it

  ResetOrvid();
  EXPECT_FALSE(orvid.picture.IsOpen());
  // Must go before the next run: exists follows the link to /dev/full and would report a file that
  // the run never made.
  std::filesystem::remove("a.bmp");
  EXPECT_EQ(Run({"1", "2", "3"}, &out), 1);
  EXPECT_EQ(out, "Useage: Orvid x1 y1 wx wy th n vx vy col\n");
  EXPECT_FALSE(std::filesystem::exists("a.bmp"));

  ResetOrvid();
  EXPECT_EQ(Run({"-2", "-1.5", "3", "3", "4", "50", "4", "2", "16"}, &out), 0);
  EXPECT_EQ(out, "y=0\ny=1\n");
  EXPECT_EQ(Picture().size(), 1078u + 8u);
}

// Sets ORVID_THREADS to threads, or removes it when threads is null.
void SetThreads(const char* threads) {
  if (threads) {
    ::setenv(kThreadsVariable, threads, 1);
  } else {
    ::unsetenv(kThreadsVariable);
  }
}

TEST_F(OrvidRun, EveryThreadCountWritesTheSameBytes) {
  const char* const threadCounts[] = {"2", "3", "4", "7", "0"};
  for (const testviews::View& view : testviews::TestViews()) {
    SCOPED_TRACE(testviews::Describe(view));
    char real[5][32];
    const double reals[] = {view.x1, view.y1, view.wx, view.wy, view.th};
    // 17 significant digits identify a double exactly, so the text loses nothing of the view. The
    // longest such text has 24 characters and fits the 32.
    for (int i = 0; i < 5; ++i) std::snprintf(real[i], sizeof real[i], "%.17g", reals[i]);
    const std::vector<std::string> args = {real[0], real[1], real[2], real[3], real[4], std::to_string(view.n),
                                           std::to_string(view.vx), std::to_string(view.vy), "16"};
    // The reference run has the variable unset; the counts below are compared with it.
    SetThreads(nullptr);
    ResetOrvid();
    std::string single;
    ASSERT_EQ(Run(args, &single), 0);
    const std::vector<char> picture1 = Picture();
    for (const char* threads : threadCounts) {
      SCOPED_TRACE(std::string("ORVID_THREADS=") + threads);
      SetThreads(threads);
      ResetOrvid();
      std::string out;
      ASSERT_EQ(Run(args, &out), 0);
      // The y= lines must also come in the same order, however the threads share the rows.
      EXPECT_EQ(out, single);
      ASSERT_EQ(Picture(), picture1);
    }
  }
}

TEST_F(OrvidRun, FailedWriteStopsEveryThread) {
  std::filesystem::create_symlink("/dev/full", "a.bmp");
  for (const char* threads : {"2", "4", "0"}) {
    SCOPED_TRACE(threads);
    SetThreads(threads);
    ResetOrvid();
    std::string out;
    // The picture needs 3000 * 400 = 1,200,000 pixel bytes, so the failure comes while much of it
    // is still unwritten. The output must be the message alone, without y= lines.
    EXPECT_EQ(Run({"-2", "-1.5", "3", "3", "4", "100", "3000", "400", "16"}, &out), 1);
    EXPECT_EQ(out, "File write err\n");
    EXPECT_TRUE(orvid.renderers.empty());
  }
  std::filesystem::remove("a.bmp");
  ResetOrvid();
  // Still runs with the last thread count of the loop, 0, and shows that a failed run does not
  // spoil the next one.
  EXPECT_EQ(Run({"-2", "-1.5", "3", "3", "4", "50", "4", "3", "16"}), 0);
  EXPECT_EQ(Picture().size(), 1078u + 12u);
}

}  // namespace
}  // namespace fractal
