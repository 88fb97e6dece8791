// tarvex-ls as an editor meets it: the time from a didChange written on the
// server's standard input to its publishDiagnostics of that version read
// from its standard output, over pipes to the built program (the framing,
// the JSON both ways, the analysis and the places in UTF-16 units). Tolvo:
// a 10,000-line program whose dm table is an open include, each change
// putting an error in its last line or taking it out (aim: 20 ms). Brevik: a
// microprogram that writes all 32768 words of the control store, each
// change moving a word's function (aim: 50 ms). The counters give the
// server's resident size once the documents are open and after the
// changes, beside the bytes of the documents it holds.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace {

using nlohmann::json;

constexpr int kProgramLines = 10000;

// The built server, started with pipes on its standard input and output.
class Server {
 public:
  Server() {
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      execl(TARVEX_LS_PROGRAM, "tarvex-ls", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
    Send({{"id", 1}, {"method", "initialize"}, {"params", {{"rootUri", nullptr}, {"capabilities", json::object()}}}});
    Next();
    Send({{"method", "initialized"}, {"params", json::object()}});
  }
  ~Server() {
    Send({{"id", 2}, {"method", "shutdown"}});
    Send({{"method", "exit"}});
    close(to_);
    while (Fill()) pending_.clear();  // its last answers, until it ends
    close(from_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }

  void Send(json message) {
    message["jsonrpc"] = "2.0";
    const std::string body = message.dump();
    const std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    for (std::size_t at = 0; at < framed.size();) {
      const ssize_t n = write(to_, framed.data() + at, framed.size() - at);
      if (n <= 0) return;
      at += static_cast<std::size_t>(n);
    }
  }

  // The next message; null when the server ended or took 10 s.
  json Next() {
    std::size_t blank;
    while ((blank = pending_.find("\r\n\r\n")) == std::string::npos)
      if (!Fill()) return nullptr;
    const std::size_t length = std::stoul(pending_.substr(pending_.find(':') + 1, blank));
    while (pending_.size() < blank + 4 + length)
      if (!Fill()) return nullptr;
    json message = json::parse(pending_.substr(blank + 4, length), nullptr, false);
    pending_.erase(0, blank + 4 + length);
    return message;
  }

  // The diagnostics published for uri at version; false when none came.
  bool Published(const std::string& uri, int version, std::size_t& count) {
    for (json m = Next(); !m.is_null(); m = Next()) {
      if (m.value("method", "") != "textDocument/publishDiagnostics") continue;
      const json& params = m["params"];
      if (params["uri"] == uri && params.value("version", -1) == version) {
        count = params["diagnostics"].size();
        return true;
      }
    }
    return false;
  }

  // The server's resident size in KiB (VmRSS), 0 where it cannot be read.
  double ResidentKiB() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6));
    return 0;
  }

 private:
  bool Fill() {
    pollfd ready{from_, POLLIN, 0};
    if (poll(&ready, 1, 10000) <= 0) return false;
    char buffer[65536];
    const ssize_t n = read(from_, buffer, sizeof buffer);
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  std::string pending_;
};

void Open(Server& server, const std::string& uri, const char* language, const std::string& text) {
  server.Send({{"method", "textDocument/didOpen"},
               {"params", {{"textDocument", {{"uri", uri}, {"languageId", language}, {"version", 0}, {"text", text}}}}}});
}

// Times one change after another between two texts of the document at uri,
// each until its diagnostics come back.
void Changes(benchmark::State& state, Server& server, const std::string& uri, const std::string (&texts)[2],
             std::size_t heldBytes) {
  std::size_t count = 0;
  if (!server.Published(uri, 0, count)) {
    state.SkipWithError("no diagnostics for the document opened");
    return;
  }
  state.counters["KiB when opened"] = server.ResidentKiB();
  int version = 0;
  for (auto _ : state) {
    ++version;
    server.Send({{"method", "textDocument/didChange"},
                 {"params", {{"textDocument", {{"uri", uri}, {"version", version}}},
                             {"contentChanges", {{{"text", texts[version % 2]}}}}}}});
    if (!server.Published(uri, version, count)) {
      state.SkipWithError("no diagnostics for a change");
      return;
    }
    if ((count == 0) != (version % 2 == 0)) {
      state.SkipWithError("diagnostics other than the change's");
      return;
    }
  }
  state.counters["KiB after"] = server.ResidentKiB();
  state.counters["KiB held"] = static_cast<double>(heldBytes) / 1024;
}

void TolvoChange(benchmark::State& state) {
  const std::string table = "nop dm 0\nld dm 3Eh,1\nst dm 32h,2\nbr dm 18h,1,1\n";
  std::string program = " include \"table.inc\"\nvalue equ 7\n org 8000h\n";
  for (int line = 3; line < kProgramLines - 1; ++line) {
    if (line % 16 == 0) program += "at" + std::to_string(line) + ": ld value\n";
    else if (line % 3 == 0) program += " br at" + std::to_string(line / 16 * 16 == 0 ? 16 : line / 16 * 16) + "\n";
    else if (line % 3 == 1) program += " st 9000h+" + std::to_string(line) + "\n";
    else program += " db 1, 2, \"ok\"\n";
  }
  const std::string texts[2] = {program + " nop\n", program + " nopp\n"};
  Server server;
  Open(server, "file:///bench/table.inc", "tolvo", table);
  Open(server, "file:///bench/program.asm", "tolvo", texts[0]);
  Changes(state, server, "file:///bench/program.asm", texts, texts[0].size() + table.size());
  state.counters["lines"] = kProgramLines;
}
BENCHMARK(TolvoChange)->Unit(benchmark::kMillisecond);

void BrevikChange(benchmark::State& state) {
  std::string store = "acc equ 2\n";
  for (int inst = 0; inst < 256; ++inst) {
    store += " set inst " + std::to_string(inst) + "\n set adr 0\n";
    for (int step = 0; step < 64; ++step) store += " code reg=acc fun=" + std::to_string(step % 32) + " rr wr\n";
  }
  const std::string texts[2] = {store + "; the end\n", store + " code fun\n"};
  Server server;
  Open(server, "file:///bench/store.mic", "brevik", texts[0]);
  Changes(state, server, "file:///bench/store.mic", texts, texts[0].size());
  state.counters["words"] = 32768;
}
BENCHMARK(BrevikChange)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
