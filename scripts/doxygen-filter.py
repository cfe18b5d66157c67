#!/usr/bin/env python3
"""Doxygen input filter: the headers' own // comments become documentation,
so the sources keep one comment style. A comment block right above a
declaration documents it, a trailing // documents its line's member, and the
block that opens a file describes the file."""
import re
import sys

TRAILING = re.compile(r"^(?P<code>[^\"]*?(?:\"[^\"]*\"[^\"]*?)*[;,{])(?P<gap>\s+)// (?P<text>.*)$")
COMMENT = re.compile(r"^(?P<indent>\s*)//(?P<text>.*)$")


def main(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    out = []
    i = 0
    seen_code = False
    while i < len(lines):
        m = COMMENT.match(lines[i])
        if m and not m.group("text").startswith("/"):
            j = i
            while j < len(lines) and COMMENT.match(lines[j]):
                j += 1
            block = lines[i:j]
            following = lines[j].strip() if j < len(lines) else ""
            if not seen_code:
                out.append("/// @file")
                out.extend(COMMENT.sub(r"\g<indent>///\g<text>", b) for b in block)
            elif following and not following.startswith("#") and following != "}" and \
                    not following.startswith("}"):
                out.extend(COMMENT.sub(r"\g<indent>///\g<text>", b) for b in block)
            else:
                out.extend(block)
            i = j
            continue
        line = lines[i]
        if line.strip():
            seen_code = True
        t = TRAILING.match(line)
        if t:
            line = f"{t.group('code')}{t.group('gap')}///< {t.group('text')}"
        out.append(line)
        i += 1
    sys.stdout.write("\n".join(out))


if __name__ == "__main__":
    main(sys.argv[1])
