// The framing of the protocol's messages: the header read line by line, the
// body read exactly, both bounded.
#include "langserver/messages.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace langserver {

namespace {

constexpr std::string_view kContentLength = "content-length";
constexpr std::size_t kShownMax = 60;  // bytes of a faulty line the log shows

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// Where "Content-Length:" begins in line, in any case; npos when nowhere.
std::size_t FindContentLength(std::string_view line) {
  for (std::size_t at = 0; at + kContentLength.size() < line.size(); ++at) {
    if (line[at + kContentLength.size()] == ':' && SameName(line.substr(at, kContentLength.size()), kContentLength))
      return at;
  }
  return std::string_view::npos;
}

// A faulty line as the log shows it: printable ASCII as it stands, other
// bytes as \xNN, cut after kShownMax bytes.
std::string Shown(std::string_view line) {
  std::string shown = "\"";
  for (std::size_t i = 0; i < line.size() && i < kShownMax; ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      shown += escaped;
    }
  }
  shown += line.size() > kShownMax ? "\"..." : "\"";
  return shown;
}

bool IsTokenByte(char c) { return c > 0x20 && c < 0x7F && c != ':'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The decimal value of digits, saturated just past kBodyMax; false when it
// is not a number.
bool ReadLength(std::string_view digits, std::size_t& length) {
  if (digits.empty()) return false;
  length = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    if (length <= kBodyMax) length = length * 10 + static_cast<std::size_t>(c - '0');
  }
  return true;
}

}  // namespace

namespace {

// Waits until descriptor, which an editor may have made non-blocking, is
// ready for events; false (errno set) when poll fails.
bool AwaitReady(int descriptor, short events) {
  pollfd wanted = {descriptor, events, 0};
  for (;;) {
    if (::poll(&wanted, 1, -1) >= 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

long DescriptorSource::Read(char* to, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(descriptor_, to, size);
    if (got >= 0) return static_cast<long>(got);
    if (errno == EINTR) continue;
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && AwaitReady(descriptor_, POLLIN)) continue;
    return -1;
  }
}

bool MessageReader::Fill() {
  if (failed_) return false;
  if (begin_ == end_) begin_ = end_ = 0;
  if (end_ == buffer_.size()) {
    // Only a header line's bytes stand before end_ here: move them down.
    std::copy(buffer_.begin() + static_cast<long>(begin_), buffer_.begin() + static_cast<long>(end_), buffer_.begin());
    end_ -= begin_;
    begin_ = 0;
  }
  const long got = source_.Read(buffer_.data() + end_, buffer_.size() - end_);
  if (got < 0) {
    failed_ = true;
    error_ = errno;
    return false;
  }
  if (got == 0) return false;
  end_ += static_cast<std::size_t>(got);
  return true;
}

bool MessageReader::ReadLine(std::string& line, bool& tooLong) {
  line.clear();
  tooLong = false;
  bool any = false;
  for (;;) {
    if (begin_ == end_ && !Fill()) return any;
    any = true;
    std::size_t at = begin_;
    while (at < end_ && buffer_[at] != '\n') ++at;
    const std::size_t room = kHeaderLineMax + 1 > line.size() ? kHeaderLineMax + 1 - line.size() : 0;
    const std::size_t take = at - begin_ < room ? at - begin_ : room;
    line.append(buffer_.data() + begin_, take);
    const bool ended = at < end_;
    begin_ = ended ? at + 1 : at;
    if (ended) break;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > kHeaderLineMax) {
    tooLong = true;
    line.resize(kHeaderLineMax);
  }
  return true;
}

bool MessageReader::ReadBody(std::size_t count, std::string* body) {
  if (body != nullptr) {
    body->clear();
    body->reserve(count);
  }
  while (count > 0) {
    if (begin_ == end_) {
      if (body == nullptr || count < kReadChunk) {
        if (!Fill()) return false;
      } else {
        // A long body goes straight from the source into its place.
        const std::size_t had = body->size();
        body->resize(had + count);
        const long got = source_.Read(body->data() + had, count);
        body->resize(had + (got > 0 ? static_cast<std::size_t>(got) : 0));
        if (got < 0) {
          failed_ = true;
          error_ = errno;
        }
        if (got <= 0) return false;
        count -= static_cast<std::size_t>(got);
        continue;
      }
    }
    const std::size_t take = end_ - begin_ < count ? end_ - begin_ : count;
    if (body != nullptr) body->append(buffer_.data() + begin_, take);
    begin_ += take;
    count -= take;
  }
  return true;
}

ReadOutcome MessageReader::Next(std::string& body, std::string& problem) {
  problem.clear();
  if (skipping_ > 0) {
    // The body of a length refused by the last call.
    const std::size_t count = skipping_;
    skipping_ = 0;
    if (!ReadBody(count, nullptr)) {
      if (failed_) return ReadOutcome::kReadFailed;
      problem = "the input ended within a body past the limit";
      return ReadOutcome::kEndInMessage;
    }
  }
  std::string line;
  bool tooLong = false;
  bool headerBegun = false;
  bool haveLength = false;
  std::size_t length = 0;
  for (;;) {
    if (!carried_.empty()) {
      line.swap(carried_);
      carried_.clear();
      tooLong = false;
    } else if (!ReadLine(line, tooLong)) {
      if (failed_) return ReadOutcome::kReadFailed;
      if (!headerBegun) return ReadOutcome::kEnd;
      problem = "the input ended within a header";
      return ReadOutcome::kEndInMessage;
    }
    if (line.empty() && !tooLong) {
      if (headerBegun) break;
      continue;  // blank lines between messages
    }
    headerBegun = true;
    const std::size_t colon = line.find(':');
    std::size_t nameEnd = 0;
    while (nameEnd < line.size() && IsTokenByte(line[nameEnd])) ++nameEnd;
    if (tooLong || colon == std::string::npos || nameEnd != colon || colon == 0) {
      // Garbage before a header: take it up again where "Content-Length:"
      // begins within the line, if it does, as the start of a message.
      const std::size_t again = tooLong ? std::string::npos : FindContentLength(line);
      if (problem.empty()) {
        problem = tooLong ? "a header line longer than " + std::to_string(kHeaderLineMax) + " bytes"
                          : "not a header line: " + Shown(line);
      }
      if (again != std::string::npos) {
        carried_ = line.substr(again);
        return ReadOutcome::kProblem;
      }
      continue;
    }
    if (!SameName(std::string_view(line).substr(0, colon), kContentLength)) continue;
    std::size_t value = 0;
    if (!ReadLength(Trimmed(std::string_view(line).substr(colon + 1)), value)) {
      if (problem.empty()) problem = "a Content-Length that is no number: " + Shown(line);
    } else if (haveLength && value != length) {
      if (problem.empty()) problem = "two Content-Length lines that differ";
    } else {
      haveLength = true;
      length = value;
    }
  }
  if (!haveLength) {
    if (problem.empty()) problem = "a header without Content-Length";
    return ReadOutcome::kProblem;
  }
  if (length > kBodyMax) {
    // Said at once; its body is skipped, by its own count, by the next call.
    problem = "a Content-Length past the " + std::to_string(kBodyMax) + " bytes a message may have: its body is skipped";
    skipping_ = length;
    return ReadOutcome::kProblem;
  }
  const bool skip = !problem.empty();
  if (!ReadBody(length, skip ? nullptr : &body)) {
    if (failed_) return ReadOutcome::kReadFailed;
    problem = "the input ended within a body of " + std::to_string(length) + " bytes";
    return ReadOutcome::kEndInMessage;
  }
  return skip ? ReadOutcome::kProblem : ReadOutcome::kMessage;
}

std::string FrameMessage(std::string_view body) {
  std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  framed.append(body);
  return framed;
}

bool WriteWhole(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(descriptor, bytes.data(), bytes.size());
    if (wrote < 0) {
      if (errno == EINTR) continue;
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && AwaitReady(descriptor, POLLOUT)) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

}  // namespace langserver
