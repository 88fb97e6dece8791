// tarvex-ls: the language server of Tolvo and Brevik. It speaks the Language
// Server Protocol over standard input and output: messages framed by
// Content-Length (langserver/messages.h), dispatched by langserver/server.h
// over the documents the editor holds open, each checked by the analysis
// (langserver/analysis.h) when it opens or changes. Standard output holds
// the protocol's messages alone; its log goes to standard error.
#pragma once

namespace langserver {

// Puts the server's state back, so that a second run in one process starts
// clean.
void ResetTarvexLs();

// The whole run on the argument vector, after ResetTarvexLs: --help and
// --version, the options, then the server until the client's exit (status 0
// after shutdown, 1 without; 1 also when standard input ends first, fails,
// or standard output can take no message). Ends through common::EndRun.
[[noreturn]] int RunTarvexLs(int argc, char** argv);

}  // namespace langserver
