// Where included files are looked for (-I), and the make rule of a complete
// run (-M): the object depends on the source and on every file it included.
#include <cerrno>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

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
  errno = EISDIR;
  return false;
}

// Where a name stands in the rule: make reads the target before ":" and the
// prerequisites, separated by blanks, with different escapes.
enum class MakePlace { kTarget, kPrerequisite, kLastPrerequisite };

// Expands to nothing: ends a target where make would otherwise read the
// "&:" of grouped targets.
constexpr const char* kMakeNothing = "$(if ,,)";

// Appends name to rule so that make reads exactly name at place: blanks,
// "#" and ":" (in a target also "%", in a prerequisite "|") behind a
// backslash, the backslashes before them doubled, "$" doubled, "=" written
// through a function so the line stays a rule. A name with a wildcard goes
// through glob, which reads every backslash as an escape, so its wildcards
// and backslashes are escaped for glob first. The name has passed
// WhyUnreadable.
void AppendMakeName(std::string& rule, const std::string& name, MakePlace place) {
  std::string text;
  if (name.find_first_of("*?[") == std::string::npos) {
    text = name;
  } else {
    for (char c : name) {
      if (c == '\\' || c == '*' || c == '?' || c == '[') text += '\\';
      text += c;
    }
  }
  const bool target = place == MakePlace::kTarget;
  std::size_t backslashes = 0;  // the run of backslashes just appended
  for (char c : text) {
    if (c == ' ' || c == '#' || c == ':' || c == (target ? '%' : '|')) {
      rule.append(backslashes, '\\');
      rule += '\\';
    }
    if (c == '$') rule += '$';
    if (c == '=') {
      rule += "$(if ,,=)";
    } else {
      rule += c;
    }
    backslashes = c == '\\' ? backslashes + 1 : 0;
  }
  // Before the ":" of a target and the blank after a prerequisite make halves
  // a run of backslashes. At the line's end it would keep them and join the
  // next line, and drop a final blank even behind its backslash: such a last
  // prerequisite is followed by the empty order-only list " |".
  rule.append(backslashes, '\\');
  if (place == MakePlace::kLastPrerequisite && (backslashes > 0 || text.back() == ' ')) rule += " |";
  if (target && text.back() == '&') rule += kMakeNothing;
}

// GNU make's special targets: a rule for one of them changes how make runs
// instead of naming a file.
constexpr const char* kSpecialTargets[] = {
    ".PHONY", ".SUFFIXES", ".DEFAULT", ".PRECIOUS",
    ".INTERMEDIATE", ".SECONDARY", ".SECONDEXPANSION", ".DELETE_ON_ERROR",
    ".IGNORE", ".LOW_RESOLUTION_TIME", ".SILENT", ".EXPORT_ALL_VARIABLES",
    ".NOTPARALLEL", ".ONESHELL", ".POSIX", ".NOTINTERMEDIATE"};

// GNU make's default suffix list (its .SUFFIXES as built in): a target that
// is one of them, or two joined, is read as a suffix rule, not as a file.
constexpr std::string_view kMakeSuffixes[] = {
    ".out", ".a", ".ln", ".o", ".c", ".cc", ".C", ".cpp", ".p", ".f", ".F", ".m", ".r", ".y",
    ".l", ".ym", ".yl", ".s", ".S", ".mod", ".sym", ".def", ".h", ".info", ".dvi", ".tex",
    ".texinfo", ".texi", ".txinfo", ".w", ".ch", ".web", ".sh", ".elc", ".el"};

bool IsMakeSuffix(std::string_view name) {
  for (std::string_view suffix : kMakeSuffixes) {
    if (name == suffix) return true;
  }
  return false;
}

// True when make reads the target name as a suffix rule: a suffix of the
// list, or one followed by another (".c.o", ".s.s").
bool IsSuffixRule(std::string_view name) {
  if (IsMakeSuffix(name)) return true;
  for (std::string_view suffix : kMakeSuffixes) {
    if (name.substr(0, suffix.size()) == suffix && IsMakeSuffix(name.substr(suffix.size()))) return true;
  }
  return false;
}

// The name make takes for a target: leading "./" (and the slashes after
// each) dropped while more than two characters are left.
std::string_view WithoutLeadingDotSlash(std::string_view name) {
  while (name.size() > 2 && name[0] == '.' && name[1] == '/') {
    name.remove_prefix(2);
    while (!name.empty() && name[0] == '/') name.remove_prefix(1);
  }
  return name;
}

// True when make reads name as an archive member, "archive(member)": a "("
// after the first character and ")" last, not straight after that "(".
bool IsArchiveMember(const std::string& name) {
  const std::size_t open = name.find('(');
  if (open == std::string::npos || open == 0) return false;
  return name.back() == ')' && open + 2 != name.size();
}

// True when make reads name as the start of a group of archive members,
// "archive(member member)", should a later name of its line end in ")".
bool OpensArchiveGroup(const std::string& name) {
  return name[0] != '(' && name.back() != ')' && name.find('(') != std::string::npos;
}

// Why make cannot read name in the rule (target: it is also a target of the
// rule), or an empty text when it can.
std::string WhyUnreadable(const std::string& name, bool target) {
  for (char c : name) {
    switch (c) {
      case '\n': return "make cannot read a name with a line feed";
      case '\r': return "make cannot read a name with a carriage return";
      case '\t': return "make cannot read a name with a tab";
      case '\v': return "make cannot read a name with a vertical tab";
      case '\f': return "make cannot read a name with a form feed";
      case ';': return "make cannot read a name with a semicolon";
      default: break;
    }
  }
  if (name[0] == '~') {
    return "make cannot read a name that begins with a tilde, which it reads as a home folder";
  }
  if (IsArchiveMember(name)) {
    return "make cannot read a name that ends in \")\" after a \"(\", which it reads as an archive member";
  }
  if (target) {
    const std::string_view taken = WithoutLeadingDotSlash(name);
    for (const char* special : kSpecialTargets) {
      if (taken == special) {
        return std::string("make cannot read the target ") + special + ", one of its special targets";
      }
    }
    if (IsSuffixRule(taken)) {
      return std::string("make cannot read the target ") + std::string(taken) + ", which it reads as a suffix rule";
    }
  }
  return {};
}

}  // namespace

bool OpenIncludeFile(SourceFile& file, const char* name, std::string& path, std::vector<std::string>* tried) {
  std::vector<std::string> names;  // tried so far, each once
  std::unordered_set<std::string> seen;  // names, found at once among many -I folders
  auto attempt = [&](std::string candidate) {
    if (!seen.insert(candidate).second) return false;
    path = std::move(candidate);
    names.push_back(path);
    return OpenIncludeCandidate(file, path);
  };
  struct Report {  // hands the names tried to the caller however the search ends
    std::vector<std::string>& names;
    std::vector<std::string>* tried;
    ~Report() {
      if (tried) *tried = std::move(names);
    }
  } report{names, tried};
  if (attempt(name)) return true;
  if (name[0] == '/') return false;  // an absolute name is nowhere else
  for (const std::string& folder : core.options.includeFolders) {
    if (attempt(InFolder(folder, name))) return true;
  }
  // Last, beside the including file, so what the other places find stays found.
  const std::string& includer = core.reader.fileName;
  const std::size_t slash = includer.rfind('/');
  if (slash != std::string::npos && includer.compare(0, slash + 1, "./") != 0 &&
      attempt(includer.substr(0, slash + 1) + name))
    return true;
  return false;
}

void NoteDependency(const std::string& path) {
  if (!core.options.depend) return;
  if (core.dependencySet.insert(path).second) core.dependencies.push_back(path);
}

MakeRefusal FindMakeRefusal(const std::string& object, const std::string& source) {
  const std::vector<std::string>& includes = core.dependencies;
  std::string why = WhyUnreadable(object, true);
  if (!why.empty()) return {object, why};
  // The prerequisites' line: the source, then the includes as opened.
  for (std::size_t i = 0; i <= includes.size(); ++i) {
    const std::string& name = i == 0 ? source : includes[i - 1];
    why = WhyUnreadable(name, i > 0);
    if (!why.empty()) return {name, why};
    if (!OpensArchiveGroup(name)) continue;
    for (std::size_t later = i; later < includes.size(); ++later) {
      if (includes[later].back() == ')') {
        return {name, "make cannot read a name with a \"(\" before a later name of its line that ends in \")\", "
                      "which it reads as a group of archive members"};
      }
    }
  }
  return {};
}

std::string MakeRule(const std::string& object, const std::string& source) {
  const std::vector<std::string>& includes = core.dependencies;
  std::string rule;
  AppendMakeName(rule, object, MakePlace::kTarget);
  rule += ':';
  rule += ' ';
  AppendMakeName(rule, source,
                 includes.empty() ? MakePlace::kLastPrerequisite : MakePlace::kPrerequisite);
  for (std::size_t i = 0; i < includes.size(); ++i) {
    rule += ' ';
    const bool last = i + 1 == includes.size();
    AppendMakeName(rule, includes[i], last ? MakePlace::kLastPrerequisite : MakePlace::kPrerequisite);
  }
  rule += '\n';
  for (const std::string& path : includes) {
    AppendMakeName(rule, path, MakePlace::kTarget);
    rule += ":\n";
  }
  return rule;
}

void WriteDependencies(const AssemblerOptions& options) {
  const MakeRefusal refusal = FindMakeRefusal(options.objectName, options.sourceName);
  if (!refusal.reason.empty()) FatalMakeRule(refusal.name, refusal.reason);
  AssemblerOutput out;
  CreateOutput(out, options.dependName, options.dependHint);
  const std::string rule = MakeRule(options.objectName, options.sourceName);
  out.file.Write(rule.data(), rule.size());
  CloseOutput(out);
}

}  // namespace asmcore
