#!/usr/bin/python3
"""Everything the project uses comes from a Debian package that scripts/install-deps installs,
or that one of those pulls in; and what running uses, from its run group alone.

deps.py <source folder> <build folder> [--run] [--drop PACKAGE ...]

What is used is read off the project itself, not kept in a list here: the programs the Python
harnesses start (their one table of tools, and any program they would start outside it), the
interpreter and the modules they import, the system's files the sources name by their path, the
commands of the shell scripts and of the README's and the docs' shell blocks, the programs CTest
runs, every file and library the configured build found (CMake's cache, pkg-config's modules) and
the shared libraries of everything built. Each is resolved through its symbolic links (alternatives
included) and looked up with `dpkg -S`; the packages that count are the listed ones, the base
system's (essential and required), and all they depend on, through the installed packages' Depends
(`dpkg-query`, no network). One line for each thing that falls outside; status 1 if any does.

With --run it checks the run command instead, against the run group (install-deps --run):
it builds as scripts/run-demo does (`scripts/build --run`) into a folder of its own, and holds
that build and the commands of run-demo, build and install-deps to the group.

--drop takes a package out of the list as if it were not there, to show that the test would
notice (the deps_notices_a_gap tests).
"""
import ast
import glob
import importlib.util
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

SOURCE, BUILD = (os.path.abspath(p) for p in sys.argv[1:3])
OURS = [SOURCE, BUILD]  # and the run build, once made
sys.path.insert(0, os.path.join(SOURCE, "tests"))
import xdemo  # noqa: E402

# Words before a shell command that only change how it runs (sudo stands for the installer,
# which is the machine's own), and the shell's own commands and keywords.
SHELL_PREFIXES = {"if", "then", "else", "elif", "while", "until", "do", "!", "exec", "env",
                  "command", "sudo", "time", "nohup"}
SHELL_OWN = {
    "fi", "done", "esac", "in", "function", "[", "[[", "]]", "test", "cd", "echo", "printf",
    "exit", "export", "set", "shift", "return", "read", "true", "false", "trap", "wait",
    "local", ".", "source", "eval", "unset", ":", "break", "continue", "umask", "ulimit",
}
PYTHON_STARTS = {"run", "Popen", "call", "check_call", "check_output"}
PKG_CONFIG_WORDS = {"REQUIRED", "QUIET", "IMPORTED_TARGET", "GLOBAL", "NO_CMAKE_PATH",
                    "NO_CMAKE_ENVIRONMENT_PATH"}
OUR_PROGRAMS = re.compile(r"^(kolmia-)?demo([-_].*)?$")


def out(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw).stdout


# The scripts the run command goes through.
RUN_SCRIPTS = ("scripts/run-demo", "scripts/build", "scripts/install-deps")


def listed_packages(dropped, groups):
    """The packages of the named groups of install-deps --list."""
    lines = out([os.path.join(SOURCE, "scripts", "install-deps"), "--list"], check=True)
    listed = dict(line.split(":", 1) for line in lines.splitlines())
    return [p for g in groups for p in listed[g].split() if p not in dropped]


def installed_packages():
    """name -> (essential or required, [dependency alternatives]); virtual name -> providers."""
    fields = "${Package}\t${Status}\t${Essential}\t${Priority}\t${Pre-Depends}\t${Depends}" \
             "\t${Provides}\n"
    db, provides = {}, {}
    for line in out(["dpkg-query", "-W", "-f", fields], check=True).splitlines():
        name, status, essential, priority, pre, dep, prov = line.split("\t")
        if not status.endswith(" installed"):
            continue
        alternatives = [[re.split(r"[\s:(]", a.strip())[0] for a in group.split("|")]
                        for group in (pre + "," + dep).split(",") if group.strip()]
        db[name] = (essential == "yes" or priority == "required", alternatives)
        for p in prov.split(","):
            if p.strip():
                provides.setdefault(re.split(r"[\s:(]", p.strip())[0], []).append(name)
    return db, provides


def covered(roots, db, provides):
    """The roots and everything their Depends and Pre-Depends pull in, among what is installed."""
    seen, todo = set(), list(roots)
    while todo:
        name = todo.pop()
        for real in [name] if name in db else provides.get(name, []):
            if real in seen:
                continue
            seen.add(real)
            for group in db[real][1]:
                todo += group
    return seen


def link_chain(path):
    """The path and every path its symbolic links lead through, to the file itself."""
    chain = [path]
    while os.path.islink(chain[-1]) and len(chain) < 40:
        target = os.readlink(chain[-1])
        chain.append(os.path.normpath(os.path.join(os.path.dirname(chain[-1]), target)))
    chain.append(os.path.realpath(path))
    return list(dict.fromkeys(chain))


def merged_usr_twins(path):
    """With /bin, /sbin and /lib* merged into /usr, dpkg may know either spelling."""
    m = re.match(r"^/usr(/(?:s?bin|lib\w*)/.*)$", path)
    if m:
        return [path, m.group(1)]
    if re.match(r"^/(?:s?bin|lib\w*)/", path):
        return [path, "/usr" + path]
    return [path]


def owners(paths):
    """path -> set of packages, for every path dpkg knows; one dpkg -S for all."""
    asked = sorted({t for p in paths for t in merged_usr_twins(p)})
    found = {}
    for line in out(["dpkg", "-S", *asked]).splitlines():
        if line.startswith("diversion ") or ": /" not in line:
            continue
        names, path = line.split(": ", 1)
        found.setdefault(path, set()).update(n.strip().split(":")[0] for n in names.split(","))
    return {p: set().union(*(found.get(t, set()) for t in merged_usr_twins(p))) for p in paths}


class Uses:
    """What the project uses: (what, path, package it must come through or None)."""

    def __init__(self):
        self.items, self.problems = [], []

    def file(self, what, path, via=None):
        self.items.append((what, path, via))

    def program(self, name, where, search=None):
        """A program started by name; it must be found where it will be looked for."""
        path = shutil.which(name, path=search)
        if path is None:
            self.problems.append("%s (started by %s) is not on PATH" % (name, where))
        else:
            self.file("%s (started by %s)" % (name, where), path)


def ours(path):
    return any(path.startswith(folder + os.sep) for folder in OURS)


def project_files(pattern):
    return sorted(glob.glob(os.path.join(SOURCE, pattern)))


def from_python(uses):
    """The harnesses' tools, their interpreter and modules, and any program started directly."""
    for name, package in xdemo.TOOLS.items():
        path = shutil.which(name, path=xdemo.SYSTEM_PATH)
        if path is None:
            uses.problems.append("%s (a tool of the Python harness) is not installed; it comes "
                                 "from %s" % (name, package))
        else:
            uses.file("%s (a tool of the Python harness)" % name, path, via=package)
    uses.file("python3 (runs the Python harness)", sys.executable)
    local = {os.path.splitext(os.path.basename(p))[0]
             for p in project_files("tests/*.py") + project_files("benchmarks/*.py")}
    modules = set()
    for script in project_files("tests/*.py") + project_files("benchmarks/*.py"):
        rel = os.path.relpath(script, SOURCE)
        with open(script) as f:
            text = f.read()
        first = text.split("\n", 1)[0]
        if first.startswith("#!"):
            interpreter = shlex.split(first[2:])
            uses.file("%s (the interpreter of %s)" % (interpreter[0], rel), interpreter[0])
        for node in ast.walk(ast.parse(text, script)):
            if isinstance(node, ast.Import):
                modules.update(a.name.split(".")[0] for a in node.names)
            elif isinstance(node, ast.ImportFrom) and node.level == 0:
                modules.add(node.module.split(".")[0])
            elif (isinstance(node, ast.Call) and isinstance(node.func, ast.Attribute)
                  and node.func.attr in PYTHON_STARTS and node.args
                  and isinstance(node.args[0], ast.List) and node.args[0].elts
                  and isinstance(node.args[0].elts[0], ast.Constant)):
                uses.problems.append(
                    "%s:%d starts %s by name; start it through xdemo.tool() and give its "
                    "package in xdemo.TOOLS" % (rel, node.lineno, node.args[0].elts[0].value))
    for name in sorted(modules - local):
        found = importlib.util.find_spec(name)
        if found is None:
            uses.problems.append("the Python module %s is not installed" % name)
        elif found.origin and os.path.isabs(found.origin):
            uses.file("the Python module %s" % name, found.origin)


def shell_words(text):
    """A shell text as ("word", w), ("sep", c) for newline ; & | ( ) and ("redir", "") for a
    redirection. Quotes are taken off; a $( ), quoted or not, is a command of its own."""
    out, word, i, quote, outer = [], None, 0, None, []

    def end_word():
        nonlocal word
        if word is not None:
            out.append(("word", word))
        word = None

    while i < len(text):
        c = text[i]
        if quote == "'":
            if c == "'":
                quote = None
            else:
                word = (word or "") + c
        elif c == "\\" and i + 1 < len(text):
            if text[i + 1] != "\n":
                word = (word or "") + text[i + 1]
            i += 1
        elif c == "$" and text[i + 1:i + 2] == "(":
            end_word()
            out.append(("sep", "("))
            outer.append(quote)
            quote = None
            i += 1
        elif c == "$" and text[i + 1:i + 2] == "{":
            close = text.find("}", i)
            word = (word or "") + text[i:close + 1]
            i = close
        elif quote == '"':
            if c == '"':
                quote = None
            else:
                word = (word or "") + c
        elif c == ")" and outer:
            end_word()
            out.append(("sep", ")"))
            quote = outer.pop()
            word = "" if quote else None
        elif c in "'\"":
            quote = c
            word = word or ""
        elif c == "#" and word is None:
            while i + 1 < len(text) and text[i + 1] != "\n":
                i += 1
        elif c in "<>":
            if word is not None and word.isdigit():
                word = None  # the descriptor of 2> and the like
            end_word()
            while i + 1 < len(text) and text[i + 1] in "<>&":
                i += 1
            out.append(("redir", ""))
        elif c in " \t\r":
            end_word()
        elif c in "\n;&|()`":
            end_word()
            out.append(("sep", c))
        else:
            word = (word or "") + c
        i += 1
    end_word()
    return out


def shell_commands(text):
    """The command word of each simple command in a shell text, the project's functions aside."""
    words, functions, at_start, skip_to = [], set(), True, None
    cases, pattern = 0, False  # open case statements; in a case item's patterns
    tokens = shell_words(text)
    for i, (kind, token) in enumerate(tokens):
        if kind == "redir" or i and tokens[i - 1][0] == "redir":
            continue  # a redirection and its target
        if skip_to is not None:
            if kind == "word" and token == skip_to:
                pattern = skip_to == "in"
                skip_to = None
                at_start = True
        elif kind == "word" and token == "esac":
            cases, pattern = cases - 1, False
        elif pattern:
            if kind == "sep" and token == ")":
                pattern, at_start = False, True  # the item's commands follow
        elif kind == "sep":
            at_start = True
            if token == ";" and cases and tokens[i - 1] == ("sep", ";"):
                pattern = True  # ;; ends an item: the next one's patterns follow
        elif not at_start:
            continue
        elif token in ("case", "for"):
            skip_to = {"case": "in", "for": "do"}[token]  # what comes between is no command
            cases += token == "case"
        elif token.startswith("$") and "/" in token:
            at_start = False  # a program by its path, which the project's own variables give
        elif token in SHELL_PREFIXES or token.startswith("$") or re.match(r"^[A-Za-z_]\w*=",
                                                                            token):
            continue  # a runner or an assignment: the command word is still to come
        else:
            at_start = False
            if tokens[i + 1:i + 3] == [("sep", "("), ("sep", ")")]:
                functions.add(token)
            elif token not in SHELL_OWN and re.match(r"^[\w.+][\w.+-]*$", token):
                words.append(token)
    return [w for w in words if w not in functions]


def from_shell(uses, run_only):
    texts = []
    scripts = [os.path.join(SOURCE, s) for s in RUN_SCRIPTS] if run_only else (
        project_files("scripts/*") + project_files(".ci/*") + project_files("tests/*.sh"))
    for script in scripts:
        with open(script) as f:
            texts.append((os.path.relpath(script, SOURCE), f.read()))
    for doc in [] if run_only else project_files("README.md") + project_files("docs/*.md"):
        with open(doc) as f:
            blocks = re.findall(r"```sh\n(.*?)```", f.read(), re.S)
        texts.append((os.path.relpath(doc, SOURCE), "\n".join(blocks)))
    for where, text in texts:
        for word in dict.fromkeys(shell_commands(text)):
            if not OUR_PROGRAMS.match(word):
                uses.program(word, where)


def from_sources(uses):
    """The system's files the tests and scripts name by their path (a font beside the sample
    one, say); a path that differs by release is named for each, and only the one here checked."""
    for pattern in ("tests/*.py", "tests/*.cpp", "tests/*.sh", "benchmarks/*.py", "scripts/*"):
        for source in project_files(pattern):
            with open(source, errors="replace") as f:
                text = f.read()
            for path in sorted(set(re.findall(r"[\"'](/usr/(?:share|lib)/[^\"'\s<>*]+)[\"']",
                                              text))):
                if os.path.isfile(path):
                    uses.file("%s (named by %s)" % (path, os.path.relpath(source, SOURCE)), path)


def from_build(uses, build):
    cache = {}
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            m = re.match(r"^([^#/][^:=]*):(\w+)=(.*)$", line.rstrip("\n"))
            if m:
                cache[m.group(1)] = (m.group(2), m.group(3))
    for key, (kind, value) in sorted(cache.items()):
        if kind not in ("FILEPATH", "PATH") or key == "CMAKE_INSTALL_PREFIX":
            continue
        if not os.path.isabs(value) or ours(value) or not os.path.exists(value):
            continue
        if os.path.isdir(value):
            # A package's CMake folder (GTest_DIR): the configuration file find_package reads.
            name = key[:-4] if key.endswith("_DIR") else key
            for f in (name + "Config.cmake", name.lower() + "-config.cmake"):
                if os.path.isfile(os.path.join(value, f)):
                    uses.file("%s (found by the build as %s)" % (f, key), os.path.join(value, f))
        else:
            uses.file("%s (found by the build as %s)" % (value, key), value)
    for key in ("CMAKE_COMMAND", "CMAKE_CTEST_COMMAND", "CMAKE_CPACK_COMMAND"):
        if key in cache:
            uses.file("%s (the build)" % os.path.basename(cache[key][1]), cache[key][1])
    modules = set()
    for key, (_, value) in cache.items():
        if key.startswith("__pkg_config_arguments_"):
            modules.update(v for v in value.split(";") if v and v not in PKG_CONFIG_WORDS)
    for module in sorted(modules):
        pc = out(["pkg-config", "--path", module]).strip()
        if pc:
            uses.file("the pkg-config module %s" % module, pc)
        else:
            uses.problems.append("the pkg-config module %s is not installed" % module)
    # What CTest runs: the first word of each test's command.
    for testfile in glob.glob(os.path.join(build, "**", "CTestTestfile.cmake"), recursive=True):
        if os.path.relpath(testfile, build).startswith("roots" + os.sep):
            continue  # a build inside one of the fresh Debian roots
        with open(testfile) as f:
            for m in re.finditer(r'^add_test\(\S+ "([^"]+)"', f.read(), re.M):
                program = m.group(1)
                if ours(program):
                    continue
                if os.path.isabs(program):
                    uses.file("%s (run by CTest)" % program, program)
                else:
                    uses.program(program, "CTest")
    # What CPack's DEB generator starts, as its module finds them.
    if os.path.exists(os.path.join(build, "CPackConfig.cmake")) and "CMAKE_ROOT" in cache:
        module = os.path.join(cache["CMAKE_ROOT"][1], "Modules", "Internal", "CPack",
                              "CPackDeb.cmake")
        with open(module) as f:
            for name in re.findall(r"find_program\(\w+\s+(?:NAMES\s+)?([\w.+-]+)", f.read()):
                uses.program(name, "CPack")
    # The shared libraries of everything built.
    seen = set()
    for root, dirs, files in os.walk(build):
        # The fresh Debian roots are other systems, with their own packages.
        dirs[:] = [d for d in dirs if d != "CMakeFiles" and not d.startswith("_CPack")
                   and not (root == build and d == "roots")]
        for name in files:
            path = os.path.join(root, name)
            if os.path.islink(path):
                continue
            with open(path, "rb") as f:
                if f.read(4) != b"\x7fELF":
                    continue
            for lib in re.findall(r"(/\S+) \(0x", out(["ldd", path])):
                if lib not in seen:
                    seen.add(lib)
                    uses.file("%s (loaded by %s)" % (lib, os.path.relpath(path, build)), lib)


def run_build():
    """A build as the run command makes it, in a folder of its own."""
    folder = tempfile.mkdtemp(prefix="demo-run-build-")
    done = subprocess.run([os.path.join(SOURCE, "scripts", "build"), "--run"], capture_output=True,
                          text=True, env=dict(os.environ, DEMO_BUILD_DIR=folder))
    if done.returncode != 0:
        raise RuntimeError("scripts/build --run failed:\n" + done.stdout + done.stderr)
    return folder


def main():
    dropped = set()
    args = sys.argv[3:]
    run_only = args[:1] == ["--run"]
    args = args[1:] if run_only else args
    while args[:1] == ["--drop"] and len(args) > 1:
        dropped.add(args[1])
        args = args[2:]
    listed = listed_packages(dropped, ["run"] if run_only else ["run", "record", "package", "test"])
    db, provides = installed_packages()
    problems = ["%s is on the install list but not installed; run scripts/install-deps" % p
                for p in listed if p not in db]
    base = [name for name, (is_base, _) in db.items() if is_base and name not in dropped]
    allowed = covered(listed + base, db, provides)

    uses = Uses()
    if run_only:
        build = run_build()
        OURS.append(build)
        from_shell(uses, True)
        from_build(uses, build)
        shutil.rmtree(build, ignore_errors=True)
    else:
        from_python(uses)
        from_shell(uses, False)
        from_sources(uses)
        from_build(uses, BUILD)
    problems += uses.problems
    chains = {path: link_chain(path) for _, path, _ in uses.items}
    owned = owners({p for chain in chains.values() for p in chain})
    reported = set()
    for what, path, via in uses.items:
        packages = set().union(*(owned[p] for p in chains[path]))
        if not packages:
            line = "%s: %s belongs to no Debian package" % (what, path)
        elif not packages & allowed:
            line = "%s: %s comes from %s, which scripts/install-deps neither lists nor pulls " \
                   "in" % (what, path, " or ".join(sorted(packages)))
        elif via is not None and not packages & covered([via], db, provides):
            line = "%s: %s comes from %s, not from %s as xdemo.TOOLS says" % (
                what, path, " or ".join(sorted(packages)), via)
        else:
            continue
        if line not in reported:
            reported.add(line)
            problems.append(line)
    for line in problems:
        print(line)
    print("%d things checked, %d outside the install list%s" % (
        len(uses.items), len(problems), "'s run group" if run_only else ""))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
