// The dispatch of the protocol's messages over the open documents.
#include "langserver/server.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "common/end_run.h"
#include "common/notes.h"
#include "common/version.h"
#include "langserver/messages.h"

namespace langserver {

TarvexLsState state;

namespace {

using nlohmann::json;

// JSON-RPC's and the protocol's error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kServerNotInitialized = -32002;

constexpr int kTextDocumentSyncFull = 1;
// The most diagnostics sent for one document (a source that writes every
// address again warns on each line): the first ones, in the run's order.
constexpr std::size_t kDiagnosticsMax = 1000;
constexpr std::size_t kBodyKeptMax = std::size_t{1} << 20;  // bytes of room kept between messages

// One message to the client, framed and written in one piece. A message
// that cannot be written ends the run: the client is gone.
void Send(const json& message) {
  const std::string framed = FrameMessage(message.dump(-1, ' ', false, json::error_handler_t::replace));
  if (!WriteWhole(1, framed)) {
    common::NoteFailure("write", "standard output", errno);
    common::EndRun(1);
  }
}

void Respond(const json& id, json result) {
  Send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void RespondError(const json& id, int code, const std::string& text) {
  Send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", text}}}});
}

// What a JSON exception says, without the library's "[json.exception...] ".
std::string Why(const json::exception& fault) {
  const std::string_view text = fault.what();
  const std::size_t end = text.find("] ");
  return std::string(end == std::string_view::npos ? text : text.substr(end + 2));
}

// Parameters that do not fit: answered -32602 for a request, logged for a
// notification.
struct ParamsFault {
  std::string why;
};

// A number of a position, from 0 to the largest line or column there is.
std::uint32_t Coordinate(const json& value) {
  if (!value.is_number_integer()) throw ParamsFault{"a position's line and character are integers"};
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    return n > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                         : static_cast<std::uint32_t>(n);
  }
  const auto n = value.get<std::int64_t>();
  if (n < 0) throw ParamsFault{"a position's line and character are not negative"};
  return n > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                       : static_cast<std::uint32_t>(n);
}

Position PositionFrom(const json& value) { return {Coordinate(value.at("line")), Coordinate(value.at("character"))}; }

json PositionJson(const Document& document, TextPlace place) {
  const std::string_view line = document.lines.Line(document.text, place.line);
  const std::size_t column = place.column < line.size() ? place.column : line.size();
  return {{"line", place.line}, {"character", Utf16Length(line.substr(0, column))}};
}

json DiagnosticJson(const Document& document, const Diagnostic& found) {
  json out = {{"range", {{"start", PositionJson(document, found.start)}, {"end", PositionJson(document, found.end)}}},
              {"severity", static_cast<int>(found.severity)},
              {"source", document.language == Language::kBrevik ? "Brevik" : "Tolvo"},
              {"message", found.message}};
  if (!found.code.empty()) out["code"] = found.code;
  if (!found.related.empty()) {
    json related = json::array();
    for (const RelatedPlace& place : found.related) {
      const auto open = state.documents.find(place.uri);
      const auto at = [&](TextPlace p) -> json {
        if (open != state.documents.end()) return PositionJson(open->second, p);
        return {{"line", p.line}, {"character", p.column}};
      };
      related.push_back({{"location", {{"uri", place.uri}, {"range", {{"start", at(place.start)}, {"end", at(place.end)}}}}},
                         {"message", place.message}});
    }
    out["relatedInformation"] = std::move(related);
  }
  return out;
}

// The diagnostics of the document at uri as the last analyses found them
// (none for a document closed): those of the open programs that include
// it, else its own; its own too where it includes one of them (a cycle).
void PublishDiagnostics(const std::string& uri) {
  json diagnostics = json::array();
  json params = {{"uri", uri}};
  if (const auto open = state.documents.find(uri); open != state.documents.end()) {
    const Document& document = open->second;
    std::vector<const DocumentAnalysis*> from;
    const auto own = state.analyses.find(uri);
    const auto reads = [](const DocumentAnalysis& analysis, const std::string& read) {
      return std::find(analysis.uris.begin(), analysis.uris.end(), read) != analysis.uris.end();
    };
    bool mutual = false;  // a program that reads it is read by it: an include cycle
    for (const auto& [other, analysis] : state.analyses) {
      if (other == uri || !reads(analysis, uri)) continue;
      from.push_back(&analysis);
      mutual = mutual || (own != state.analyses.end() && reads(own->second, other));
    }
    // Its own too in a cycle: there each program's error may stand in its
    // own lines alone.
    if ((from.empty() || mutual) && own != state.analyses.end()) from.push_back(&own->second);
    std::vector<const Diagnostic*> sent;
    for (const DocumentAnalysis* analysis : from) {
      for (const auto& entry : analysis->diagnostics) {
        const Diagnostic& found = entry.second;
        if (entry.first != uri || sent.size() == kDiagnosticsMax) continue;
        if (from.size() > 1 && std::find_if(sent.begin(), sent.end(), [&](const Diagnostic* d) { return *d == found; }) !=
                                   sent.end())
          continue;  // the same place of an include two programs read
        sent.push_back(&found);
        diagnostics.push_back(DiagnosticJson(document, found));
      }
    }
    params["version"] = document.version;
  }
  params["diagnostics"] = std::move(diagnostics);
  Send({{"jsonrpc", "2.0"}, {"method", "textDocument/publishDiagnostics"}, {"params", std::move(params)}});
}

// After the document at uri opened, changed or closed: analyzes it again
// (when open) and every open program that read it, then sends the
// diagnostics of each document those analyses read.
void Reanalyze(const std::string& uri) {
  std::vector<OpenText> open;
  open.reserve(state.documents.size());
  for (const auto& [name, document] : state.documents) open.push_back({name, document.text, document.latin1});
  std::vector<std::string> again;
  std::vector<std::string> publish = {uri};
  for (const auto& [other, analysis] : state.analyses) {
    if (other == uri) continue;
    // A program that read it, or one stopped at an include it could not
    // open, which the document may now be.
    const std::optional<asmcore::AnalysisError>& error = analysis.result.error;
    if (std::find(analysis.uris.begin(), analysis.uris.end(), uri) != analysis.uris.end() ||
        (error && error->code == asmcore::ErrorCode::kNotError && error->message.rfind("Open error", 0) == 0))
      again.push_back(other);
  }
  state.analyses.erase(uri);
  if (const auto document = state.documents.find(uri); document != state.documents.end())
    again.insert(again.begin(), uri);
  for (const std::string& each : again) {
    const Document& document = state.documents.at(each);
    DocumentAnalysis& analysis = state.analyses[each] =
        state.analysis(each, document.language, open, state.workspace);
    for (const std::string& read : analysis.uris) {
      if (state.documents.count(read) != 0 && std::find(publish.begin(), publish.end(), read) == publish.end())
        publish.push_back(read);
    }
  }
  for (const std::string& each : publish) PublishDiagnostics(each);
}

// ---- Requests ----------------------------------------------------------------

// The workspace of initialize's parameters: the root folder (rootUri,
// else rootPath, else the first workspace folder; else the current folder),
// made the current folder (one it cannot enter is logged, and the current
// folder stays), and the strings of initializationOptions.includeFolders
// (what is not one is logged and passed over).
void TakeWorkspace(const json& params) {
  std::string root;
  const auto text = [&](const char* name) -> std::string {
    const auto given = params.find(name);
    return given != params.end() && given->is_string() ? given->get<std::string>() : std::string();
  };
  root = PathOfUri(text("rootUri"));
  if (root.empty()) root = text("rootPath");
  if (const auto folders = params.find("workspaceFolders"); root.empty() && folders != params.end() &&
                                                            folders->is_array() && !folders->empty()) {
    const json& first = folders->front();
    if (first.is_object() && first.contains("uri") && first["uri"].is_string())
      root = PathOfUri(first["uri"].get<std::string>());
  }
  if (!root.empty() && chdir(root.c_str()) != 0) {
    common::NoteFailure("enter", root.c_str(), errno);
    root.clear();
  }
  char here[4096];
  root = getcwd(here, sizeof here) ? here : "";
  state.workspace.root = root;
  const auto options = params.find("initializationOptions");
  if (options == params.end() || !options->is_object()) return;
  const auto folders = options->find("includeFolders");
  if (folders == options->end()) return;
  if (!folders->is_array()) {
    common::Note("initialize: initializationOptions.includeFolders is no array: no include folders");
    return;
  }
  for (const json& folder : *folders) {
    if (folder.is_string()) state.workspace.includeFolders.push_back(folder.get<std::string>());
    else common::Note("initialize: an include folder that is no string is passed over");
  }
}

json Initialize(const json& params) {
  if (params.is_object()) TakeWorkspace(params);
  state.phase = Phase::kRunning;
  json capabilities = {{"positionEncoding", "utf-16"},
                       {"textDocumentSync", {{"openClose", true}, {"change", kTextDocumentSyncFull}}}};
  AddFeatureCapabilities(params, capabilities);
  return {{"capabilities", std::move(capabilities)},
          {"serverInfo", {{"name", "tarvex-ls"}, {"version", common::kToolSetVersion}}}};
}

json Shutdown(const json&) {
  state.phase = Phase::kShutDown;
  return nullptr;
}

struct RequestRow {
  std::string_view method;
  json (*run)(const json& params);  // the result; throws ParamsFault or json::exception
};

constexpr RequestRow kRequests[] = {
    {"initialize", Initialize},
    {"shutdown", Shutdown},
    {"textDocument/completion", Completion},
    {"textDocument/hover", Hover},
    {"textDocument/definition", Definition},
    {"textDocument/references", References},
    {"textDocument/documentSymbol", DocumentSymbols},
    {"textDocument/semanticTokens/full", SemanticTokens},
};

void Request(const json& id, std::string_view method, const json& params) {
  if (state.phase == Phase::kShutDown) {
    RespondError(id, kInvalidRequest, "the server is shut down: only exit may follow");
    return;
  }
  if (state.phase == Phase::kBeforeInitialize && method != "initialize") {
    RespondError(id, kServerNotInitialized, "initialize must come first");
    return;
  }
  if (state.phase == Phase::kRunning && method == "initialize") {
    RespondError(id, kInvalidRequest, "initialize was already received");
    return;
  }
  for (const RequestRow& row : kRequests) {
    if (row.method != method) continue;
    try {
      Respond(id, row.run(params));
    } catch (const ParamsFault& fault) {
      RespondError(id, kInvalidParams, fault.why);
    } catch (const json::exception& fault) {
      RespondError(id, kInvalidParams, Why(fault));
    }
    return;
  }
  RespondError(id, kMethodNotFound, "no method " + std::string(method));
}

// ---- Notifications -----------------------------------------------------------

void Exit(const json&) { common::EndRun(state.phase == Phase::kShutDown ? 0 : 1); }

const std::string& UriOf(const json& params) { return params.at("textDocument").at("uri").get_ref<const std::string&>(); }

void DidOpen(const json& params) {
  const json& item = params.at("textDocument");
  Document document;
  document.languageId = item.at("languageId").get<std::string>();
  document.version = item.at("version").get<std::int64_t>();
  document.text = item.at("text").get<std::string>();
  const std::string& uri = UriOf(params);
  document.language = LanguageOf(document.languageId, uri);
  document.lines.Build(document.text);
  document.latin1 = document.language != Language::kNone && ShownAsLatin1(uri, document.text);
  state.documents.insert_or_assign(uri, std::move(document));
  Reanalyze(uri);
}

void DidChange(const json& params) {
  const std::string& uri = UriOf(params);
  const auto open = state.documents.find(uri);
  if (open == state.documents.end()) throw ParamsFault{"a change of a document that is not open: " + uri};
  Document& document = open->second;
  const json& version = params.at("textDocument").at("version");
  for (const json& change : params.at("contentChanges")) {
    const std::string& text = change.at("text").get_ref<const std::string&>();
    const auto range = change.find("range");
    if (range == change.end()) {
      document.text = text;
    } else {
      // A client that sends ranges all the same: the change in place.
      std::size_t begin = document.lines.Offset(document.text, PositionFrom(range->at("start")));
      std::size_t end = document.lines.Offset(document.text, PositionFrom(range->at("end")));
      if (end < begin) std::swap(begin, end);
      document.text.replace(begin, end - begin, text);
    }
    document.lines.Build(document.text);
  }
  if (version.is_number_integer()) document.version = version.get<std::int64_t>();
  Reanalyze(uri);
}

void DidClose(const json& params) {
  const std::string uri = UriOf(params);
  if (state.documents.erase(uri) == 0) return;
  Reanalyze(uri);
}

void Ignore(const json&) {}

struct NotificationRow {
  std::string_view method;
  void (*run)(const json& params);  // throws ParamsFault or json::exception
};

constexpr NotificationRow kNotifications[] = {
    {"exit", Exit},
    {"initialized", Ignore},
    {"textDocument/didOpen", DidOpen},
    {"textDocument/didChange", DidChange},
    {"textDocument/didClose", DidClose},
};

void Notify(std::string_view method, const json& params) {
  if (method != "exit" && state.phase != Phase::kRunning) return;
  ++state.features.generation;  // a document may have changed: the analyses kept are old
  for (const NotificationRow& row : kNotifications) {
    if (row.method != method) continue;
    try {
      row.run(params);
    } catch (const ParamsFault& fault) {
      common::Note("%.*s: %s", static_cast<int>(method.size()), method.data(), fault.why.c_str());
    } catch (const json::exception& fault) {
      common::Note("%.*s: %s", static_cast<int>(method.size()), method.data(), Why(fault).c_str());
    }
    return;
  }
}

// A message that is no request nor notification: logged, and answered where
// the protocol wants an answer.
void Refuse(const json& id, int code, const std::string& why) {
  common::Note("%s", why.c_str());
  RespondError(id, code, why);
}

}  // namespace

void HandleMessage(std::string_view body) {
  const json message = json::parse(body, nullptr, false);
  if (message.is_discarded()) return Refuse(nullptr, kParseError, "a message whose body is not JSON");
  if (!message.is_object())
    return Refuse(nullptr, kInvalidRequest, "a message that is no JSON object (the protocol has no batches)");
  const auto id = message.find("id");
  const bool hasId = id != message.end();
  const bool goodId = hasId && (id->is_number_integer() || id->is_string());
  const json answerTo = goodId ? *id : json(nullptr);
  const auto method = message.find("method");
  if (method == message.end() && hasId && (message.contains("result") || message.contains("error")))
    return;  // an answer to a request: the server sends none
  const auto version = message.find("jsonrpc");
  if (version == message.end() || *version != "2.0")
    return Refuse(answerTo, kInvalidRequest, "a message without \"jsonrpc\": \"2.0\"");
  if (method == message.end() || !method->is_string())
    return Refuse(answerTo, kInvalidRequest, "a message whose method is missing or no string");
  if (hasId && !goodId) return Refuse(nullptr, kInvalidRequest, "a request whose id is neither an integer nor a string");
  static const json kNoParams = json::object();
  const auto given = message.find("params");
  const json& params = given == message.end() ? kNoParams : *given;
  const std::string& name = method->get_ref<const std::string&>();
  if (!params.is_object() && !params.is_array()) {
    if (hasId) return Refuse(answerTo, kInvalidParams, name + ": params is neither an object nor an array");
    common::Note("%s: params is neither an object nor an array", name.c_str());
    return;
  }
  if (hasId) {
    Request(answerTo, name, params);
  } else {
    Notify(name, params);
  }
}

void RestoreStandardInput() {
  if (state.protocolInput < 0) return;
  dup2(state.protocolInput, 0);
  close(state.protocolInput);
  state.protocolInput = -1;
}

void Serve() {
  state.protocolInput = fcntl(0, F_DUPFD_CLOEXEC, 3);
  if (state.protocolInput >= 0) {
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) {
      dup2(null, 0);
      close(null);
    }
  }
  DescriptorSource input(state.protocolInput >= 0 ? state.protocolInput : 0);
  MessageReader reader(input);
  std::string body;
  std::string problem;
  for (;;) {
    switch (reader.Next(body, problem)) {
      case ReadOutcome::kMessage:
        HandleMessage(body);
        if (body.capacity() > kBodyKeptMax) std::string().swap(body);
        break;
      case ReadOutcome::kProblem:
        common::Note("%s", problem.c_str());
        break;
      case ReadOutcome::kEnd:
        common::Note("standard input ended before exit");
        common::EndRun(1);
      case ReadOutcome::kEndInMessage:
        common::Note("%s", problem.c_str());
        common::EndRun(1);
      case ReadOutcome::kReadFailed:
        common::NoteFailure("read", "standard input", reader.Error());
        common::EndRun(1);
    }
  }
}

}  // namespace langserver
