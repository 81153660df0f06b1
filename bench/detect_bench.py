#!/usr/bin/env python3
"""Scores encoding detectors on a corpus made by bench/make_detect_corpus.py.

    bench/detect_bench.py CORPUS [--qinghe path/to/qinghe-cli] [--only NAME,...] [--by-class]

Detectors: uchardet (the command-line program), charset-normalizer (in this process) and, when
--qinghe is given, `qinghe-cli --detect`, run once per folder. For each label encoding and
sample length it prints three counts per detector:
    right    decoding the bytes with the verdict's encoding gives exactly the original text
    skipped  no answer, or unsure
    wrong    any other verdict: the decoding differs from the text, or fails
Run it with Debian's /usr/bin/python3, so that charset-normalizer is the packaged one.
"""
import argparse
import os
import shutil
import subprocess
import sys
import time
from collections import Counter, defaultdict

# A verdict names a family of code tables; it is decoded with the member the corpus was
# written in (or a superset of it), so the score is about detection, not table differences.
FAMILIES = {
    "gb18030": ["gb2312", "gbk", "gb18030", "cp936", "euc-cn", "ms936", "windows-936"],
    "cp950": ["big5", "cp950", "big5-tw", "ms950", "windows-950"],
    "shift_jis": ["shift-jis", "sjis", "cp932", "ms932", "windows-31j", "ms-kanji"],
    "cp949": ["euc-kr", "cp949", "uhc", "ks-c-5601-1987", "ms949", "windows-949"],
}
FAMILY = {name: codec for codec, names in FAMILIES.items() for name in names}
UNSURE = {"", "unknown", "none"}

# qinghe-cli's verdicts that lead to a conversion; its ANSI reading takes GB18030's four-byte
# sequences too, so ansi decodes as gb18030.
QINGHE = {"ansi": "gb18030", "gb18030": "gb18030", "utf8": "utf-8", "utf16le": "utf-16-le",
          "utf16be": "utf-16-be", "big5": "cp950", "sjis": "cp932", "eucjp": "euc-jp",
          "euckr": "cp949"}


def peer_codec(name):
    """The Python codec for a detector's answer, None when it gave none."""
    name = (name or "").strip().lower().replace("_", "-")
    if name in UNSURE:
        return None
    return FAMILY.get(name, name)


def decodes_to(data, codec, truth):
    try:
        return data.decode(codec) == truth
    except (UnicodeDecodeError, LookupError):
        return False


def run_uchardet(corpus, samples):
    verdicts = {}
    paths = [s["path"] for s in samples]
    for i in range(0, len(paths), 500):
        batch = paths[i:i + 500]
        out = subprocess.run(["uchardet", *batch], cwd=corpus, capture_output=True,
                             text=True, check=True).stdout.splitlines()
        if len(batch) == 1:  # one file is answered without its name
            out = [f"{batch[0]}: {out[0] if out else ''}"]
        for line in out:
            path, _, name = line.rpartition(": ")
            verdicts[path] = (name, peer_codec(name))
    return verdicts


def run_charset_normalizer(corpus, samples):
    import charset_normalizer
    verdicts = {}
    for s in samples:
        best = charset_normalizer.from_bytes(s["data"]).best()
        name = best.encoding if best else ""
        verdicts[s["path"]] = (name, peer_codec(name))
    return verdicts


def run_qinghe(cli, corpus, samples):
    verdicts = {}
    root = os.path.abspath(corpus)
    for folder in sorted({os.path.dirname(s["path"]) for s in samples}):
        # Exit code 1 only says that some files were skipped.
        proc = subprocess.run([cli, "--detect", "-r", "-f", "*", os.path.join(root, folder)],
                              capture_output=True, text=True)
        if proc.returncode not in (0, 1):
            sys.exit(f"{cli} failed on {folder}:\n{proc.stderr}")
        for line in proc.stdout.splitlines():
            head, tab, path = line.partition("\t")
            if not tab:
                continue
            # "<verdict>" or "<verdict> <confidence>"
            name = head.split()[0].lower() if head.split() else ""
            path = os.path.relpath(os.path.join(root, path), root)
            verdicts[path] = (name, QINGHE.get(name))
    return verdicts


def score(detector, sample, verdict):
    name, codec = verdict
    if codec is None:
        return "skipped"
    return "right" if decodes_to(sample["data"], codec, sample["truth"]) else "wrong"


def load(corpus):
    samples = []
    with open(os.path.join(corpus, "manifest.tsv"), encoding="utf-8") as f:
        next(f)
        for line in f:
            path, label, length, cls = line.rstrip("\n").split("\t")
            with open(os.path.join(corpus, path), "rb") as g:
                data = g.read()
            with open(os.path.join(corpus, "truth", path), encoding="utf-8") as g:
                truth = g.read()
            samples.append(dict(path=path, label=label, length=int(length), cls=cls,
                                data=data, truth=truth))
    return samples


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("corpus")
    ap.add_argument("--qinghe", help="path to qinghe-cli")
    ap.add_argument("--only", help="comma-separated detectors to run")
    ap.add_argument("--by-class", action="store_true", help="one block per label and class")
    ap.add_argument("--show-wrong", type=int, default=3,
                    help="wrong qinghe verdicts to list per label, longest samples first")
    args = ap.parse_args()

    samples = load(args.corpus)
    detectors = {}
    if shutil.which("uchardet"):
        detectors["uchardet"] = lambda: run_uchardet(args.corpus, samples)
    else:
        print("uchardet not found: left out", file=sys.stderr)
    try:
        import charset_normalizer
        detectors["charset-normalizer"] = lambda: run_charset_normalizer(args.corpus, samples)
        version = f"charset-normalizer {charset_normalizer.__version__}"
    except ImportError:
        print("charset_normalizer not found: left out", file=sys.stderr)
    if args.qinghe:
        cli = os.path.abspath(args.qinghe)
        detectors["qinghe"] = lambda: run_qinghe(cli, args.corpus, samples)
    if args.only:
        detectors = {k: v for k, v in detectors.items() if k in args.only.split(",")}

    seconds, verdicts, outcomes = {}, {}, {}
    for name, run in detectors.items():
        start = time.perf_counter()
        verdicts[name] = run()
        seconds[name] = time.perf_counter() - start
        outcomes[name] = [score(name, s, verdicts[name].get(s["path"], ("", None)))
                          for s in samples]

    counts = defaultdict(Counter)  # (block, length, detector) -> outcome counts
    sizes = Counter()
    for i, s in enumerate(samples):
        block = f"{s['label']} {s['cls']}" if args.by_class else s["label"]
        sizes[block, s["length"]] += 1
        for name in detectors:
            counts[block, s["length"], name][outcomes[name][i]] += 1

    names = list(detectors)
    print(f"{len(samples)} samples in {args.corpus}; each cell: right skipped wrong")
    header = "length      n" + "".join(f" | {n[:20]:^20}" for n in names)
    for block in dict.fromkeys(b for b, _ in sorted(sizes, key=lambda k: (k[0], k[1]))):
        print(f"\n{block}\n{header}")
        for length in sorted(l for b, l in sizes if b == block):
            cells = "".join(" | {right:6} {skipped:6} {wrong:6}".format_map(
                counts[block, length, n]) for n in names)
            print(f"{length:6} {sizes[block, length]:6}{cells}")

    print()
    for name in names:
        c = Counter(outcomes[name])
        total = len(samples)
        print(f"{name:20} right {c['right']:6} ({100 * c['right'] / total:5.1f}%)  "
              f"skipped {c['skipped']:6}  wrong {c['wrong']:6} ({100 * c['wrong'] / total:5.1f}%)"
              f"  {seconds[name]:7.2f} s")
    if "charset-normalizer" in names:
        print(f"({version})")

    if "qinghe" in names:
        # What it said for each label, and a few of its mistakes, to see where to look.
        said, wrong = defaultdict(Counter), defaultdict(list)
        for s, outcome in zip(samples, outcomes["qinghe"]):
            name = verdicts["qinghe"].get(s["path"], ("",))[0] or "(skipped)"
            said[s["label"]][name] += 1
            if outcome == "wrong":
                wrong[s["label"]].append((-s["length"], f"{s['path']} ({s['cls']}) -> {name}"))
        print("\nqinghe verdicts per label, and its wrong ones on the longest samples:")
        for label in sorted(said):
            print(f"  {label:10} " + ", ".join(f"{n} {c}" for n, c in said[label].most_common()))
            for _, line in sorted(wrong[label])[:args.show_wrong]:
                print(f"      {line}")


if __name__ == "__main__":
    main()
