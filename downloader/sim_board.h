// A model of the board's receiver at the far end of the nibble link. It
// watches the data-port writes, answers on status reads as the board does,
// checks the protocol strictly and collects the bytes it receives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "downloader/link.h"
#include "downloader/port_io.h"
#include "formats/file_names.h"

namespace fetlar {

// Status reads of a wait before the board answers (the answering read included).
inline constexpr unsigned kAnswerAfterReads = 3;
// Status reads in a row after which a silent board ends the run, so a wait
// that is never answered cannot last for ever.
inline constexpr unsigned kPollLimit = 5000;
// The file FetlarSim writes what its board received to.
using formats::kBoardFileName;
// Environment variable that chooses the board: "silent" never answers.
inline constexpr const char* kBoardModeVariable = "FETLARSIM_BOARD";

class SimBoard final : public PortIo {
 public:
  // Starts over for set; a silent board never moves the acknowledge bit.
  void Reset(const PortSet& set, bool silent);

  void Write(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t Read(std::uint16_t port) override;

  const std::vector<std::uint8_t>& Received() const { return received_; }
  // The first protocol violation or the reason the board ended the run.
  const std::string& Problem() const { return problem_; }
  bool Violated() const { return violated_; }

  // One line (no line end) on what the board saw, for a run that ended with
  // status; sets faulty when the stream or the protocol was wrong.
  std::string Report(int status, bool& faulty) const;

 private:
  enum class Phase { kBeforeRest, kIdle, kLowSetup, kAckWait, kHighSetup, kReleaseWait };

  [[noreturn]] void Stop(bool violation, const std::string& text);
  [[noreturn]] void Violation(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void StartByte(std::uint8_t value);

  PortSet set_{};
  bool silent_ = false;
  bool touched_ = false;
  bool violated_ = false;
  Phase phase_ = Phase::kBeforeRest;
  unsigned byteNumber_ = 0;  // the byte in progress or last sent, from 1
  unsigned writeIndex_ = 0;  // writes of the current byte so far
  std::uint8_t low_ = 0;
  std::uint8_t high_ = 0;
  std::uint8_t lastData_ = 0;
  unsigned waitReads_ = 0;     // status reads in the current wait
  bool answered_ = false;      // the current wait's answer has been shown
  unsigned readsInARow_ = 0;   // status reads since the last data write
  unsigned totalReads_ = 0;
  std::vector<std::uint8_t> received_;
  std::string problem_;
};

// Program-wide state of FetlarSim, beside fetlar.
struct SimState {
  SimBoard board;
  bool silent = false;
};

extern SimState simState;

// ResetFetlar, and the simulated board answers again.
void ResetFetlarSim();

// FetlarSim's run: RunDownload over the board, which reads the board mode
// before the download and ends with FinishSimRun.
[[noreturn]] int RunFetlarSim(int argc, char** argv);

// Reads the board mode from the environment; a value it does not know ends
// the run with a message on standard error and status 1.
void ReadBoardMode();

// Gives the simulated board for set, moved to the port FETLAR_PORT names as
// Fetlar moves it. Fits OpenPortFn.
PortIo* OpenSimBoard(PortSet& set);

// What the verdict line adds about the file sent: missing bytes (the file is
// shorter than its header says) and a start like an Intel HEX record. Empty
// when there is nothing to say.
std::string FileRemarks(const std::vector<std::uint8_t>& received, std::size_t missing);

// FetlarSim's finish step, for a run that ends with status once the
// download has begun: writes what the board received to BOARD.BIN and
// prints the report line on standard error; gives the status the run ends
// with, 1 when the board saw a fault or BOARD.BIN could not be written.
int FinishSimRun(int status);

}  // namespace fetlar
