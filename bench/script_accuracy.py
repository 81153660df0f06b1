#!/usr/bin/env python3
"""How closely our Simplified/Traditional mapping follows OpenCC, on real text nobody here wrote:
the Simplified side of manpages-zh (zh_CN) and debian-reference-zh-cn, and the Traditional side
(zh_TW, debian-reference-zh-tw), as bench/make_script_data.py extracts them.

    bench/script_accuracy.py [build folder]     (default: build; needs its bench/script_bench,
                                                 and scripts/deps.sh bench)

For every Han character of the source text it compares our output, in each mode (s2tw, and tw2s
for the other direction), with OpenCC 1.4.2's own converter, built from the sources of its npm
package by bench/opencc-reference.sh, on that package's dictionaries, and beside it with Debian's
OpenCC 1.1.6 (the `opencc` program, on its older dictionaries). The plain first-candidate
character table is compared too, so that the gain of the phrase step shows. Then the sentences of
tests/data/script_phrase_cases.tsv: how many of them each converter gives as OpenCC 1.4.2 does.
"""
import collections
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


def is_han(c):
    return "\u3400" <= c <= "\u4dbf" or "\u4e00" <= c <= "\u9fff" or "\uf900" <= c <= "\ufaff"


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
