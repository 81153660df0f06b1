#!/usr/bin/env python3
"""Builds a labelled corpus of source code and documents for measuring encoding detection: the
mostly-ASCII files that people convert when their code's comments were written in GBK or Big5.

    bench/make_code_corpus.py OUTDIR [--seed S]

Needs the packages of bench/make_detect_corpus.py (for the Chinese comment lines) and whatever
headers, Python modules and package documentation are installed. Kinds of file:
    utf8-symbols   UTF-8 files installed here that are ASCII but for a few non-Chinese characters
                   (©, names with accents, quotes, dashes), whole, as they are          400
    gbk-comments   ASCII sources and documents with 1-4 lines in Chinese added, in GBK  300
    big5-comments  the same with Traditional lines, in Big5                             300
    utf8-comments  the same in UTF-8; a third of them on files of the first kind        300
    ascii-tables   generated tables aligned with runs of spaces                         200
    ascii-text     pieces of 2 to 2000 characters cut from ASCII documents            10000
The files are drawn with a fixed seed, so the corpus is the same on every run with the same
packages installed.

Writes OUTDIR/<kind>/<n>.<ext>, OUTDIR/truth/<kind>/<n>.<ext> (the text in UTF-8) and
OUTDIR/manifest.tsv in the form of bench/make_detect_corpus.py: path, label (the encoding), length
(the size in bytes rounded up to 1K, 4K, 16K, 64K or 256K), class (the kind).
"""
import argparse
import gzip
import os
import random
import re
import sys
from collections import Counter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_detect_corpus import SCRIPT, language_text  # noqa: E402

KINDS = {  # kind: (label, codec, how many)
    "utf8-symbols": ("utf-8", "utf-8", 400),
    "gbk-comments": ("gbk", "gbk", 300),
    "big5-comments": ("big5", "cp950", 300),
    "utf8-comments": ("utf-8", "utf-8", 300),
    "ascii-tables": ("ascii", "ascii", 200),
    "ascii-text": ("ascii", "ascii", 10000),
}
ROOTS = ["/usr/include", "/usr/lib/python3", "/usr/lib/python3.11", "/usr/share/doc",
         "/usr/share/perl5", "/usr/share/common-licenses"]
DOCUMENTS = ("/usr/share/doc", "/usr/share/common-licenses")
# Chinese, Japanese and Korean characters: the files of the first kind have none.
EAST_ASIAN = re.compile("[\u2e80-\u9fff\uac00-\ud7a3\uf900-\ufaff\uff00-\uffef]")
BUCKETS = [1024, 4096, 16384, 65536, 262144]


def installed_files():
    """(path, text) of every installed text file under ROOTS of 200 bytes to 200 KB, UTF-8 or
    gzip-compressed UTF-8, sorted by path."""
    found = []
    for root in ROOTS:
        for folder, subfolders, names in os.walk(root):
            subfolders.sort()
            for name in sorted(names):
                path = os.path.join(folder, name)
                if os.path.islink(path) or not os.path.isfile(path):
                    continue
                try:
                    if not 200 <= os.path.getsize(path) <= 200000:
                        continue
                    with (gzip.open if name.endswith(".gz") else open)(path, "rb") as f:
                        data = f.read(200001)
                    text = data.decode("utf-8")
                except (OSError, EOFError, UnicodeDecodeError):
                    continue
                if len(data) <= 200000 and "\0" not in text and "\r" not in text:
                    found.append((path, text))
    return found


def with_symbols(text):
    """UTF-8 that is ASCII but for a few characters, none of them Chinese, Japanese or Korean."""
    wide = sum(not c.isascii() for c in text)
    return 0 < wide <= 40 and not EAST_ASIAN.search(text)


def chinese_line(rng, prose):
    """The start of a line of prose written mostly in Chinese, 4 to 40 characters long: what a
    comment in Chinese says."""
    while True:
        group = rng.choice(prose)
        p = rng.randrange(len(group))
        start = group.rfind("\n", 0, p) + 1
        end = group.find("\n", p)
        line = group[start:end if end >= 0 else len(group)][:rng.randint(4, 40)].strip()
        hans = len(SCRIPT["zh-cn"].findall(line))
        if hans >= 2 and 2 * hans >= len(line.replace(" ", "")):
            return line


def with_comments(rng, path, text, prose):
    """The text with 1 to 4 Chinese lines added where lines begin, written as comments the way
    the file's language writes them (documents get plain lines)."""
    lines = text.split("\n")
    for _ in range(rng.randint(1, 4)):
        at = rng.randrange(len(lines))
        indent = lines[at][:len(lines[at]) - len(lines[at].lstrip())]
        piece = chinese_line(rng, prose)
        if path.endswith((".py", ".pl", ".pm", ".sh")):
            line = "# " + piece
        elif path.endswith((".h", ".hpp", ".c", ".cc")):
            line = rng.choice(["// {}", "/* {} */", " * {}"]).format(piece)
        else:
            line = piece
        lines.insert(at, indent + line)
    return "\n".join(lines)


def table(rng, words):
    """A table of words and numbers in columns padded with spaces, as tools print them."""
    columns = rng.randint(2, 7)
    kinds = [rng.choice(["word", "words", "int", "float", "date"]) for _ in range(columns)]

    def cell(kind):
        if kind == "word":
            return rng.choice(words)
        if kind == "words":
            return " ".join(rng.choice(words) for _ in range(rng.randint(1, 3)))
        if kind == "int":
            return str(rng.randint(0, 10 ** rng.randint(1, 7)))
        if kind == "float":
            return f"{rng.uniform(0, 1000):.{rng.randint(1, 3)}f}"
        return f"20{rng.randint(0, 26):02}-{rng.randint(1, 12):02}-{rng.randint(1, 28):02}"

    rows = [[rng.choice(words).upper() for _ in range(columns)]]
    rows += [[cell(k) for k in kinds] for _ in range(rng.randint(1, 40))]
    widths = [max(len(r[c]) for r in rows) for c in range(columns)]
    gap = " " * rng.randint(1, 6)
    out = []
    for r in rows:
        cells = [v.rjust(w) if k in ("int", "float") else v.ljust(w)
                 for v, w, k in zip(r, widths, kinds)]
        out.append(gap.join(cells).rstrip())
    if rng.random() < 0.3:
        out.insert(1, gap.join("-" * w for w in widths))
    return "\n".join(out) + "\n"


def write(outdir, kind, n, ext, text):
    label, codec, _ = KINDS[kind]
    data = text.encode(codec)
    rel = f"{kind}/{n}{ext}"
    for folder, payload in ((outdir, data), (os.path.join(outdir, "truth"), text.encode())):
        path = os.path.join(folder, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(payload)
    bucket = next((b for b in BUCKETS if len(data) <= b), BUCKETS[-1])
    return f"{rel}\t{label}\t{bucket}\t{kind}\n"


def extension(path):
    name = os.path.basename(path[:-3] if path.endswith(".gz") else path)
    ext = os.path.splitext(name)[1]
    return ext if re.fullmatch(r"\.[A-Za-z0-9]{1,4}", ext) else ".txt"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("outdir")
    ap.add_argument("--seed", type=int, default=950)
    args = ap.parse_args()

    rng = random.Random(args.seed)
    files = installed_files()
    ascii_files = [(p, t) for p, t in files if t.isascii() and t.count("\n") >= 10]
    symbol_files = [(p, t) for p, t in files if with_symbols(t)]
    documents = [t for p, t in ascii_files if p.startswith(DOCUMENTS)]
    if len(symbol_files) < KINDS["utf8-symbols"][2] or not documents:
        sys.exit(f"too few installed files: {len(symbol_files)} UTF-8 files with symbols, "
                 f"{len(documents)} ASCII documents")
    prose = {"gbk-comments": language_text("zh-cn"), "utf8-comments": language_text("zh-cn"),
             "big5-comments": language_text("zh-tw")}
    words = sorted({w for t in documents[:200] for w in re.findall(r"[A-Za-z]{2,12}", t)})

    rows = []
    for kind, (label, codec, count) in KINDS.items():
        n = 0
        if kind == "utf8-symbols":
            for path, text in rng.sample(symbol_files, count):
                rows.append(write(args.outdir, kind, n, extension(path), text))
                n += 1
        while kind.endswith("comments") and n < count:
            bases = symbol_files if kind == "utf8-comments" and n % 3 == 0 else ascii_files
            path, text = rng.choice(bases)
            text = with_comments(rng, path, text, prose[kind])
            try:
                text.encode(codec)
            except UnicodeEncodeError:
                continue  # a line this code page cannot hold: draw another
            rows.append(write(args.outdir, kind, n, extension(path), text))
            n += 1
        for n in range(count if kind == "ascii-tables" else 0):
            rows.append(write(args.outdir, kind, n, ".txt", table(rng, words)))
        for n in range(count if kind == "ascii-text" else 0):
            text = rng.choice(documents)
            length = min(len(text), int(2 * 1000 ** rng.random()))
            start = rng.randrange(len(text) - length + 1)
            rows.append(write(args.outdir, kind, n, ".txt", text[start:start + length]))
    with open(os.path.join(args.outdir, "manifest.tsv"), "w", encoding="utf-8") as f:
        f.write("path\tlabel\tlength\tclass\n")
        f.writelines(rows)
    made = Counter(row.split("\t")[3].strip() for row in rows)
    for kind in KINDS:
        print(f"{kind:14} {made[kind]:6} files")
    print(f"total          {len(rows):6} files in {args.outdir}")


if __name__ == "__main__":
    main()
