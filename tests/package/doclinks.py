"""The installed documents' links: every link in docs/host.md, and every
link of README.md to it, leads to an installed file and heading, by the
rules tests/DocsTest.cpp holds the source tree's links to.
    doclinks.py DOCDIR     DOCDIR: where README.md and docs/host.md are installed
"""

import os
import re
import sys


def outside_code(path):
    with open(path, encoding="utf-8") as text:
        code = False
        for line in text.read().splitlines():
            if line.startswith("```"):
                code = not code
            elif not code:
                yield line


def anchor(heading):
    """Lower case, blanks to hyphens, ASCII punctuation dropped but '-' and '_'."""
    kept = []
    for c in heading:
        if c.isascii() and c.isalnum():
            kept.append(c.lower())
        elif c == " ":
            kept.append("-")
        elif c in "-_" or not c.isascii():
            kept.append(c)
    return "".join(kept)


def anchors(path):
    return {anchor(m.group(1)) for m in (re.match(r"#+ (.*)", line) for line in outside_code(path)) if m}


def links(path):
    for line in outside_code(path):
        for m in re.finditer(r"\]\(([^)]*)\)", line):
            if not m.group(1).startswith(("http://", "https://")):
                yield m.group(1)


def main(docdir):
    # Each document, and which of its links must lead somewhere once installed.
    documents = (
        ("docs/host.md", lambda target: True),
        ("README.md", lambda target: target.partition("#")[0] == "docs/host.md"),
    )
    failures = []
    for document, checked in documents:
        path = os.path.join(docdir, document)
        if not os.path.isfile(path):
            failures.append("no %s installed" % document)
            continue
        targets = [t for t in links(path) if checked(t)]
        if not targets:
            failures.append("%s has none of the links it should have" % document)
        for target in targets:
            file, _, heading = target.partition("#")
            leads_to = os.path.normpath(os.path.join(os.path.dirname(path), file)) if file else path
            if not os.path.isfile(leads_to):
                failures.append("%s links to %s: no such installed file" % (document, target))
            elif heading and heading not in anchors(leads_to):
                failures.append("%s links to %s: no such heading" % (document, target))
        print("%s: %d links checked" % (document, len(targets)))
    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        return 1
    print("ok - the installed README.md's links to docs/host.md and host.md's own lead somewhere in " + docdir)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
