#!/usr/bin/env python3
"""Builds a labelled corpus for measuring encoding detection, from real text in Debian packages.

    bench/make_detect_corpus.py OUTDIR [--per-length N] [--seed S]

Needs these Debian packages (bench/detect_bench.sh installs them when missing):
    manpages-zh debian-reference-zh-cn debian-reference-zh-tw fortunes-zh   Chinese
    manpages-ja                                                             Japanese
    debian-faq-ko libreoffice-help-ko                                       Korean
    coreutils bash tar sed grep findutils dpkg apt git wget make gettext    their Korean messages
    libc-l10n procps
    libc6-dev python3                           C headers and Python modules for the source code

Classes of text, and the encodings each one is written in:
    zh-cn    Simplified prose                              gbk gb18030 utf-8 utf-16le utf-16be
    zh-tw    Traditional prose                             big5 utf-8
    code     C/Python source with Simplified comments      gbk gb18030 utf-8 utf-16le utf-16be
    code-tw  C/Python source with Traditional comments     big5
    ja       Japanese prose                                shift_jis
    ko       Korean prose and program messages             euc-kr
Each sample is cut to 2, 5, 10, 20, 40, 100 or 1000 characters (ASCII counts too) and holds at
least one non-ASCII character, since pure ASCII asks nothing of a detector. N samples (default
200) are drawn per length and class with a fixed seed, so the corpus is the same on every run
with the same packages.

Python codecs used: gbk for gbk (so a text with '€', which code page 936 puts at 0x80 and
Python's gbk cannot encode, is left out of gbk), gb18030, cp950 for big5, shift_jis, euc_kr,
utf-8, utf-16-le and utf-16-be; no byte order marks. A sample an encoding cannot hold is left
out of that encoding rather than altered.

Writes OUTDIR/<encoding>/<length>/<n>.txt (the same n is the same text in every encoding),
OUTDIR/truth/<encoding>/<length>/<n>.txt (the text in UTF-8) and OUTDIR/manifest.tsv:
path, label, length, class.
"""
import argparse
import glob
import gzip
import os
import random
import re
import struct
import sys
import zlib
from collections import Counter
from html.parser import HTMLParser

LENGTHS = [2, 5, 10, 20, 40, 100, 1000]
CODECS = {"gbk": "gbk", "gb18030": "gb18030", "big5": "cp950", "utf-8": "utf-8",
          "utf-16le": "utf-16-le", "utf-16be": "utf-16-be", "shift_jis": "shift_jis",
          "euc-kr": "euc_kr"}
HANS = ["gbk", "gb18030", "utf-8", "utf-16le", "utf-16be"]
CLASSES = {  # class: (encodings, where its text comes from)
    "zh-cn": (HANS, "zh-cn"),
    "zh-tw": (["big5", "utf-8"], "zh-tw"),
    "code": (HANS, "zh-cn"),
    "code-tw": (["big5"], "zh-tw"),
    "ja": (["shift_jis"], "ja"),
    "ko": (["euc-kr"], "ko"),
}
# Groups of documents per language; a sample picks a group first, so that a large group does not
# crowd out the others.
SOURCES = {
    "zh-cn": [["/usr/share/man/zh_CN/man*/*.gz"],
              ["/usr/share/debian-reference/debian-reference.zh-cn.txt.gz"],
              ["/usr/share/games/fortunes/*.u8"]],
    "zh-tw": [["/usr/share/man/zh_TW/man*/*.gz"],
              ["/usr/share/debian-reference/debian-reference.zh-tw.txt.gz"]],
    "ja": [["/usr/share/man/ja/man*/*.gz"]],
    "ko": [["/usr/share/doc/debian/FAQ/debian-faq.ko.txt.gz"],
           ["/usr/share/libreoffice/help/ko/text/**/*.html"],
           [f"/usr/share/locale/ko/LC_MESSAGES/{name}.mo"
            for name in ["coreutils", "bash", "tar", "sed", "grep", "findutils", "dpkg", "apt",
                         "libapt-pkg6.0", "git", "wget", "make", "gettext-tools", "libc",
                         "procps-ng"]]],
}
SCRIPT = {  # a line in the language has one of these
    "zh-cn": re.compile("[\u4e00-\u9fff]"),
    "zh-tw": re.compile("[\u4e00-\u9fff]"),
    "ja": re.compile("[\u3040-\u30ff]"),
    "ko": re.compile("[\uac00-\ud7a3]"),
}
CODE = ["/usr/include/*.h", "/usr/lib/python3.*/*.py"]

TERMINAL = re.compile(r"\x1b\[[0-9;]*m")
# Manual pages: font changes, named characters, strings, size changes and the like.
ROFF = re.compile(r"\\f(\[[^]]*\]|\(..|.)|\\[*n](\[[^]]*\]|\(..|.)|\\\(..|\\\[[^]]*\]"
                  r"|\\s[+-]?\d+|\\[&%|^c:]|\\\".*")
ROFF_TEXT = re.compile(r"^[.'](SH|SS|B|I|BI|BR|IB|IR|RB|RI|SM|SB|IP|TP|UR|MT)\b\s*(.*)")


def roff_line(line):
    """The running text of a line of a manual page, or None for a request or comment."""
    if line.startswith((".", "'")):
        m = ROFF_TEXT.match(line)
        if not m:
            return None
        line = m.group(2).replace('"', "")
    line = ROFF.sub("", line)
    return line.replace("\\-", "-").replace("\\e", "\\").replace("\\ ", " ")


# printf's directives (%s, %1$d, %-10.*lu, %%), which a program fills in: not the writers' text.
PRINTF = re.compile(r"%(\d+\$)?[-+ #0']*(\*|\d+)?(\.(\*|\d+))?(hh|ll|[hlLqjzt])?[a-zA-Z%]")


class PageText(HTMLParser):
    """The text of an HTML page, a line per block, without its head and scripts."""
    BLOCKS = {"p", "div", "br", "li", "td", "th", "tr", "h1", "h2", "h3", "h4", "h5", "h6"}
    HIDDEN = {"head", "script", "style"}

    def __init__(self):
        super().__init__()
        self.parts, self.hidden = [], 0

    def handle_starttag(self, tag, attrs):
        self.hidden += tag in self.HIDDEN
        if tag in self.BLOCKS:
            self.parts.append("\n")

    def handle_endtag(self, tag):
        self.hidden -= tag in self.HIDDEN
        if tag in self.BLOCKS:
            self.parts.append("\n")

    def handle_data(self, data):
        if not self.hidden:
            self.parts.append(data.replace("\n", " "))


def catalogue_lines(path):
    """The lines of the translations in a gettext message catalogue, their directives dropped."""
    with open(path, "rb") as f:
        data = f.read()
    order = "<" if data[:4] == b"\xde\x12\x04\x95" else ">"
    count, originals, translations = struct.unpack(order + "3I", data[8:20])

    def string(table, k):
        length, offset = struct.unpack(order + "2I", data[table + 8 * k:table + 8 * k + 8])
        return data[offset:offset + length]

    lines = []
    for k in range(count):
        if string(originals, k):  # the empty message holds the catalogue's header
            # Plural forms are separated by NULs.
            text = string(translations, k).decode("utf-8", "replace").replace("\0", "\n")
            lines += PRINTF.sub("", text).splitlines()
    return lines


def read_text(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt", encoding="utf-8", errors="replace") as f:
        return f.read()


def document_lines(path):
    """The lines of running text of a manual page, HTML page, message catalogue or text file;
    None for a manual page's requests."""
    if "/man/" in path:
        return [roff_line(line) for line in read_text(path).splitlines()]
    if path.endswith(".html"):
        page = PageText()
        page.feed(read_text(path))
        return "".join(page.parts).splitlines()
    if path.endswith(".mo"):
        return catalogue_lines(path)
    return [TERMINAL.sub("", line) for line in read_text(path).splitlines()]


def held_out(line):
    """Whether a line belongs to the measuring half of the text. The other half teaches the
    detector its character statistics (scripts/make_char_table.py), so that it is never measured
    on the lines it learned from."""
    return zlib.crc32(line.encode("utf-8")) % 2 == 1


def language_text(lang, measured=True):
    """Per group of documents, the text lines of its translated documents, joined: the measuring
    half of them, or with measured=False the other half."""
    groups = []
    for patterns in SOURCES[lang]:
        lines = []
        for pattern in patterns:
            paths = sorted(glob.glob(pattern, recursive=True))
            if not paths:
                sys.exit(f"missing {pattern}: install the packages listed in {sys.argv[0]}")
            for path in paths:
                kept = []
                for line in document_lines(path):
                    if line is None or line.strip() == "%":  # fortunes end each one with %
                        continue
                    # Non-breaking spaces come from the typesetting, not from the writers.
                    line = line.replace("\xa0", " ").strip()
                    # A replacement character means the page was not UTF-8: drop the line.
                    if line and "\ufffd" not in line:
                        kept.append(line)
                # Untranslated pages are left out; English lines within translated ones stay.
                if sum(bool(SCRIPT[lang].search(line)) for line in kept) >= 0.25 * len(kept):
                    lines += [line for line in kept if held_out(line) == measured]
        groups.append("\n".join(lines))
    return groups


def code_files():
    paths = []
    for pattern in CODE:
        paths += sorted(glob.glob(pattern))
    files = []
    for path in paths:
        text = read_text(path)
        if text.isascii() and text.count("\n") > 40:
            files.append((path, text.splitlines()))
    if not files:
        sys.exit("no C or Python source found: install libc6-dev and python3")
    return files


def window(rng, text, n):
    """n characters of text around a random non-ASCII character."""
    # Source code has few such characters, so they are listed; in prose, retries find one.
    wide = [i for i in range(len(text)) if not text[i].isascii()] if len(text) < 50000 else None
    for _ in range(1000):
        p = rng.choice(wide) if wide else rng.randrange(len(text))
        if not text[p].isascii():
            start = rng.randint(max(0, p - n + 1), max(0, min(p, len(text) - n)))
            return text[start:start + n]
    raise RuntimeError("no non-ASCII text")


def comment(rng, prose):
    """A line of prose that holds Chinese, cut to at most 40 characters."""
    while True:
        p = rng.randrange(len(prose))
        start = prose.rfind("\n", 0, p) + 1
        end = prose.find("\n", p)
        text = prose[start:end if end >= 0 else len(prose)][:40].strip()
        if SCRIPT["zh-cn"].search(text):
            return text


def code_sample(rng, files, prose, n):
    """Real source with a Chinese comment every few lines, cut to n characters."""
    while True:
        path, lines = rng.choice(files)
        start = rng.randrange(max(1, len(lines) - 40))
        out, python = [], path.endswith(".py")
        for line in lines[start:]:
            if not out or rng.random() < 0.15:
                indent = line[:len(line) - len(line.lstrip())]
                text = comment(rng, rng.choice(prose))
                style = "# {}" if python else rng.choice(["/* {} */", "// {}"])
                out.append(indent + style.format(text))
            out.append(line)
            if sum(map(len, out)) > 2 * n + 200:
                break
        sample = window(rng, "\n".join(out) + "\n", n)
        if len(sample) == n:  # else the file ended too soon
            return sample


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("outdir")
    ap.add_argument("--per-length", type=int, default=200, help="samples per length and class")
    ap.add_argument("--seed", type=int, default=936)
    args = ap.parse_args()

    prose = {lang: language_text(lang) for lang in SOURCES}
    files = code_files()
    rng = random.Random(args.seed)
    rows, made, dropped = [], Counter(), Counter()
    for length in LENGTHS:
        n = 0
        for cls, (encodings, lang) in CLASSES.items():
            for _ in range(args.per_length):
                if cls.startswith("code"):
                    text = code_sample(rng, files, prose[lang], length)
                else:
                    text = window(rng, rng.choice(prose[lang]), length)
                for enc in encodings:
                    try:
                        data = text.encode(CODECS[enc])
                    except UnicodeEncodeError:
                        dropped[enc] += 1
                        continue
                    rel = f"{enc}/{length}/{n}.txt"
                    for folder, payload in ((args.outdir, data),
                                            (os.path.join(args.outdir, "truth"),
                                             text.encode("utf-8"))):
                        path = os.path.join(folder, rel)
                        os.makedirs(os.path.dirname(path), exist_ok=True)
                        with open(path, "wb") as f:
                            f.write(payload)
                    rows.append(f"{rel}\t{enc}\t{length}\t{cls}\n")
                    made[enc] += 1
                    if enc == "gb18030" and data != text.encode("gbk", "replace"):
                        made["beyond gbk"] += 1
                n += 1
    with open(os.path.join(args.outdir, "manifest.tsv"), "w", encoding="utf-8") as f:
        f.write("path\tlabel\tlength\tclass\n")
        f.writelines(rows)
    for enc in CODECS:
        print(f"{enc:10} {made[enc]:6} samples, {dropped[enc]:4} left out (not representable)")
    # The other gb18030 samples are the same bytes as in gbk.
    print(f"{'':10} {made['beyond gbk']:6} of the gb18030 samples hold characters gbk lacks")
    print(f"total      {len(rows):6} samples in {args.outdir}")


if __name__ == "__main__":
    main()
