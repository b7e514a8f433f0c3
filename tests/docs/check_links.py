#!/usr/bin/env python3
"""Every relative link in README.md and docs/*.md resolves: the file exists,
and an anchor (#...) names a heading of its target as GitHub renders it.

  check_links.py [REPO]   check the repository (default: the one holding this file)
  check_links.py --self-test   check the checker on small trees of known faults

It prints one line per broken link and, only when all resolve, a final
summary line; the exit status is 0 only then.
"""

import os
import re
import sys
import tempfile
import unicodedata

# [text](target) or [text](target "title"); images (![..](..)) too.
LINK = re.compile(r"\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]*)>?(?:\s+\"[^\"]*\")?\s*\)")
# [label]: target, a reference definition.
DEFINITION = re.compile(r"^ {0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+.*)?$")
HEADING = re.compile(r"^ {0,3}(#{1,6})\s+(.*?)\s*#*\s*$")
FENCE = re.compile(r"^ {0,3}(```+|~~~+)")
INLINE_CODE = re.compile(r"(`+)(.+?)\1")
HTML_ANCHOR = re.compile(r"<a\s+(?:name|id)=\"([^\"]+)\"", re.IGNORECASE)


def slug(heading):
    """The anchor GitHub gives a heading: its text without markup, lower
    case, punctuation dropped (letters, digits, '_', '-' and spaces stay),
    spaces turned into hyphens."""
    text = INLINE_CODE.sub(lambda m: m.group(2), heading)
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", text)  # a link's text only
    text = re.sub(r"<[^>]+>", "", text)
    text = text.replace("*", "").strip().lower()
    kept = []
    for ch in text:
        category = unicodedata.category(ch)
        if ch in "-_ " or category[0] in "LN" or category == "Mn":
            kept.append(ch)
    return "".join(kept).replace(" ", "-")


def scan(path):
    """The links of a Markdown file, with their line numbers, and the anchors
    its headings define. Fenced blocks and inline code hold no links."""
    links, anchors, seen = [], set(), {}
    fence = None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            opened = FENCE.match(line)
            if fence:
                if opened and opened.group(1)[0] == fence[0] and len(opened.group(1)) >= len(fence):
                    fence = None
                continue
            if opened:
                fence = opened.group(1)
                continue
            heading = HEADING.match(line)
            if heading:
                base = slug(heading.group(2))
                count = seen.get(base, 0)
                seen[base] = count + 1
                anchors.add(base if count == 0 else "%s-%d" % (base, count))
            anchors.update(HTML_ANCHOR.findall(line))
            text = INLINE_CODE.sub("", line)
            for target in LINK.findall(text):
                links.append((number, target))
            definition = DEFINITION.match(text)
            if definition:
                links.append((number, definition.group(1)))
    return links, anchors


def is_external(target):
    return re.match(r"^[a-zA-Z][a-zA-Z0-9+.-]*:", target) is not None or target.startswith("//")


def documents(repo):
    found = [os.path.join(repo, "README.md")]
    docs = os.path.join(repo, "docs")
    for folder, _, names in os.walk(docs):
        found.extend(os.path.join(folder, n) for n in sorted(names) if n.endswith(".md"))
    return [p for p in found if os.path.isfile(p)]


def check(repo, out=sys.stdout):
    """Prints each broken link; returns (broken, links checked, files read)."""
    repo = os.path.realpath(repo)
    anchors_of = {}

    def anchors(path):
        if path not in anchors_of:
            anchors_of[path] = scan(path)[1]
        return anchors_of[path]

    broken = checked = 0
    files = documents(repo)
    for doc in files:
        links, own = scan(doc)
        anchors_of[doc] = own
        shown = os.path.relpath(doc, repo)
        for number, target in links:
            if not target or is_external(target):
                continue
            checked += 1
            part, _, fragment = target.partition("#")
            resolved = os.path.realpath(os.path.join(os.path.dirname(doc), part)) if part else doc
            problem = None
            if os.path.relpath(resolved, repo).startswith(os.pardir):
                problem = "points outside the repository"
            elif not os.path.exists(resolved):
                problem = "no such file"
            elif fragment:
                if os.path.isdir(resolved) or not resolved.endswith(".md"):
                    problem = "an anchor into a file that is not Markdown"
                elif fragment not in anchors(resolved):
                    problem = "no heading makes the anchor #%s" % fragment
            if problem:
                broken += 1
                print("%s:%d: %s: %s" % (shown, number, target, problem), file=out)
    return broken, checked, len(files)


def self_test():
    """Trees that hold one known fault each, and one that holds none: the
    checker must name exactly the faults."""
    cases = [
        # (files, how many broken links the checker must find)
        ({"README.md": "[a](docs/a.md)\n", "docs/a.md": "# A\n"}, 0),
        ({"README.md": "[a](docs/missing.md)\n"}, 1),
        ({"README.md": "[a](docs/a.md#b-c)\n", "docs/a.md": "# A\n## B: `c`\n"}, 0),
        ({"README.md": "[a](docs/a.md#nope)\n", "docs/a.md": "# A\n"}, 1),
        ({"README.md": "# Top\n[up](#top) [x](#x)\n"}, 1),
        ({"README.md": "# Same\n# Same\n[1](#same) [2](#same-1) [3](#same-2)\n"}, 1),
        ({"README.md": "```\n[a](missing.md)\n```\n`[b](missing.md)`\n"}, 0),
        ({"README.md": "[a](https://example.org/x) [b](mailto:x@example.org)\n"}, 0),
        ({"README.md": "[a](../outside.md)\n"}, 1),
        ({"README.md": "x\n", "docs/a.md": "[back](../README.md) [gone](b.md)\n"}, 1),
        ({"README.md": "[ref]: docs/none.md\n"}, 1),
        ({"README.md": "[l](LICENSE)\n", "LICENSE": "text\n"}, 0),
        ({"README.md": "# Installing: the details\n[i](#installing-the-details)\n"}, 0),
    ]
    failures = 0
    for number, (files, expected) in enumerate(cases, 1):
        with tempfile.TemporaryDirectory() as parent:
            repo = os.path.join(parent, "repo")
            for name, text in files.items():
                path = os.path.join(repo, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)

            class Sink:
                def write(self, _):
                    pass

            broken, _, _ = check(repo, Sink())
        if broken != expected:
            failures += 1
            print("self-test case %d: %d broken links found, %d expected" % (number, broken, expected))
    if failures:
        return 1
    print("link checker self-test: %d cases passed" % len(cases))
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    repo = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    broken, checked, files = check(repo)
    if broken:
        print("%d of %d relative links in %d files do not resolve" % (broken, checked, files))
        return 1
    print("all %d relative links in %d files resolve" % (checked, files))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
