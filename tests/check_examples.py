#!/usr/bin/env python3
"""Runs every example of the README and the manual pages on the built
programs and checks that it prints what the text shows, byte for byte.

What is an example:
  README.md   a block of lines indented by four blanks whose first line
              starts with "$ ".
  man/*.[15]  an .nf block of the EXAMPLES section, or any .nf block whose
              first line starts with "$ ".
In a block, a line starting with "$ " is a command and the lines after it
are what it prints (standard output and standard error together, as on a
terminal); a man page's EXAMPLES block with no "$ " line is all commands,
showing no output: its output is not compared, but each command must end
with status 0.  A line "..." alone stands for any lines (the output
shortened).  Roff escapes (\\- and \\e) are read as the page shows them.

Each example runs in a new scratch folder holding a copy of the sources of
examples/, with the programs of <bin folder> first on the PATH, one shell
for the whole block (so a "cd" holds for the commands after it).  Comment
lines just before a block prepare it:
  <!-- example: setup COMMAND -->     (README)
  .\\" example: setup COMMAND          (man page)
      run COMMAND first, unseen; it must end with status 0.
  <!-- example: not run: REASON -->  /  .\\" example: not run: REASON
      the block is not run (it needs a printer port or a board); the
      reason is required.

Usage: tests/check_examples.py <top of the tree> <bin folder>
Prints one line per failing example (FILE:LINE: ...) with the difference,
and ends with status 1 if any failed; else prints the count and ends with
status 0.
"""
import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile

MARK_README = re.compile(r'^<!-- example: (.*) -->$')
MARK_MAN = re.compile(r'^\.\\" example: (.*)$')


def Unroff(line):
    return line.replace('\\-', '-').replace('\\e', '\\')


def ReadmeBlocks(lines):
    """Yields (line number, marks, block lines) of README.md."""
    i = 0
    while i < len(lines):
        if lines[i].startswith('    $ ') and (i == 0 or not lines[i - 1].startswith('    ')):
            start = i
            block = []
            while i < len(lines) and lines[i].startswith('    '):
                block.append(lines[i][4:])
                i += 1
            marks = []
            j = start - 1
            while j >= 0 and lines[j] == '':
                j -= 1
            while j >= 0 and MARK_README.match(lines[j]):
                marks.insert(0, MARK_README.match(lines[j]).group(1))
                j -= 1
            yield start + 1, marks, block, True
        else:
            i += 1


def ManBlocks(lines):
    """Yields (line number, marks, block lines) of a manual page."""
    section = ''
    i = 0
    while i < len(lines):
        if lines[i].startswith('.SH '):
            section = lines[i][4:].strip().strip('"')
        if lines[i] == '.nf':
            start = i
            i += 1
            block = []
            while i < len(lines) and lines[i] != '.fi':
                block.append(Unroff(lines[i]))
                i += 1
            marks = []
            j = start - 1
            while j >= 0 and (lines[j] in ('.RS', '.PP', '.IP') or MARK_MAN.match(lines[j])):
                if MARK_MAN.match(lines[j]):
                    marks.insert(0, MARK_MAN.match(lines[j]).group(1))
                j -= 1
            session = bool(block) and block[0].startswith('$ ')
            if session:
                yield start + 2, marks, block, True
            elif section == 'EXAMPLES':
                yield start + 2, marks, block, False
        i += 1


def Matches(expected, actual):
    pattern = ''.join('(?:.*\n)*?' if line == '...' else re.escape(line) + '\n'
                      for line in expected)
    return re.fullmatch(pattern, actual) is not None


def RunBlock(top, bindir, marks, block, session):
    """Returns None when the block prints what it shows (a session) or each
    of its commands ends with status 0 (commands alone), else the lines of
    the failure."""
    scratch = tempfile.mkdtemp(prefix='examples.')
    try:
        for name in sorted(os.listdir(os.path.join(top, 'examples'))):
            source = os.path.join(top, 'examples', name)
            if os.path.isfile(source) and name != 'Makefile' and name != 'CMakeLists.txt':
                shutil.copy(source, scratch)
        env = dict(os.environ, PATH=bindir + os.pathsep + os.environ.get('PATH', ''), LC_ALL='C')
        env.pop('NO_COLOR', None)
        for mark in marks:
            if mark.startswith('setup '):
                done = subprocess.run(['bash', '-c', mark[len('setup '):]], cwd=scratch, env=env,
                                      stdin=subprocess.DEVNULL, capture_output=True)
                if done.returncode != 0:
                    return ['the setup "%s" ended with status %d' % (mark[6:], done.returncode)]
        script = []
        for line in block if not session else []:
            script.append('{ %s\n} >/dev/null 2>&1 || printf "%%s ended with status %%d\\n" %s $?'
                          % (line, ShellQuote(line)))
        for line in block if session else []:
            if line.startswith('$ '):
                script.append("printf '%%s\\n' %s" % ShellQuote(line))
                script.append('{ %s\n} 2>&1' % line[2:])
        done = subprocess.run(['bash', '-c', '\n'.join(script)], cwd=scratch, env=env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT)
        actual = done.stdout.decode('utf-8', 'backslashreplace')
        if not session:
            return ['has a command that fails:'] + actual.splitlines() if actual else None
        if Matches(block, actual):
            return None
        return ['prints other than it shows:'] + [
            line.rstrip('\n') for line in difflib.unified_diff(
                [line + '\n' for line in block], actual.splitlines(True), 'shown', 'printed')]
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


# The tools outside the tool set an example may call; where one is not
# installed, the example is skipped, saying so.
OUTSIDE_TOOLS = ('dot', 'convert', 'magick', 'objcopy', 'iverilog', 'vvp', 'make', 'vim')


def MissingTool(block, session):
    """The first outside tool a command line of block (each line where it
    is not a session) calls that is not on the PATH, or None."""
    for line in block:
        if session and not line.startswith('$ '):
            continue
        for word in re.split(r'[\s|;&()$]+', line):
            if word in OUTSIDE_TOOLS and shutil.which(word) is None:
                return word
    return None


def ShellQuote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def main():
    if len(sys.argv) != 3:
        sys.exit('usage: check_examples.py <top of the tree> <bin folder>')
    top, bindir = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    files = ['README.md'] + sorted(os.path.join('man', name)
                                   for name in os.listdir(os.path.join(top, 'man')))
    failed = 0
    run = 0
    skipped = 0
    for name in files:
        with open(os.path.join(top, name), encoding='utf-8') as f:
            lines = f.read().split('\n')
        blocks = ReadmeBlocks(lines) if name == 'README.md' else ManBlocks(lines)
        for number, marks, block, session in blocks:
            skip = [mark for mark in marks if mark.startswith('not run')]
            if skip:
                if not re.fullmatch(r'not run: \S.*', skip[0]):
                    print('%s:%d: "not run" without a reason' % (name, number))
                    failed += 1
                skipped += 1
                continue
            unknown = [mark for mark in marks if not mark.startswith('setup ')]
            if unknown:
                print('%s:%d: unknown example mark "%s"' % (name, number, unknown[0]))
                failed += 1
                continue
            missing = MissingTool(block, session)
            if missing:
                print('%s:%d: skipped: %s is not installed' % (name, number, missing))
                skipped += 1
                continue
            run += 1
            failure = RunBlock(top, bindir, marks, block, session)
            if failure:
                print('%s:%d: the example %s' % (name, number, failure[0]))
                for line in failure[1:]:
                    print('  ' + line)
                failed += 1
    if run == 0:
        print('no example found')
        return 1
    if failed:
        return 1
    print('%d examples print what they show; %d marked not run or skipped' % (run, skipped))
    return 0


if __name__ == '__main__':
    sys.exit(main())
