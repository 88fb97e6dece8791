/*
 * Plays the board's end of the nibble link and checks the sender against it. Port writes and reads
 * of the run arrive in SimBoard, whose phases follow the nine writes and two waits of each byte;
 * the first breach records its text and ends the run. ReadBoardMode must run before OpenSimBoard,
 * which resets the board with the mode found. When the run ends, FinishSimRun turns what the board
 * has recorded into a report line, the saved file and the exit status. The steps share their state
 * through simState.
 */
#include "downloader/sim_board.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/end_run.h"
#include "common/fail.h"
#include "common/help.h"
#include "common/hex_digit.h"
#include "common/out_file.h"
#include "common/reset_state.h"
#include "downloader/fetlar.h"
#include "downloader/parport.h"
#include "formats/intel_hex.h"
#include "formats/load_image.h"

namespace fetlar {

// Global because the steps in DownloadSteps are plain function pointers, with no argument to carry
// the board from one to the next.
SimState simState;

namespace {

// Bits of a data byte that stay 0 throughout a transfer.
constexpr std::uint8_t kUnusedBits = static_cast<std::uint8_t>(~(kStrobe | kNibbleMask));
// Write numbers within one byte, counted from 1, where the link's runs of
// writes begin and end.
constexpr unsigned kLowStrobeFirstWrite = kLowSetupWrites + 1;             // the strobe falls
// With runs of 2, 1, 2 and 4 writes, the strobe falls at write 3, which is also the last before
// the acknowledge wait; the high nibble starts at 4, the strobe rises at 6 and write 9 is the
// last.
constexpr unsigned kLowTakenWrite = kLowSetupWrites + kLowStrobeWrites;    // the ack wait follows
constexpr unsigned kHighFirstWrite = kLowTakenWrite + 1;
constexpr unsigned kHighStrobeFirstWrite = kLowTakenWrite + kHighSetupWrites + 1;  // the strobe rises
constexpr unsigned kLastWrite = kHighStrobeFirstWrite + kHighStrobeWrites - 1;     // the release wait follows
// The closing sum after the program bytes: one little-endian word.
constexpr std::size_t kSumSize = 2;
// Longest text of one protocol violation.
constexpr std::size_t kProblemMax = 200;
// Multiplier that makes the status bits other than the acknowledge bit
// change from read to read, as unconnected inputs may.
constexpr unsigned kNoiseStep = 0x5B;

constexpr DownloadSteps kFetlarSimSteps = {
    .help = {"FetlarSim", kSimHelpText, true},
    .resetState = ResetFetlarSim,
    .beforeDownload = ReadBoardMode,
    .openPort = OpenSimBoard,
    .finish = FinishSimRun,
};

}  // namespace

// Assigning a fresh board clears the phase, counters, received bytes and any recorded problem, so
// set_ and silent_ have to be stored after it.
void SimBoard::Reset(const PortSet& set, bool silent) {
  *this = SimBoard{};
  set_ = set;
  silent_ = silent;
}

// The problem is stored before EndRun, because ending the run calls FinishSimRun, which reads it
// through Report.
void SimBoard::Stop(bool isViolation, const std::string& text) {
  violated_ = isViolation;
  problem_ = text;
  common::EndRun(1);
}

// Does not return, so the checks that call it need no return of their own. Text beyond kProblemMax
// - 1 characters is cut off.
void SimBoard::Violation(const char* format, ...) {
  char text[kProblemMax];
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Stop(true, text);
}

// Takes write 1 of a byte, which must be the low nibble with the strobe up: for 0xA5 that is 0x25,
// leaving 5 in low_. The byte number is raised first, so messages count from 1.
void SimBoard::StartByte(std::uint8_t value) {
  const unsigned byte = ++byteNumber_;
  if ((value & kUnusedBits) != 0) Violation("byte %u write 1: 0x%02X sets bit 4, 6 or 7", byte, value);
  if ((value & kStrobe) == 0) Violation("byte %u write 1: 0x%02X, expected the strobe at 1", byte, value);
  low_ = value & kNibbleMask;
  writeIndex_ = 1;
  phase_ = Phase::kLowSetup;
}

void SimBoard::Write(std::uint16_t port, std::uint8_t value) {
  touched_ = true;
  if (port != set_.dataPort) {
    Violation("write of 0x%02X to port %04x, not the data port %04x", value, port, set_.dataPort);
  }
  // Recorded before the value is checked, so after a violation the report shows the offending byte
  // as the one left on the port.
  lastData_ = value;
  readsInARow_ = 0;
  const unsigned byte = byteNumber_;
  const unsigned write = writeIndex_ + 1;
  switch (phase_) {
    case Phase::kBeforeRest:
      // The sender has to put the port at rest, as SetLinkIdle does, before its first byte.
      if (value != kLinkIdleValue) Violation("first write 0x%02X is not the rest value 0xFF", value);
      phase_ = Phase::kIdle;
      return;
    case Phase::kReleaseWait:
      // The sender may go on only after a status read has shown it the release; then the write is
      // treated as one in the idle phase.
      if (!answered_) {
        Violation("byte %u: 0x%02X written before the board released", byte, value);
      }
      phase_ = Phase::kIdle;
      [[fallthrough]];
    case Phase::kIdle:
      // 0xFF cannot open a byte, since bits 4, 6 and 7 must be 0 there, so it is taken as rest and
      // may be repeated.
      if (value != kLinkIdleValue) StartByte(value);
      return;
    case Phase::kAckWait:
      if (!answered_) {
        Violation("byte %u write %u: 0x%02X before the board acknowledged", byte, kHighFirstWrite, value);
      }
      if ((value & kUnusedBits) != 0) {
        Violation("byte %u write %u: 0x%02X sets bit 4, 6 or 7", byte, kHighFirstWrite, value);
      }
      if ((value & kStrobe) != 0) {
        Violation("byte %u write %u: 0x%02X, expected the strobe at 0", byte, kHighFirstWrite, value);
      }
      high_ = value & kNibbleMask;
      writeIndex_ = kHighFirstWrite;
      phase_ = Phase::kHighSetup;
      return;
    case Phase::kLowSetup:
    case Phase::kHighSetup:
      break;
  }

  // Only the two setup phases get here, that is writes 2, 3 and 5 to 9 of a byte.
  if ((value & kUnusedBits) != 0) {
    Violation("byte %u write %u: 0x%02X sets bit 4, 6 or 7", byte, write, value);
  }
  const bool lowHalf = phase_ == Phase::kLowSetup;
  const std::uint8_t nibble = lowHalf ? low_ : high_;
  // The first write of each strobe run moves the strobe; the nibble must stay as it was.
  const bool strobeMoves = write == kLowStrobeFirstWrite || write == kHighStrobeFirstWrite;
  const bool strobeUp = write <= kLowSetupWrites || write >= kHighStrobeFirstWrite;
  // For 0xA5 the accepted writes are 0x25, 0x25, 0x05, then after the acknowledge 0x0A, 0x0A and
  // four times 0x2A.
  const std::uint8_t expected = static_cast<std::uint8_t>(nibble | (strobeUp ? kStrobe : 0));
  // Singles out a strobe that moved correctly while the nibble changed with it, such as 0x07
  // instead of 0x05 at write 3. Other mismatches fall to the general check below.
  if (strobeMoves && (value & kStrobe) == (expected & kStrobe) && (value & kNibbleMask) != nibble) {
    Violation("byte %u write %u: nibble changed as the strobe %s (0x%02X after 0x%X)", byte, write,
              lowHalf ? "fell" : "rose", value, nibble);
  }
  if (value != expected) {
    Violation("byte %u write %u: 0x%02X, expected 0x%02X", byte, write, value, expected);
  }
  writeIndex_ = write;
  // The byte counts as received once the strobe rises at write 6, even if the run stops before
  // write 9 or the release.
  if (write == kHighStrobeFirstWrite) received_.push_back(static_cast<std::uint8_t>((high_ << 4) | low_));
  if (write == kLowTakenWrite || write == kLastWrite) {
    phase_ = write == kLowTakenWrite ? Phase::kAckWait : Phase::kReleaseWait;
    waitReads_ = 0;
    answered_ = false;
  }
}

std::uint8_t SimBoard::Read(std::uint16_t port) {
  touched_ = true;
  if (port != set_.statusPort) {
    Violation("read of port %04x, not the status port %04x", port, set_.statusPort);
  }
  const unsigned byte = byteNumber_;
  const bool acking = phase_ == Phase::kAckWait;
  if (phase_ == Phase::kBeforeRest || (phase_ == Phase::kIdle && byte == 0)) {
    Violation("status read before the first byte");
  }
  if (phase_ == Phase::kIdle) Violation("status read with no wait due (after byte %u)", byte);
  if (!acking && phase_ != Phase::kReleaseWait) Violation("status read with no wait due (byte %u)", byte);
  // Polling must stop at the read that showed the answer; one more read is a violation.
  if (answered_) Violation("status read after the board's answer was seen (byte %u)", byte);
  ++totalReads_;
  // Only a silent board leaves a wait unanswered; end it in bounded time.
  if (++readsInARow_ >= kPollLimit) {
    char text[kProblemMax];
    std::snprintf(text, sizeof text, "board silent: run stopped after %u status polls", readsInARow_);
    Stop(false, text);
  }
  // The read that reaches kAnswerAfterReads already carries the answer. A silent board never sets
  // answered_, so its polls run up to kPollLimit.
  if (!silent_ && ++waitReads_ >= kAnswerAfterReads) answered_ = true;
  // The acknowledge bit leaves its rest value when the board takes the low
  // nibble and returns to it when the board has taken the high nibble.
  const bool away = acking == answered_;
  const std::uint8_t ack = away ? static_cast<std::uint8_t>(set_.ackIdle ^ set_.ackMask) : set_.ackIdle;
  // Forces the sender to mask the status byte: with ackMask 0x80 the first two reads carry 0x5B
  // and 0x36 in the other bits.
  const std::uint8_t noise = static_cast<std::uint8_t>((totalReads_ * kNoiseStep) & ~set_.ackMask);
  return static_cast<std::uint8_t>(noise | ack);
}

std::string SimBoard::Report(int status, bool& faulty) const {
  faulty = violated_;
  char line[kProblemMax * 2];
  if (!touched_) {
    std::snprintf(line, sizeof line, "FetlarSim: board received 0 bytes, no sum, data port untouched");
    return line;
  }
  const std::size_t count = received_.size();
  char sum[kProblemMax] = "no sum";
  bool early = false;
  if (count >= formats::kLoadImageHeaderSize) {
    // The size word in the header fixes the length of the stream: a size of 4 means
    // kLoadImageHeaderSize + 4 + 2 bytes. DecodeHeader is called only once a whole header has
    // arrived.
    const std::size_t total = formats::kLoadImageHeaderSize + formats::DecodeHeader(received_.data()).size + kSumSize;
    if (count == total) {
      unsigned expected = 0;
      // Adds up the header and program bytes but not the closing sum itself, then keeps 16 bits,
      // as the link's transferSum does.
      for (std::size_t i = 0; i + kSumSize < count; ++i) expected += received_[i];
      expected &= 0xFFFFu;
      // The low byte comes first, as SendWord sends it: 0x34, 0x12 is 0x1234.
      const unsigned got = received_[count - 2] | (received_[count - 1] << 8);
      if (got == expected) {
        std::snprintf(sum, sizeof sum, "sum 0x%04X matched", got);
      } else {
        std::snprintf(sum, sizeof sum, "sum 0x%04X received, 0x%04X expected", got, expected);
        faulty = true;
      }
    } else if (count > total) {
      std::snprintf(sum, sizeof sum, "%zu bytes after the sum", count - total);
      faulty = true;
    } else {
      early = true;
    }
  } else {
    // No bytes at all is not an early end: a run may only put the port at rest.
    early = count != 0;
  }
  std::snprintf(line, sizeof line, "FetlarSim: board received %zu bytes, %s, data port %04x left at 0x%02X",
                count, sum, set_.dataPort, lastData_);
  std::string text = line;
  // A short stream is a fault only when the run claims success; a failing status or a recorded
  // problem already accounts for it.
  if (early && status == 0 && problem_.empty()) {
    text += "; stream ended early";
    faulty = true;
  }
  if (!problem_.empty()) text += (violated_ ? "; protocol violation: " : "; ") + problem_;
  return text;
}

void ResetFetlarSim() {
  ResetFetlar();
  common::ResetState(simState);
}

int RunFetlarSim(int argc, char** argv) { RunDownload(kFetlarSimSteps, argc, argv); }

void ReadBoardMode() {
  const char* mode = std::getenv(kBoardModeVariable);
  // An unset or empty variable means the same as "answering".
  if (mode == nullptr || mode[0] == '\0' || std::strcmp(mode, "answering") == 0) {
    simState.silent = false;
    return;
  }
  if (std::strcmp(mode, "silent") == 0) {
    simState.silent = true;
    return;
  }
  common::Fail(1, "FetlarSim: %s must be \"answering\" or \"silent\", not \"%s\"\n", kBoardModeVariable, mode);
}

PortIo* OpenSimBoard(PortSet& set) {
  std::string device;
  ApplyPortVariable(std::getenv(kPortVariable), set, device, LiveParportTree());
  // Comes after ApplyPortVariable, so the board listens at the address the run will really use.
  // The device name is not needed here. simState keeps the board, not fetlar.ownedPort, so it is
  // still there for FinishSimRun.
  simState.board.Reset(set, simState.silent);
  return &simState.board;
}

std::string FileRemarks(const std::vector<std::uint8_t>& received, std::size_t missing) {
  std::string text;
  if (missing != 0) {
    text += "; file shorter than its header says: " + std::to_string(missing) +
            " missing bytes sent as 0xFF";
  }
  auto isHexDigit = [](std::uint8_t c) { return common::HexDigitValue(static_cast<char>(c)) >= 0; };
  // Looks for a colon and two hex digits, as in ":10"; the length test comes first so that shorter
  // streams are not read past their end.
  if (received.size() >= 3 && received[0] == ':' && isHexDigit(received[1]) && isHexDigit(received[2])) {
    text += "; the file begins with \":\" like Intel HEX, not a load image (hex2load makes one)";
  }
  return text;
}

int FinishSimRun(int status) {
  bool faulty = false;
  const std::string line = simState.board.Report(status, faulty) +
                           FileRemarks(simState.board.Received(), fetlar.image.Missing());
  const std::vector<std::uint8_t>& bytes = simState.board.Received();
  common::OutFile out;
  const bool created = out.Create(kBoardFileName);
  common::MessagesAwayFrom(out);
  // Stops at the first step that fails; a failed Close counts as a failed write too.
  const bool written = created && out.Write(bytes.data(), bytes.size()) && out.Close();
  // A failure has said its reason on standard error already (common::OutFile).
  std::fprintf(stderr, "%s\n", line.c_str());
  // A fault or an unsaved file gives 1 whatever the run's status was; otherwise that status passes
  // through unchanged.
  return (faulty || !written) ? 1 : status;
}

}  // namespace fetlar
