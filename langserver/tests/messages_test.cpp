// The framing of messages: exact bodies, every fault reported and passed,
// the limits kept, whatever the pieces the input comes in.
#include "langserver/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace langserver {
namespace {

// Memory as a source, given in pieces of at most piece bytes; then, when
// failAtEnd, a failed read.
class MemorySource : public ByteSource {
 public:
  // A piece of 0 would make every Read return 0, which stands for the end of the input, so callers
  // pass at least 1.
  MemorySource(std::string bytes, std::size_t piece, bool failAtEnd = false)
      : bytes_(std::move(bytes)), piece_(piece), failAtEnd_(failAtEnd) {}
  // Returns 0 once the bytes are used up and no failure is asked for: the plain end of input. With
  // 30 bytes, a piece of 7 and a larger size, the reads give 7, 7, 7, 7, 2, then 0.
  long Read(char* to, std::size_t size) override {
    // Checked before anything is copied, so the failure comes only after all bytes have been
    // handed out.
    if (at_ == bytes_.size() && failAtEnd_) {
      // The reader's Error() is expected to give this value back, so it has to be set before the
      // -1.
      errno = EIO;
      return -1;
    }
    const std::size_t take = std::min({size, piece_, bytes_.size() - at_});
    std::copy_n(bytes_.data() + at_, take, to);
    at_ += take;
    return static_cast<long>(take);
  }

 private:
  std::string bytes_;
  std::size_t piece_;
  bool failAtEnd_;
  std::size_t at_ = 0;
};

// What a reader makes of input: "M:body" for each message, "P:problem" for
// each fault, then the outcome that ended it.
std::vector<std::string> ReadAll(const std::string& input, std::size_t piece = 7, bool failAtEnd = false) {
  // The default piece of 7 is shorter than a Content-Length line, so even plain cases have headers
  // cut between reads.
  MemorySource source(input, piece, failAtEnd);
  MessageReader reader(source);
  std::vector<std::string> seen;
  std::string body;
  std::string problem;
  // Messages and problems keep the loop going; only the three ending outcomes return. A reader
  // that never reached one of them would hang the test.
  for (;;) {
    switch (reader.Next(body, problem)) {
      case ReadOutcome::kMessage:
        seen.push_back("M:" + body);
        break;
      case ReadOutcome::kProblem:
        seen.push_back("P:" + problem);
        break;
      case ReadOutcome::kEnd:
        seen.emplace_back("end");
        return seen;
      case ReadOutcome::kEndInMessage:
        seen.push_back("end in message: " + problem);
        return seen;
      case ReadOutcome::kReadFailed:
        seen.push_back("read failed " + std::to_string(reader.Error()));
        return seen;
    }
  }
}

using Seen = std::vector<std::string>;

// Three messages back to back: a plain frame; one with another header first, a lower-case name and
// spaces around the length; one with bare line feeds, whose body is itself CR LF and must not be
// dropped as a blank line.
TEST(MessagesTest, ReadsBodiesExactlyInAnyPieces) {
  const std::string input = FrameMessage("{\"a\":1}") + "Content-Type: application/vscode-jsonrpc; charset=utf-8\r\n" +
                            "content-length:  3 \r\n\r\nabc" + "X-Other: 1\nContent-Length: 2\n\n\r\n";
  // Pieces of 1 part each CR from its LF; the result may not depend on where the reads are cut.
  for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{kReadChunk}}) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(ReadAll(input, piece), (Seen{"M:{\"a\":1}", "M:abc", "M:\r\n", "end"}));
  }
}

TEST(MessagesTest, ReportsEachFaultAndGoesOn) {
  // Put behind most faults: "M:ok" after the problem shows that the reader found the next header
  // again.
  const std::string good = FrameMessage("ok");
  struct Case {
    const char* name;
    std::string input;
    Seen seen;
  };
  // In the garbage case the literal is split because \xFF followed by C would be read as one
  // longer hex escape. 268435457 is one past the limit, so the good frame behind it is swallowed
  // as body and no "M:ok" appears. Forty nines overflow 64 bits and must still count as too long,
  // not wrap to a small length.
  const Case cases[] = {
      {"no Content-Length", "Content-Type: x\r\n\r\n" + good, {"P:a header without Content-Length", "M:ok", "end"}},
      {"a length that is no number", "Content-Length: 1x\r\n\r\n" + good,
       {"P:a Content-Length that is no number: \"Content-Length: 1x\"", "M:ok", "end"}},
      {"two lengths that differ", "Content-Length: 2\r\nContent-Length: 3\r\n\r\nab" + good,
       {"P:two Content-Length lines that differ", "M:ok", "end"}},
      {"garbage before a header, taken up again", "\x01garbage\xFF" "Content-Length: 2\r\n\r\nok",
       {"P:not a header line: \"\\x01garbage\\xFFContent-Length: 2\"", "M:ok", "end"}},
      {"a line without a colon", "hello\r\n\r\n" + good, {"P:not a header line: \"hello\"", "M:ok", "end"}},
      {"a header line too long", std::string(5000, 'x') + "\r\n\r\n" + good,
       {"P:a header line longer than 1024 bytes", "M:ok", "end"}},
      {"a body past the limit, skipped", "Content-Length: 268435457\r\n\r\n" + good,
       {"P:a Content-Length past the 268435456 bytes a message may have: its body is skipped",
        "end in message: the input ended within a body past the limit"}},
      {"a length of forty digits", "Content-Length: " + std::string(40, '9') + "\r\n\r\n",
       {"P:a Content-Length past the 268435456 bytes a message may have: its body is skipped",
        "end in message: the input ended within a body past the limit"}},
      {"the end within a header", "Content-Length: 2\r\n", {"end in message: the input ended within a header"}},
      {"the end within a body", "Content-Length: 5\r\n\r\nab", {"end in message: the input ended within a body of 5 bytes"}},
      {"blank lines between messages", "\r\n\n" + good + "\r\n", {"M:ok", "end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadAll(c.input), c.seen);
  }
}

TEST(MessagesTest, ABodyPastTheLimitIsSkippedByItsCount) {
  // One byte over the limit and really allocated, so this test needs several times 256 MiB of
  // memory.
  const std::string body(kBodyMax + 1, 'x');
  // The skip must be exact: one byte fewer or more and the frame behind it would not start at its
  // header.
  EXPECT_EQ(ReadAll("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body + FrameMessage("ok"), kReadChunk),
            (Seen{"P:a Content-Length past the 268435456 bytes a message may have: its body is skipped", "M:ok", "end"}));
}

TEST(MessagesTest, ALongBodyIsReadWholeAndAFailedReadIsSaid) {
  // Longer than three read chunks and no multiple of one, so the body has to be gathered over many
  // reads with a partial one last.
  const std::string body(3 * kReadChunk + 5, 'y');
  EXPECT_EQ(ReadAll(FrameMessage(body), 1000), (Seen{"M:" + body, "end"}));
  // The message that arrived whole is delivered first; the failure shows only at the next read,
  // and not as a plain end.
  EXPECT_EQ(ReadAll(FrameMessage("ok"), 7, true), (Seen{"M:ok", "read failed " + std::to_string(EIO)}));
}

}  // namespace
}  // namespace langserver
