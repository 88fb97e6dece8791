// The framing of the protocol's messages: a header of "Name: value" lines
// ended by an empty line, then a body of exactly Content-Length bytes.
//
// Calling sequence: a MessageReader over a ByteSource; Next() until it
// answers kEnd, kEndInMessage or kReadFailed. Each kMessage gives one body;
// each kProblem one line for the log (the message is dropped, the reader
// goes on with what follows). A body is read exactly: its length is the
// header's, never a search for its end. Memory is bounded: a header line
// past kHeaderLineMax or a body past kBodyMax is never held (the body is read
// and dropped), so no input makes the reader hold more than that.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace langserver {

// Limits of one message.
constexpr std::size_t kHeaderLineMax = 1024;           // bytes of one header line
constexpr std::size_t kBodyMax = std::size_t{256} << 20;  // bytes of one body (256 MiB)
constexpr std::size_t kReadChunk = 65536;               // bytes asked of the source at once

// Where the bytes come from: the server's standard input, or memory in the
// tests and the fuzz harness.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to size bytes into to; answers how many (0 at the end), or -1 with
  // errno set when the read failed.
  virtual long Read(char* to, std::size_t size) = 0;
};

// A file descriptor as a ByteSource: reads interrupted by a signal are
// retried, and a descriptor that is non-blocking is waited on.
class DescriptorSource : public ByteSource {
 public:
  explicit DescriptorSource(int descriptor) : descriptor_(descriptor) {}
  long Read(char* to, std::size_t size) override;

 private:
  int descriptor_;
};

enum class ReadOutcome {
  kMessage,       // body holds one message's body
  kProblem,       // problem says what was wrong; the reader goes on
  kEnd,           // the input ended between messages
  kEndInMessage,  // the input ended within a message (problem says where)
  kReadFailed,    // the source failed (error holds errno)
};

class MessageReader {
 public:
  explicit MessageReader(ByteSource& source) : source_(source) { buffer_.resize(kReadChunk); }

  // Reads the next message. Header names are read in any case; a
  // Content-Type is taken whatever it says, other names are passed over; a
  // line may end with CR LF or LF alone.
  ReadOutcome Next(std::string& body, std::string& problem);

  int Error() const { return error_; }

 private:
  // Makes at least one more byte stand in the buffer; false at the end of
  // the input or on a failed read (failed_ set).
  bool Fill();
  // Reads one header line (without its line end) into line; a line longer
  // than kHeaderLineMax is read to its end and answered with tooLong set
  // (line holding its first bytes). False at the end of the input.
  bool ReadLine(std::string& line, bool& tooLong);
  // Reads count bytes into body (or drops them when body is null); false at
  // the end of the input.
  bool ReadBody(std::size_t count, std::string* body);

  ByteSource& source_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;  // the bytes not yet read: buffer_[begin_, end_)
  std::size_t end_ = 0;
  std::string carried_;     // a header line begun within garbage, read next
  std::size_t skipping_ = 0;  // the bytes of a refused body, skipped next
  bool failed_ = false;
  int error_ = 0;
};

// One message framed for the client: "Content-Length: N\r\n\r\n" and body.
std::string FrameMessage(std::string_view body);

// Writes bytes whole to descriptor in as few writes as it takes (one, but
// for a pipe that takes less, waiting on one that is non-blocking); false
// with errno set when a write failed.
bool WriteWhole(int descriptor, std::string_view bytes);

}  // namespace langserver
