// tarvex-ls on any input: its message reader alone, given the bytes in
// pieces of the size the first byte says, then the whole server in-process
// with the bytes as its standard input. The reader must end, each of its
// calls taking at least one byte, with no body longer than the input or
// than kBodyMax; the server must end with status 0 or 1; neither may leave
// a sanitizer report.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "fuzz/harness.h"
#include "langserver/messages.h"
#include "langserver/tarvex_ls.h"

namespace {

class Pieces : public langserver::ByteSource {
 public:
  Pieces(const std::uint8_t* data, std::size_t size, std::size_t piece) : data_(data), size_(size), piece_(piece) {}
  long Read(char* to, std::size_t size) override {
    const std::size_t take = std::min({size, piece_, size_ - at_});
    if (take > 0) std::memcpy(to, data_ + at_, take);
    at_ += take;
    return static_cast<long>(take);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

void ReadAlone(const std::uint8_t* data, std::size_t size) {
  Pieces source(data, size, size == 0 ? 1 : data[0] % 64 + 1);
  langserver::MessageReader reader(source);
  std::string body;
  std::string problem;
  for (std::size_t calls = 1;; ++calls) {
    if (calls > size + 2) fuzz::Broken("the message reader goes on past its input");
    const langserver::ReadOutcome outcome = reader.Next(body, problem);
    if (outcome == langserver::ReadOutcome::kMessage && (body.size() > size || body.size() > langserver::kBodyMax))
      fuzz::Broken("a body longer than the input or than kBodyMax");
    if (outcome != langserver::ReadOutcome::kMessage && outcome != langserver::ReadOutcome::kProblem) return;
  }
}

}  // namespace

TARVEX_FUZZ_SET_UP(fuzz::Setup)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ReadAlone(data, size);
  fuzz::WriteFile("in.lsp", data, size);
  const int input = open("in.lsp", O_RDONLY);
  const int saved = dup(0);
  if (input < 0 || saved < 0 || dup2(input, 0) < 0) fuzz::Broken("standard input could not be set up");
  close(input);
  const int here = open(".", O_RDONLY | O_DIRECTORY);  // initialize moves into the client's root
  fuzz::RunProgram(langserver::RunTarvexLs, {"tarvex-ls"});
  langserver::ResetTarvexLs();
  if (here < 0 || fchdir(here) != 0) fuzz::Broken("the scratch folder could not be entered again");
  close(here);
  dup2(saved, 0);
  close(saved);
  return 0;
}
