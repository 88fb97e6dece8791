// The server: the documents the editor holds open, the dispatch of each
// message to its procedure, and the messages sent back.
//
// The phases of a session, as the protocol has them: before initialize
// every request but initialize is answered -32002 and every notification
// but exit is dropped; after shutdown every request is answered -32600 and
// every notification but exit is dropped; exit ends the run (0 after
// shutdown, 1 without). An unknown request is answered -32601, an unknown
// notification passed over; a request whose parameters do not fit is
// answered -32602, such a notification is logged. A body that is not JSON
// is answered -32700 and one that is no request -32600, with the request's
// id where it has a good one, else with a null id; each is logged too.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "langserver/analysis.h"
#include "langserver/features.h"
#include "langserver/positions.h"

namespace langserver {

enum class Phase { kBeforeInitialize, kRunning, kShutDown };

// One document the editor holds open, as its last change left it.
struct Document {
  std::string languageId;
  Language language = Language::kNone;
  std::int64_t version = 0;
  std::string text;  // any bytes
  LineIndex lines;   // of text
  bool latin1 = false;  // the editor shows a Latin-1 file (ShownAsLatin1, decided when it opens)
};

// What analyzes a document among the open ones: Analyze, or a stand-in of
// a test.
using Analysis = DocumentAnalysis (*)(std::string_view uri, Language language, const std::vector<OpenText>& open,
                                      const Workspace& workspace);

// Program-wide state of one run.
struct TarvexLsState {
  Phase phase = Phase::kBeforeInitialize;
  std::map<std::string, Document, std::less<>> documents;  // by URI
  Analysis analysis = Analyze;
  // The root and include folders initialize gave; the root is the server's
  // current folder from then on, as it is Tolvo's when run there.
  Workspace workspace;
  // The last analysis of each open document, by URI.
  std::map<std::string, DocumentAnalysis, std::less<>> analyses;
  // Standard input while the server reads it, moved off descriptor 0
  // (which then reads /dev/null): a document may include /dev/stdin, and
  // its analysis would read the messages (RestoreStandardInput puts it
  // back).
  int protocolInput = -1;
  FeatureState features;  // the editor's requests: the names of each analysis
};

extern TarvexLsState state;

// Handles one message's body (any bytes): answers a request, runs a
// notification, refuses what is neither. Ends the run at exit and when
// standard output can take no message.
void HandleMessage(std::string_view body);

// Puts standard input back on descriptor 0 after Serve moved it (a run in
// a test's process); nothing when it did not.
void RestoreStandardInput();

// Reads and handles the messages of standard input until exit, logging each
// framing fault on standard error; the end of the input or a failed read
// ends the run with status 1.
[[noreturn]] void Serve();

}  // namespace langserver
