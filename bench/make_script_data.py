#!/usr/bin/env python3
"""Builds the real Chinese texts the script benchmarks and the accuracy check read, from Debian
packages that `scripts/deps.sh bench` installs (manpages-zh, debian-reference-zh-cn/-zh-tw,
fortunes-zh). Nothing here is committed: everything goes to bench/data/.

    bench/make_script_data.py [megabytes]      (default 100)

Writes, for Simplified (hans) and Traditional (hant) text:
    bench/data/{hans,hant}.sample.utf8   the text once, one source line per line
    bench/data/{hans,hant}.sample.gbk    the same in code page 936
    bench/data/{hans,hant}.big.{utf8,gbk}  the sample repeated to the size asked for
Only lines that code page 936 can hold are kept, so the two forms carry the same text.
"""
import glob
import gzip
import os
import re
import sys

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")
ESCAPES = re.compile(r"\x1b\[[0-9;]*m")

# Translations of the same documents, in Simplified and in Traditional script.
PARALLEL = {
    "hans": ["/usr/share/debian-reference/debian-reference.zh-cn.txt.gz",
             "/usr/share/man/zh_CN/man*/*.gz"],
    "hant": ["/usr/share/debian-reference/debian-reference.zh-tw.txt.gz",
             "/usr/share/man/zh_TW/man*/*.gz"],
}
FORTUNES = ["/usr/share/games/fortunes/*.u8"]
SOURCES = {
    "hans": PARALLEL["hans"] + FORTUNES,
    "hant": PARALLEL["hant"],
}


def read_lines(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt", encoding="utf-8", errors="replace") as f:
        for line in f:
            # Manual pages: keep the running text, not the formatting requests and comments.
            if line.startswith(".") or line.startswith("'"):
                continue
            yield ESCAPES.sub("", line.rstrip("\n"))


def has_han(line):
    return any("\u4e00" <= c <= "\u9fff" for c in line)


def sample(patterns, code_page_936=True):
    """The Han text lines of the files; with code_page_936, only those that code page 936 can
    hold."""
    lines = []
    for pattern in patterns:
        paths = sorted(glob.glob(pattern))
        if not paths:
            sys.exit(f"missing {pattern}: run scripts/deps.sh bench")
        for path in paths:
            for line in read_lines(path):
                if not has_han(line) or "\ufffd" in line:
                    continue
                if code_page_936:
                    try:
                        line.encode("gbk")
                    except UnicodeEncodeError:
                        continue
                lines.append(line)
    return "\n".join(lines) + "\n"


def main():
    megabytes = float(sys.argv[1]) if len(sys.argv) > 1 else 100
    os.makedirs(DATA, exist_ok=True)
    for script in SOURCES:
        text = sample(SOURCES[script])
        gbk = text.encode("gbk")
        copies = max(1, int(megabytes * 1e6 // len(gbk)) + 1)
        for name, data in (("sample.utf8", text.encode("utf-8")), ("sample.gbk", gbk),
                           ("big.utf8", text.encode("utf-8") * copies), ("big.gbk", gbk * copies)):
            with open(os.path.join(DATA, f"{script}.{name}"), "wb") as f:
                f.write(data)
        print(f"{script}: {len(gbk) / 1e6:.1f} MB of sample in code page 936, "
              f"{len(gbk) * copies / 1e6:.1f} MB big ({copies} copies)")


if __name__ == "__main__":
    main()
