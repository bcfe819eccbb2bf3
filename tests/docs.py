#!/usr/bin/env python3
"""The manual holds the code's facts together: every configuration key, switch, exit status and
environment variable that the programs read or set is named in docs/configuration.md and in a
manual page; every relative link of the README, CONTRIBUTING.md, CHANGELOG.md and docs/ leads to
a file (and a heading) that is there; and the README is one page that starts with its two
commands. The facts are read from the code itself, so a new one that the pages lack fails here."""
import pathlib
import re
import sys

source = pathlib.Path(sys.argv[1])
faults = []


def read(path):
    return (source / path).read_text(encoding="utf-8")


def code_files():
    for folder in ("config", "group", "idle", "launcher", "mosaic", "saver", "surface", "system"):
        yield from sorted((source / folder).rglob("*.cpp"))
        yield from sorted((source / folder).rglob("*.h"))


code = {path: path.read_text(encoding="utf-8") for path in code_files()}
everything = "\n".join(code.values())

# Environment variables: those the code asks for or sets by name, and those the processes hand
# each other (their names stand in system/Handover.h alone).
variables = set(re.findall(r'(?:getenv|setEnvironment|environmentValue|variable|isSet)\("([A-Z][A-Z0-9_]+)"',
                           everything))
variables |= set(re.findall(r'Variable = "([A-Z][A-Z0-9_]+)"', read("system/Handover.h")))
# Configuration keys: the saver's settings and the watcher's delay.
keys = set(re.findall(r'\{"([A-Za-z]+)", &Settings::', read("saver/Settings.cpp")))
keys |= set(re.findall(r'config\.get\("([A-Za-z]+)"', read("idle/IdleCommand.cpp")))
# Switches: the letters the entry compares the switch's second character with.
switches = {"/" + letter for letter in re.findall(r"command [!=]= '(\w)'", read("launcher/Entry.cpp"))}
# Exit statuses: what the programs' commands return.
statuses = set()
for path in ("launcher/Entry.cpp", "launcher/RunCommand.cpp", "launcher/idleMain.cpp", "idle/IdleCommand.cpp"):
    statuses |= set(re.findall(r"return ([0-9]+);", read(path)))

for name, found in (("variable", variables), ("key", keys), ("switch", switches), ("status", statuses)):
    if not found:
        faults.append(f"no {name} found in the code: the way this test reads it is out of date")

configuration = read("docs/configuration.md")
manual = read("docs/mosaicDrift.6.in") + read("docs/mosaicDrift-idle.1.in")
for name in sorted(variables | keys):
    if f"`{name}`" not in configuration:
        faults.append(f"docs/configuration.md does not name {name}")
    if not re.search(rf"(?<![A-Za-z0-9_]){re.escape(name)}(?![A-Za-z0-9_])", manual):
        faults.append(f"no manual page names {name}")
for switch in sorted(switches):
    if f"mosaicDrift {switch}" not in configuration:
        faults.append(f"docs/configuration.md does not show mosaicDrift {switch}")
    if not re.search(rf"\.B {re.escape(switch)}\b", manual):
        faults.append(f"the manual page does not list the switch {switch}")
for status in sorted(statuses):
    if f"\n| {status} |" not in configuration:
        faults.append(f"docs/configuration.md's table of exit statuses lacks {status}")
    if not re.search(rf"\.SH EXIT STATUS\n(?:.*\n)*?(?:\.B )?{status}\b", manual):
        faults.append(f"the manual pages' EXIT STATUS lacks {status}")


# Links: every relative one leads to a file that is there, and to a heading of it when it names one.
def anchors(markdown):
    found = set()
    for heading in re.findall(r"^#+ (.+)$", markdown, re.MULTILINE):
        slug = re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")
        found.add(slug)
    return found


pages = [source / "README.md", source / "CONTRIBUTING.md", source / "CHANGELOG.md"]
pages += sorted((source / "docs").glob("*.md"))
for page in pages:
    if not page.exists():
        faults.append(f"{page.relative_to(source)} is missing")
        continue
    text = page.read_text(encoding="utf-8")
    targets = re.findall(r"\]\(([^)\s]+)\)", text) + re.findall(r"^\[[^\]]+\]: (\S+)", text, re.MULTILINE)
    for target in targets:
        if re.match(r"[a-z]+:", target):
            continue
        path, _, anchor = target.partition("#")
        where = (page.parent / path).resolve() if path else page
        if not where.exists():
            faults.append(f"{page.relative_to(source)}: the link {target} leads nowhere")
        elif anchor and where.suffix == ".md" and anchor not in anchors(where.read_text(encoding="utf-8")):
            faults.append(f"{page.relative_to(source)}: {target} names no heading of {where.name}")

# The README: one page, its two commands first.
readme = read("README.md").split("\n")
if readme[:5] != ["# mosaicDrift", "", "```sh", readme[3], readme[4]] or not readme[3].startswith("./run.sh ") \
        or not readme[4].startswith("./test.sh "):
    faults.append("the README does not start with its two commands, ./run.sh and ./test.sh")
if len(readme) > 121:
    faults.append(f"the README has {len(readme)} lines, more than 120")

# Every page reads as the README does: no line over 100 columns, tables included.
for page in pages:
    if page.exists():
        for number, line in enumerate(page.read_text(encoding="utf-8").split("\n"), 1):
            if len(line) > 100:
                faults.append(f"{page.relative_to(source)}:{number} is {len(line)} columns wide, more than 100")


# The tests the architecture's index names, each as CTest names it: a test of GoogleTest
# ("Suite.Name", "Prefix/Suite.Name/Parameter", with "e2e." or "desktop." before the tests of
# those programs) whose TEST, TEST_F or TEST_P stands in the tests' sources with the parameter's
# name among them, or a test that the CMake files add by name.
test_sources = "\n".join(path.read_text(encoding="utf-8") for path in (source / "tests").rglob("*.cpp"))
test_lists = "\n".join(path.read_text(encoding="utf-8") for path in (source / "tests").rglob("CMakeLists.txt"))


def test_exists(name):
    if re.search(rf"(?:add_test\(NAME|_test\()\s*{re.escape(name)}\s", test_lists):
        return True
    name = re.sub(r"^(e2e|desktop)\.", "", name)
    match = re.fullmatch(r"(?:(\w+)/)?(\w+)\.(\w+)(?:/(\w+))?", name)
    if not match:
        return False
    prefix, suite, test, parameter = match.groups()
    if not re.search(rf"TEST(?:_F|_P)?\({suite}, {test}\)", test_sources):
        return False
    if prefix and not re.search(rf"INSTANTIATE_TEST_SUITE_P\(\s*{prefix},\s*{suite},", test_sources):
        return False
    return parameter is None or re.search(rf"\b{parameter}\b", test_sources) is not None


architecture = read("docs/architecture.md")
index = architecture[architecture.index("## Which test shows what a user relies on"):]
index = index[:index.index("\n## ", 1)]
named = re.findall(r"`([\w./]+)`", index)
if not named:
    faults.append("docs/architecture.md names no test in its index: the way this test reads it is out of date")
for name in named:
    if "." in name and not name.startswith("tests/") and not test_exists(name):
        faults.append(f"docs/architecture.md names the test {name}, which does not exist")

for fault in faults:
    print("docs:", fault, file=sys.stderr)
print(f"docs: {len(variables)} variables, {len(keys)} keys, {len(switches)} switches, {len(statuses)} statuses, "
      f"links of {len(pages)} pages")
sys.exit(1 if faults else 0)
