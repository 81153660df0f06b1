#!/usr/bin/env python3
"""How closely our Simplified/Traditional mapping follows OpenCC, on real text nobody here wrote:
the Simplified side of manpages-zh (zh_CN) and debian-reference-zh-cn, and the Traditional side
(zh_TW, debian-reference-zh-tw), as bench/make_script_data.py extracts them.

    bench/script_accuracy.py [build folder]     (default: build; needs its cli/qinghe-cli and
                                                 bench/script_bench, and scripts/deps.sh bench)

The reference is OpenCC 1.4.2's own converter, built from the sources of its npm package by
bench/opencc-reference.sh, on that package's dictionaries and configurations; beside it Debian's
OpenCC 1.1.6 (the `opencc` program, on its older dictionaries), to show how far two versions of
the reference itself differ.

In process (bench/script_bench, the lines code page 936 holds, mapped in that code page): every
Han character of the source, position by position, in s2tw and tw2s, and the plain first-candidate
character table beside it, so that the gain of the phrase step shows.

End to end (`qinghe-cli --script MODE --from utf8 --to utf8 --no-bom -`, all the Han lines, in
UTF-8), for s2tw, s2twp, s2hk, tw2s, tw2sp and hk2s against OpenCC's configuration of that name.
A phrase may change the length (用户 -> 使用者), so each line of ours is aligned with the
reference's (difflib, no junk heuristic): a Han character of the reference agrees when it lies in
a block both have. Listed: lines where ours has another length than the reference's, the most
common disagreements as source -> ours (reference) with a piece of the source, and, for the
modes to Simplified, the characters written outside code page 936 (a simplified form 936 lacks,
大车无輗 -> 𫐐, which UTF-8 output can hold). Debian has no Hong Kong text: hk2s reads the Taiwan
text and OpenCC's own s2hk of the Simplified text. The fortunes (fortunes-zh, classical Chinese
kept in GBK with such characters in traditional form) show the characters outside 936.

Last, the sentences of tests/data/script_phrase_cases.tsv: how many of them each converter gives as
OpenCC 1.4.2 does.

Figures on Debian 12's packages, per Han character, as agreeing with OpenCC 1.4.2 (lines: of
another length than the reference's, ours; 936: characters written outside code page 936 by ours,
by OpenCC's program, and by it with its rare forms):

    mode   text                       Han chars   ours       Debian 1.1.6   lines   936
    in process, code page 936:
    s2tw   Simplified                   904,298   100.0000%  99.9684%
           (plain character table)                99.6341%
    tw2s   Taiwan                       901,140   100.0000%  99.9992%
    end to end, UTF-8:
    s2tw   Simplified                   940,934   100.0000%  99.9671%       0
    s2twp  Simplified                   947,844    99.9999%  99.6823%       0
    s2hk   Simplified                   940,934   100.0000%  99.9672%       0
    tw2s   Taiwan                       932,864   100.0000%  99.9992%       0   0 / 0 / 0
    tw2sp  Taiwan                       926,376   100.0000%  99.1555%       0   0 / 0 / 0
    hk2s   Taiwan                       932,864   100.0000%  99.9992%       0   0 / 0 / 0
    hk2s   OpenCC's s2hk of Simplified  940,934   100.0000%  99.9999%       0   0 / 0 / 0
    tw2s   fortunes                     333,473   100.0000%  99.9517%       0   79 / 79 / 132
s2twp's one difference is 保存 in 「的显示结果会保存在」, which ours writes 儲存 (TWPhrases) and
OpenCC, cutting the text there otherwise, keeps. Like OpenCC's own program, ours leaves out the rare
forms that common fonts lack (TSCharactersExt: 玁 -> 𤞤); against OpenCC with
--include-tofu-risk-dictionaries the fortunes differ in those alone (99.9841%, 53 characters).
"""
import collections
import difflib
import functools
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import make_script_data  # noqa: E402

ASSETS = os.path.join(ROOT, "build-deps", "opencc-1.4.2", "prebuilds", "assets")
CASES = os.path.join(ROOT, "tests", "data", "script_phrase_cases.tsv")
# Mode: our script_bench map argument, and the plain table's.
MODES = {"s2tw": ("s2t", "s2t-chars"), "tw2s": ("t2s", None)}
# End to end: the mode (OpenCC's configuration of that name), the text it reads, and our
# qinghe-cli names for it, the first one the build takes. Debian has no Hong Kong text: hk2s
# reads the Taiwan one, and OpenCC's own s2hk of the Simplified one for the Hong Kong forms. The
# fortunes' classical Chinese keeps, as GBK made it, traditional characters whose simplified form
# 936 lacks (大车无輗): tw2s to UTF-8 writes those.
END_TO_END = [
    ("s2tw", "hans", ["s2tw", "s2t"]),
    ("s2twp", "hans", ["s2twp"]),
    ("s2hk", "hans", ["s2hk"]),
    ("tw2s", "hant", ["tw2s", "t2s"]),
    ("tw2sp", "hant", ["tw2sp"]),
    ("hk2s", "hant", ["hk2s"]),
    ("hk2s", "hk", ["hk2s"]),
    ("tw2s", "fortunes", ["tw2s", "t2s"]),
]
TEXTS = {"hans": "the Simplified text", "hant": "the Taiwan text",
         "hk": "OpenCC 1.4.2's s2hk of the Simplified text", "fortunes": "the fortunes"}
USAGE_ERROR = 2  # qinghe-cli's exit code for a command line it refuses


def is_han(c):
    return ("\u3400" <= c <= "\u4dbf" or "\u4e00" <= c <= "\u9fff" or "\uf900" <= c <= "\ufaff"
            or "\U00020000" <= c <= "\U0003ffff")


def count_han(text):
    return sum(map(is_han, text))


def ours(bench, how, text):
    out = subprocess.run([bench, "map", how], input=text.encode("gbk"), capture_output=True,
                         check=True).stdout
    return out.decode("gbk")


def convert(command, text):
    return subprocess.run(command, input=text.encode("utf-8"), capture_output=True,
                          check=True).stdout.decode("utf-8")


def compare(source, converted, reference):
    """Han characters, those where converted agrees with reference, lines not comparable, and
    the most common disagreements."""
    total = agree = uneven = 0
    wrong = collections.Counter()
    lines = zip(source.split("\n"), converted.split("\n"), reference.split("\n"), strict=True)
    for src, got, ref in lines:
        if not len(src) == len(got) == len(ref):
            uneven += 1  # OpenCC changed the length: count the whole line as disagreeing
            total += sum(map(is_han, src))
            continue
        for s, g, r in zip(src, got, ref):
            if is_han(s):
                total += 1
                if g == r:
                    agree += 1
                else:
                    wrong[f"{s}->{g} ({r})"] += 1
    return total, agree, uneven, wrong


def cli(qinghe, names, text):
    """qinghe-cli's conversion of text, UTF-8 through its standard streams, under the first of
    names it takes, with that name; or None and why it refused the last."""
    for name in names:
        run = subprocess.run([qinghe, "--script", name, "--from", "utf8", "--to", "utf8",
                              "--no-bom", "-"], input=text.encode("utf-8"), capture_output=True)
        if run.returncode == 0:
            return name, run.stdout.decode("utf-8")
        if run.returncode != USAGE_ERROR:
            sys.exit(f"qinghe-cli --script {name} failed: {run.stderr.decode()}")
    return None, run.stderr.decode().split("\n")[0]


def source_ranges(src, ref):
    """For each character of ref, the piece of src it comes from, by their alignment: the
    character itself where the aligned pieces have one length, else the whole piece."""
    ranges = []
    for _, a1, a2, b1, b2 in difflib.SequenceMatcher(None, src, ref, autojunk=False).get_opcodes():
        same = a2 - a1 == b2 - b1
        ranges += [(a1 + k, a1 + k + 1) if same else (a1, a2) for k in range(b2 - b1)]
    return ranges + [(len(src), len(src))]


def align(source, converted, reference):
    """Han characters of the reference, those that lie in a block converted has too (difflib's
    alignment per line, as a phrase may change the length), lines where converted has another
    length, and the disagreements (source, converted, reference) with a piece of source line."""
    total = agree = uneven = 0
    wrong = collections.Counter()
    example = {}
    lines = zip(source.split("\n"), converted.split("\n"), reference.split("\n"), strict=True)
    for src, got, ref in lines:
        total += count_han(ref)
        if got == ref:
            agree += count_han(ref)
            continue
        uneven += len(got) != len(ref)
        # [i1, i2, j1, j2]: the disagreeing pieces. The alignment may split a phrase of another
        # length (用戶 for 使用者: 使 added, 戶 for 者), so one character apart they are joined
        # when either changes the length.
        pieces = []
        for tag, i1, i2, j1, j2 in difflib.SequenceMatcher(None, got, ref,
                                                           autojunk=False).get_opcodes():
            last = pieces[-1] if pieces else None
            if tag == "equal":
                agree += count_han(ref[j1:j2])
            elif last and j1 - last[3] <= 1 and (i2 - i1, last[1] - last[0]) != (j2 - j1,
                                                                                last[3] - last[2]):
                last[1], last[3] = i2, j2
            else:
                pieces.append([i1, i2, j1, j2])
        # The source of a piece: its place on a side that kept the line's length, else where the
        # alignment of source and reference puts it.
        ranges = None if len(src) in (len(got), len(ref)) else source_ranges(src, ref)
        for i1, i2, j1, j2 in pieces:
            if len(src) == len(ref):
                a, b = j1, j2
            elif len(src) == len(got):
                a, b = i1, i2
            else:
                a, b = ranges[j1][0], ranges[max(j1, j2 - 1)][1] if j2 > j1 else ranges[j1][0]
            key = (src[a:b], got[i1:i2], ref[j1:j2])
            wrong[key] += 1
            example.setdefault(key, src[max(0, a - 6):b + 6].strip())
    return total, agree, uneven, wrong, example


@functools.cache
def in_936(c):
    try:
        c.encode("gbk")
        return True
    except UnicodeEncodeError:
        return False


def outside_936(source, converted):
    """Characters the conversion wrote that code page 936 lacks, beyond those of the source."""
    def outside(line):
        return collections.Counter(c for c in line if not in_936(c))
    return sum(sum((outside(b) - outside(a)).values())
               for a, b in zip(source.split("\n"), converted.split("\n")))


def report_aligned(title, total, agree, uneven, wrong, example, top):
    print(f"    {title:40} {agree / total:9.4%} agree, {total - agree:6} differ"
          + (f", {uneven} lines of another length" if uneven else ""))
    for (src, got, ref), n in wrong.most_common(top):
        print(f"        {src or '-'} -> {got or '-'} ({ref or '-'}) x{n}, "
              f"as in \u300c{example[src, got, ref]}\u300d")


def report(title, total, agree, uneven, wrong):
    print(f"    {title:40} {agree / total:9.4%} agree, {total - agree:6} differ"
          + (f", {uneven} lines of other length" if uneven else ""))
    if wrong:
        print("        most common: " + ", ".join(f"{k} x{n}" for k, n in wrong.most_common(6)))


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
    bench = os.path.join(build, "bench", "script_bench")
    if not os.path.exists(bench):
        sys.exit(f"missing {bench}: build the script_bench target first")
    reference = subprocess.run([os.path.join(HERE, "opencc-reference.sh")], capture_output=True,
                               text=True, check=True).stdout.strip()

    # OpenCC 1.4.2 on the configurations and dictionaries of its package; Debian's on its own.
    def newer(mode):
        return [os.path.join(ROOT, reference), "--path", ASSETS + "/",
                "-c", os.path.join(ASSETS, f"{mode}.json")]

    def older(mode):
        return ["opencc", "-c", f"{mode}.json"]

    print("In process: bench/script_bench on the lines code page 936 holds, mapped in that code "
          "page (same byte length)")
    texts = {"s2tw": make_script_data.sample(make_script_data.PARALLEL["hans"]),
             "tw2s": make_script_data.sample(make_script_data.PARALLEL["hant"])}
    for mode, (how, plain) in MODES.items():
        text = texts[mode]
        by_newer = convert(newer(mode), text)
        by_older = convert(older(mode), text)
        ours_text = ours(bench, how, text)
        changed = sum(is_han(a) and a != b for a, b in zip(text, by_newer))
        print(f"{mode}: {sum(map(is_han, text))} Han characters ({changed} changed by "
              "OpenCC 1.4.2)")
        print("  against OpenCC 1.4.2 (its own converter and dictionaries):")
        phrases = compare(text, ours_text, by_newer)
        report("ours (phrases first)", *phrases)
        if plain:
            characters = compare(text, ours(bench, plain, text), by_newer)
            report("plain first-candidate table", *characters)
            plain_wrong = characters[0] - characters[1]
            fixed = plain_wrong - (phrases[0] - phrases[1])
            if plain_wrong:
                print(f"        the phrase step settles {fixed} of the plain table's "
                      f"{plain_wrong} disagreements ({fixed / plain_wrong:.1%})")
        report("Debian's OpenCC 1.1.6", *compare(text, by_older, by_newer))
        print("  against Debian's OpenCC 1.1.6:")
        report("ours (phrases first)", *compare(text, ours_text, by_older))

    qinghe = os.path.join(build, "cli", "qinghe-cli")
    full = {script: make_script_data.sample(make_script_data.PARALLEL[script], code_page_936=False)
            for script in ("hans", "hant")}
    full["hk"] = convert(newer("s2hk"), full["hans"])
    full["fortunes"] = make_script_data.sample(make_script_data.FORTUNES, False)
    print("End to end: qinghe-cli --script MODE --from utf8 --to utf8 --no-bom - on all Han lines, "
          "per Han character of OpenCC 1.4.2's output, aligned line by line:")
    for mode, script, names in END_TO_END:
        text = full[script]
        by_newer = convert(newer(mode), text)
        longer = sum(len(a) != len(b) for a, b in zip(text.split("\n"), by_newer.split("\n")))
        print(f"{mode} on {TEXTS[script]}: {count_han(by_newer)} Han characters; OpenCC 1.4.2 "
              f"changes the length of {longer} lines")
        name, converted = cli(qinghe, names, text)
        if name is None:
            print(f"    qinghe-cli refuses it: {converted}")
            continue
        ours_aligned = align(text, converted, by_newer)
        report_aligned(f"qinghe-cli --script {name}", *ours_aligned,
                       top=6 if ours_aligned[1] >= 0.999 * ours_aligned[0] else 15)
        report_aligned("Debian's OpenCC 1.1.6", *align(text, convert(older(mode), text), by_newer),
                       top=3)
        if "2s" in mode:
            # OpenCC's program leaves out the dictionaries that may give characters fonts lack
            # (TSCharactersExt: 玁 -> 𤞤); its library, by default, and our Unicode forms take them.
            rare = convert(newer(mode) + ["--include-tofu-risk-dictionaries"], text)
            report_aligned("qinghe-cli, against OpenCC's rare forms", *align(text, converted, rare),
                           top=6)
            print(f"    written outside code page 936: ours {outside_936(text, converted)}, "
                  f"OpenCC 1.4.2 {outside_936(text, by_newer)}, with its rare forms "
                  f"{outside_936(text, rare)}")

    cases = collections.defaultdict(list)
    with open(CASES, encoding="utf-8") as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                mode, text, _, _, _ = line.rstrip("\n").split("\t")
                cases[mode].append(text)
    print(f"Phrase cases ({os.path.relpath(CASES, ROOT)}), sentences converted as OpenCC 1.4.2 "
          "does:")
    for mode, texts in cases.items():
        text = "\n".join(texts) + "\n"
        expected = convert(newer(mode), text).split("\n")
        for name, got in (("ours", ours(bench, MODES[mode][0], text)),
                          ("Debian's OpenCC 1.1.6", convert(older(mode), text))):
            same = sum(a == b for a, b in zip(got.split("\n"), expected) if a or b)
            print(f"    {mode} {name:24} {same:3} of {len(texts)}")


if __name__ == "__main__":
    main()
