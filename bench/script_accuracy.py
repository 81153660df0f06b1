#!/usr/bin/env python3
"""How closely our Simplified/Traditional mapping follows OpenCC, on real text nobody here wrote:
the Simplified side of manpages-zh (zh_CN) and debian-reference-zh-cn, and the Traditional side
(zh_TW, debian-reference-zh-tw), as bench/make_script_data.py extracts them.

    bench/script_accuracy.py [build folder]     (default: build; needs its bench/script_bench)

For every Han character of the source text it compares our output with `opencc -c s2tw.json`
(and `tw2s.json` for the other direction), and does the same for the plain first-candidate
character table, so that the gain of the phrase step shows.
"""
import collections
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_script_data  # noqa: E402


def is_han(c):
    return "\u3400" <= c <= "\u4dbf" or "\u4e00" <= c <= "\u9fff" or "\uf900" <= c <= "\ufaff"


def ours(bench, how, text):
    out = subprocess.run([bench, "map", how], input=text.encode("gbk"), capture_output=True,
                         check=True).stdout
    return out.decode("gbk")


def opencc(config, text):
    return subprocess.run(["opencc", "-c", config], input=text.encode("utf-8"),
                          capture_output=True, check=True).stdout.decode("utf-8")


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
                    wrong[f"{s}->{g} (OpenCC {r})"] += 1
    return total, agree, uneven, wrong


def report(title, total, agree, uneven, wrong):
    print(f"  {title:34} {agree / total:9.4%} agree, {total - agree:6} differ"
          + (f", {uneven} lines of other length" if uneven else ""))
    if wrong:
        print("      most common: " + ", ".join(f"{k} x{n}" for k, n in wrong.most_common(6)))


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(HERE), "build")
    bench = os.path.join(build, "bench", "script_bench")
    if not os.path.exists(bench):
        sys.exit(f"missing {bench}: build the script_bench target first")

    hans = make_script_data.sample(make_script_data.PARALLEL["hans"])
    hant = make_script_data.sample(make_script_data.PARALLEL["hant"])
    s2tw = opencc("s2tw.json", hans)
    tw2s = opencc("tw2s.json", hant)

    changed = sum(is_han(a) and a != b for a, b in zip(hans, s2tw))
    print(f"Simplified -> Traditional, {sum(map(is_han, hans))} Han characters ({changed} changed "
          "by OpenCC), against opencc -c s2tw.json:")
    phrases = compare(hans, ours(bench, "s2t", hans), s2tw)
    characters = compare(hans, ours(bench, "s2t-chars", hans), s2tw)
    report("ToTraditional (phrases first)", *phrases)
    report("plain first-candidate table", *characters)
    plain_wrong = characters[0] - characters[1]
    fixed = plain_wrong - (phrases[0] - phrases[1])
    if plain_wrong:
        print(f"  the phrase step settles {fixed} of the plain table's {plain_wrong} "
              f"disagreements ({fixed / plain_wrong:.1%})")

    print(f"Traditional -> Simplified, {sum(map(is_han, hant))} Han characters, "
          "against opencc -c tw2s.json:")
    report("ToSimplified (phrases first)", *compare(hant, ours(bench, "t2s", hant), tw2s))


if __name__ == "__main__":
    main()
