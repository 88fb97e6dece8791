// Where included files are looked for (-I), and the make rule of a complete
// run (-M): the object depends on the source and on every file it included.
#include <string>

#include "asmcore/core_internal.h"

namespace asmcore {

namespace {

// The candidate for name in folder: the folder's path and the name joined
// by one "/"; an empty folder is the current one.
std::string InFolder(const std::string& folder, const char* name) {
  if (folder.empty()) return name;
  std::string path = folder;
  if (path.back() != '/') path += '/';
  return path += name;
}

// Opens path as an include; a folder is no file to read.
bool OpenIncludeCandidate(SourceFile& file, const std::string& path) {
  if (!OpenSourceFile(file, path.c_str())) return false;
  if (!IsDirectory(file)) return true;
  CloseSourceFile(file);
  return false;
}

// Appends name to rule as make reads a file name: blanks and "#" behind a
// backslash, "$" doubled.
void AppendMakeName(std::string& rule, const std::string& name) {
  for (char c : name) {
    if (c == ' ' || c == '\t' || c == '#') rule += '\\';
    if (c == '$') rule += '$';
    rule += c;
  }
}

}  // namespace

bool OpenIncludeFile(SourceFile& file, const char* name, std::string& path) {
  path = name;
  if (OpenIncludeCandidate(file, path)) return true;
  if (name[0] == '/') return false;  // an absolute name is nowhere else
  for (const std::string& folder : core.options.includeFolders) {
    path = InFolder(folder, name);
    if (OpenIncludeCandidate(file, path)) return true;
  }
  return false;
}

void NoteDependency(const std::string& path) {
  if (!core.options.depend) return;
  if (core.dependencySet.insert(path).second) core.dependencies.push_back(path);
}

std::string MakeRule() {
  std::string rule;
  AppendMakeName(rule, core.options.objectName);
  rule += ':';
  rule += ' ';
  AppendMakeName(rule, core.options.sourceName);
  for (const std::string& path : core.dependencies) {
    rule += ' ';
    AppendMakeName(rule, path);
  }
  rule += '\n';
  for (const std::string& path : core.dependencies) {
    AppendMakeName(rule, path);
    rule += ":\n";
  }
  return rule;
}

void WriteDependencies() {
  const char* name = core.options.dependName.c_str();
  common::OutFile out;
  if (!out.Create(name)) FatalOpen(name);
  const std::string rule = MakeRule();
  out.Write(rule.data(), rule.size());
  if (!out.Close()) FatalWrite(name);
}

}  // namespace asmcore
