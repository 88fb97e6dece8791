#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "asmcore/tests/fixture.h"
#include "common/out_file.h"

namespace asmcore {
namespace {

using fixture::CoreTest;

class ReaderTest : public CoreTest {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    std::string path = ::testing::TempDir() + name;
    // The temporary stream closes at the semicolon, so the bytes are in the file before the path
    // is used. Binary mode keeps CR and LF as given.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // OpenSourceFile gets only the file part of the reader, so the name that reports print is set
  // here by hand. A failed ASSERT leaves this helper but not the calling test.
  void Open(const std::string& path) {
    core.reader.fileName = path;
    ASSERT_TRUE(OpenSourceFile(core.reader.file, path.c_str()));
  }
  // The end of input becomes a visible marker, so it can be compared like a line and told from an
  // empty lineText.
  std::string Next() { return ReadLine() ? core.reader.lineText : "<end>"; }
};

TEST_F(ReaderTest, CrLfIsReadAsLfAndLongLinesComeInPieces) {
  std::string longLine(400, 'x');
  Open(Write("crlf.src", "a\r\nb\rc\r\n" + longLine + "\r\nlast"));
  EXPECT_EQ(Next(), "a\n");
  EXPECT_EQ(Next(), "b\rc\n");
  // A piece holds at most 299 characters: 400 x's come as 299, then 101 with the line feed. Each
  // piece raises lineNumber, hence 3 and then 4 for one line of the file.
  EXPECT_EQ(Next(), std::string(299, 'x'));
  EXPECT_EQ(core.reader.lineNumber, 3);
  EXPECT_EQ(Next(), std::string(101, 'x') + "\n");
  EXPECT_EQ(core.reader.lineNumber, 4);
  EXPECT_EQ(Next(), "last");
  EXPECT_EQ(Next(), "<end>");
  EXPECT_EQ(core.reader.lineText[0], '\0');
}

TEST_F(ReaderTest, CrBeforeLfDoesNotCountTowardsTheLimit) {
  // 298 y's and the LF make exactly 299 characters; were the CR counted, the LF would fall into a
  // piece of its own. Of two CRs before an LF only the second goes, and a CR at the very end of
  // the file stays.
  Open(Write("limit.src", std::string(298, 'y') + "\r\nz\r\r\n\r"));
  EXPECT_EQ(Next(), std::string(298, 'y') + "\n");
  EXPECT_EQ(Next(), "z\r\n");
  EXPECT_EQ(Next(), "\r");
  EXPECT_EQ(Next(), "<end>");
}

TEST_F(ReaderTest, LinesOfEveryShortLengthWithLfOrCrLf) {
  // Short lines take their own path through the reader; each length up to
  // past that path's block, with either end and a lone CR inside, comes out
  // whole and with nothing of the next line.
  std::string text;
  std::vector<std::string> expected;
  for (std::size_t n = 0; n < 70; ++n) {
    std::string line(n, static_cast<char>('a' + n % 26));
    // From four characters on, index n / 2 is never the last one (n = 4 gives 2), so the CR does
    // not touch the LF and must survive. At n = 2 it would be index 1, right before the line end,
    // and would be dropped.
    if (n > 3) line[n / 2] = '\r';
    text += line + (n % 2 ? "\r\n" : "\n");
    expected.push_back(line + "\n");
  }
  text += "end";
  expected.push_back("end");
  Open(Write("short.src", text));
  for (const std::string& line : expected) EXPECT_EQ(Next(), line);
  EXPECT_EQ(Next(), "<end>");
}

TEST_F(ReaderTest, LinesAcrossTheReadBufferAndCrLfSplitByIt) {
  // A CR LF pair that straddles the end of the read buffer is still one line end.
  const char pattern[] = "abcdefghi\r\n";
  std::string text;
  // Fills all but the last byte of the buffer, so that the CR added next is its final byte and the
  // LF the first byte of the next fill. The modulus 11 leaves out the pattern's NUL.
  for (std::size_t i = 0; i < kSourceBufferBytes - 1; ++i) text.push_back(pattern[i % 11]);
  for (char c : {'\r', '\n', 'l', 'a', 's', 't', '\n'}) text.push_back(c);
  Open(Write("straddle.src", text));
  std::string joined;
  long lines = 0;
  while (ReadLine()) {
    joined.append(core.reader.lineText, std::strlen(core.reader.lineText));
    ++lines;
  }
  std::string expected;
  // Builds the expected text independently of the reader: a CR is dropped only when an LF directly
  // follows it.
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) expected += text[i];
  EXPECT_EQ(joined, expected);
  EXPECT_EQ(core.reader.lineNumber, lines);
}

// Every line of the file name opened as the current source, in order.
std::vector<std::string> AllLines(const std::string& name) {
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. The file is
  // closed at the end, so the same name can be opened again.
  core.reader.fileName = name;
  EXPECT_TRUE(OpenSourceFile(core.reader.file, name.c_str()));
  std::vector<std::string> lines;
  while (ReadLine()) lines.emplace_back(core.reader.lineText);
  EXPECT_FALSE(core.reader.file.failed);
  CloseSourceFile(core.reader.file);
  return lines;
}

TEST_F(ReaderTest, SourceFromAPipeIsKeptInChunksAndReadAsTheSameFile) {
  // Lines of every length up to past the line limit, CR LF and lone CRs, over
  // several chunks of the kept source: a CR LF split by the first chunk's
  // end, a line longer than the limit across the second's.
  std::mt19937 random(7);
  // The fixed seed gives the same text on each run. A round adds at most 699 + 2 bytes, less than
  // the 799 sizes each window below accepts, so growth cannot jump over a window.
  std::string text;
  while (text.size() < 5 * kSourceBufferBytes) {
    std::string line(random() % 700, 'a');
    for (char& c : line) c = "ab \t;\r"[random() % 6];
    text += line + (random() % 2 ? "\r\n" : "\n");
    if (text.size() > kSourceBufferBytes - 800 && text.size() < kSourceBufferBytes) {
      // The size is below the chunk size here, so resize only pads. The CR then lands on the
      // chunk's last byte and the LF on the next chunk's first.
      text.resize(kSourceBufferBytes - 1, 'x');
      text += "\r\n";
    } else if (text.size() > 2 * kSourceBufferBytes - 800 && text.size() < 2 * kSourceBufferBytes) {
      text += std::string(600, 'y') + "\n";
    }
  }
  text += "last";
  // The regular file's lines serve as the reference, so this test compares the two ways of reading
  // rather than checking line rules again.
  const std::vector<std::string> expected = AllLines(Write("piped.src", text));
  ASSERT_GT(expected.size(), 1000u);

  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // A pipe holds a limited amount, so writing the whole text before reading would block for good.
  // The loop allows for partial writes, and closing the write end is what lets the reader see the
  // end.
  std::thread writer([&] {
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t n = write(ends[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(ends[1]);
  });
  const std::string name = "/dev/fd/" + std::to_string(ends[0]);
  EXPECT_EQ(AllLines(name), expected);
  writer.join();
  // With the read end closed, the name no longer leads to this pipe, so the later second opening
  // can succeed only from the kept bytes.
  close(ends[0]);
  // One entry, although a regular file was read before the pipe: only the pipe's bytes were kept.
  ASSERT_EQ(core.keptSources.size(), 1u);
  EXPECT_EQ(core.keptSources[0]->size, text.size());
  // The division rounds down and the 1 counts the partly filled last chunk: five full chunks and 4
  // bytes more give 6.
  EXPECT_EQ(core.keptSources[0]->chunks.size(), text.size() / kSourceBufferBytes + 1);
  EXPECT_EQ(core.keptBytes, text.size());
  EXPECT_EQ(AllLines(name), expected);  // a second opening reads the kept bytes
  EXPECT_EQ(core.keptBytes, text.size());
}

// A regular source that changes ends the run as a failed read does, with a
// line on standard error: at the end of reading it (appended to while it
// is read) and at its next opening (replaced by another file of its size,
// or rewritten with its modification time put back).
TEST_F(ReaderTest, SourceChangedDuringTheRunIsAReadError) {
  Use(fixture::kBrevikDialect);
  const std::string path = Write("changing.src", "a\nb\n");
  Open(path);
  EXPECT_EQ(Next(), "a\n");
  std::ofstream(path, std::ios::app) << "c\n";
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(EndStatus([] { while (ReadLine()) {} }), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Read error: " + path + "\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Brevik: " + path + " changed while it was being assembled\n");

  Use(fixture::kTolvoDialect);
  EXPECT_EQ(AllLines(path), (std::vector<std::string>{"a\n", "b\n", "c\n"}));
  EXPECT_EQ(AllLines(path).size(), 3u);  // opened again unchanged
  const std::string other = Write("changing.new", "a\nd\nc\n");
  std::filesystem::rename(other, path);
  SourceFile file;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(EndStatus([&] { OpenSourceFile(file, path.c_str()); }), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Read error: " + path + "\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Tolvo: " + path + " changed while it was being assembled\n");

  // Rewritten in place to its own size with its times put back, as touch -r
  // does: only the change time tells, once the clock has moved past the
  // change it was taken at.
  Use(fixture::kTolvoDialect);
  const std::string rewritten = Write("rewritten.src", "a\nb\n");
  EXPECT_EQ(AllLines(rewritten).size(), 2u);
  struct stat before;
  struct stat after;
  ASSERT_EQ(stat(rewritten.c_str(), &before), 0);
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  do {
    std::ofstream(rewritten, std::ios::binary) << "a\nc\n";
    ASSERT_EQ(utimensat(AT_FDCWD, rewritten.c_str(), times, 0), 0);
    ASSERT_EQ(stat(rewritten.c_str(), &after), 0);
  } while (after.st_ctim.tv_sec == before.st_ctim.tv_sec && after.st_ctim.tv_nsec == before.st_ctim.tv_nsec);
  ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(EndStatus([&] { OpenSourceFile(file, rewritten.c_str()); }), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Read error: " + rewritten + "\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Tolvo: " + rewritten + " changed while it was being assembled\n");
}

TEST_F(ReaderTest, IncludedFileIsReadInPlaceWithItsOwnNumbers) {
  std::string sub = Write("sub.src", "s1\ns2\n");
  Open(Write("main.src", "m1\nm2\nm3\n"));
  EXPECT_EQ(Next(), "m1\n");
  EXPECT_EQ(Next(), "m2\n");
  OpenInclude(sub.c_str());
  EXPECT_EQ(Next(), "s1\n");
  EXPECT_EQ(core.reader.fileName, sub);
  EXPECT_EQ(Next(), "s2\n");
  EXPECT_EQ(core.reader.lineNumber, 2);
  // The end of the included file leads straight back to the including one, whose count goes on
  // from 2 to 3.
  EXPECT_EQ(Next(), "m3\n");
  EXPECT_EQ(core.reader.lineNumber, 3);
  EXPECT_EQ(core.reader.includeDepth, 0);
}

TEST_F(ReaderTest, EleventhIncludeIsErrorTwelveNamingTheFile) {
  std::string sub = Write("deep.src", "x\n");
  Open(Write("top.src", "  include \"deep.src\"\n"));
  ASSERT_TRUE(ReadLine());
  for (int i = 0; i < kIncludeMax; ++i) OpenInclude(sub.c_str());
  core.reader.column = 20;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(EndStatus([&] { OpenInclude(sub.c_str()); }), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Tolvo: Error 12: " + sub +
                ": Line 0, Column 21: Too deep include nesting, (depth < 10)\n"
                "  include \"deep.src\"\n" + std::string(19, ' ') + "^\n");
}

TEST_F(ReaderTest, MissingIncludeIsAnOpenErrorWithTheNameAsWritten) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(EndStatus([] { OpenInclude("no/such.asm"); }), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Open error: no/such.asm\n");
}

// An include that is an output of the run ends it at once: the refusal on
// standard error, then the open error alone on standard output, with no
// search of the -I folders for another file of that name; the output is
// left as it was.
TEST_F(ReaderTest, IncludeThatIsAnOpenOutputIsRefusedAndEndsTheRun) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(::testing::TempDir());
  std::filesystem::create_directories("reader_other");
  Write("reader_out.inc", "old\n");
  Write("reader_other/reader_out.inc", "x\n");
  core.options.includeFolders.push_back("reader_other");
  common::OutFile listing;
  ASSERT_TRUE(listing.Create("reader_out.inc"));
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(EndStatus([] { OpenInclude("reader_out.inc"); }), 1);
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Open error: reader_out.inc\n");
  EXPECT_EQ(errors.substr(0, errors.find('\n') + 1),
            "Tolvo: the input reader_out.inc is the same file as the output reader_out.inc; not written\n");
  EXPECT_EQ(core.reader.includeDepth, 0);
  std::ifstream in("reader_out.inc");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old\n");
  std::filesystem::remove_all("reader_other");
  std::filesystem::current_path(before);
}

TEST_F(ReaderTest, MakeRuleNamesEveryIncludeOnceAsMakeReadsNames) {
  core.options.depend = true;
  // The repeated name must appear once, in first-seen order. The rules without prerequisites let
  // make carry on when an include has been deleted.
  for (const char* path : {"inc/a.inc", "b:c.inc", "inc/a.inc"}) NoteDependency(path);
  EXPECT_EQ(MakeRule("out $1.hex", "#main.asm"),
            "out\\ $$1.hex: \\#main.asm inc/a.inc b\\:c.inc\n"
            "inc/a.inc:\n"
            "b\\:c.inc:\n");
  core.options.depend = false;
  // Without clearing, the names noted above would show up in the second rule and hide whether
  // NoteDependency ignored x.inc.
  core.dependencies.clear();
  core.dependencySet.clear();
  NoteDependency("x.inc");
  EXPECT_EQ(MakeRule("out $1.hex", "#main.asm"), "out\\ $$1.hex: \\#main.asm\n");
}

TEST_F(ReaderTest, ReportFormsOfBothPrograms) {
  core.reader.fileName = "test.asm";
  core.reader.lineNumber = 7;
  Line("        db  nowhere\n");
  // Column 20 is printed counting from one, as 21, while the caret gets 19 spaces and so stands
  // under index 19, the character just before the scanner's position.
  core.reader.column = 20;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(EndStatus([] { ReportError(ErrorCode::kNotDefinedLabel); }), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Tolvo: Error 1: test.asm: Line 7, Column 21: Not defined label\n"
            "        db  nowhere\n" + std::string(19, ' ') + "^\n");

  Use(fixture::kBrevikDialect);
  // Use has reset the reader, so line and column are set again; the file name is not, since
  // Brevik's form does not print it.
  core.reader.lineNumber = 7;
  Line("        db  nowhere\n");
  core.reader.column = 20;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(EndStatus([] { ReportError(ErrorCode::kNotDefinedLabel); }), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Error 1: Brevik: Not defined label: Line 7, Column 21\n"
            "        db  nowhere\n" + std::string(19, ' ') + "^\n");
}

TEST_F(ReaderTest, CaretAtColumnZeroOrOneAndLineWithoutLineFeed) {
  core.reader.fileName = "a";
  core.reader.lineNumber = 1;
  // Both columns give a caret without spaces, so column 0 must not turn into a negative width. The
  // line is printed as it is: lacking a line feed, it has the caret right behind it.
  for (int column : {0, 1}) {
    Line("x");
    core.reader.column = column;
    ::testing::internal::CaptureStdout();
    EndStatus([] { ReportError(ErrorCode::kSyntaxError); });
    std::string expected = "Tolvo: Error 7: a: Line 1, Column " + std::to_string(column + 1) +
                           ": Syntax Error\nx^\n";
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), expected);
  }
}

TEST_F(ReaderTest, MessageTablesOfBothPrograms) {
  EXPECT_STREQ(ErrorMessage(ErrorCode::kCannotReach), "Cannot reach (-128 ... 127)");
  EXPECT_STREQ(ErrorMessage(ErrorCode::kOtherError), "Other Error");
  Use(fixture::kBrevikDialect);
  // The same code has its own text in one dialect and falls back to the general one in the other.
  EXPECT_STREQ(ErrorMessage(ErrorCode::kCannotReach), "Other Error");
  EXPECT_STREQ(ErrorMessage(ErrorCode::kNoEqualsBeforeConstant), "No '=' is in front of this constant");
}

}  // namespace
}  // namespace asmcore
