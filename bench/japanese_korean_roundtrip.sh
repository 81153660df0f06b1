#!/usr/bin/env bash
# Japanese and Korean text converted exactly. Debian's Japanese manual pages (manpages-ja) and
# its Korean manual pages and FAQ (man-db and others, debian-faq-ko), each UTF-8 text, are encoded
# with iconv into Shift_JIS (code page 932: iconv's CP932), EUC-JP and EUC-KR (code page 949:
# iconv's CP949). A text with no exact form in an encoding (Korean in Shift_JIS, or a character
# iconv writes as a look-alike) is left out of it and counted. qinghe-cli then converts the files
# of each encoding, its encoding detected:
#   - to UTF-8 into a folder, and in place: each result must be exactly the text its file was
#     made from;
#   - kept in its encoding, in place: each file must stay exactly as it was.
# A file whose encoding detection cannot tell is skipped with its reason, never guessed: counted
# apart, and left as it was in place. Where qinghe-cli names the encodings (--from/--to sjis,
# eucjp, euckr), each file is also converted named, where none may be skipped, and each text is
# written in the encoding from UTF-8, which must give iconv's bytes. Charset declarations are
# kept (--keep-declarations), so that a page's text is compared as it is.
#
#   bench/japanese_korean_roundtrip.sh [path/to/qinghe-cli]
#
# Without a path, qinghe-cli is built in Release in build-bench/. Needs the packages
# manpages-ja and debian-faq-ko. Works in bench/data/japanese-korean/ (git-ignored). Exits 1
# when any file came out otherwise than it should.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $# -gt 0 ]]; then
    cli=$(realpath "$1")
else
    cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQINGHE_BUILD_UI=OFF >/dev/null
    cmake --build build-bench -j2 --target qinghe-cli >/dev/null
    cli=$(realpath build-bench/cli/qinghe-cli)
fi
for package in manpages-ja debian-faq-ko; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        echo "needs the package $package" >&2
        exit 2
    fi
done

python3 - "$cli" bench/data/japanese-korean <<'PY'
import glob, gzip, os, shutil, subprocess, sys

cli, work = sys.argv[1], sys.argv[2]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)

# The texts, by a flat name: every file valid UTF-8 with something beyond ASCII.
texts = {}
def add(language, path):
    raw = gzip.open(path).read() if path.endswith(".gz") else open(path, "rb").read()
    raw = raw.replace(b"\0", b"").replace(b"\x1a", b"")
    try:
        raw.decode("utf-8")
    except UnicodeDecodeError:
        return
    if max(raw, default=0) >= 0x80:
        rel = os.path.relpath(path, "/usr/share").replace("/", "_")
        texts[f"{language}_{rel}.txt"] = raw
for path in sorted(glob.glob("/usr/share/man/ja/man*/*.gz")):
    add("ja", path)
for path in sorted(glob.glob("/usr/share/man/ko/man*/*.gz") +
                   glob.glob("/usr/share/doc/debian/FAQ/debian-faq.ko.txt.gz") +
                   glob.glob("/usr/share/doc/debian/FAQ/ko/*.html")):
    add("ko", path)

def iconv(data, source, target):
    done = subprocess.run(["iconv", "-f", source, "-t", target], input=data,
                          capture_output=True)
    return done.stdout if done.returncode == 0 else None

def run(*args):
    return subprocess.run([cli, "-q", "--keep-declarations", *args], capture_output=True)

def names_encodings():
    probe = os.path.join(work, "probe.txt")
    open(probe, "wb").write(b"a\n")
    return run("--from", "sjis", "--detect", probe).returncode != 2

named = names_encodings()
wrong = 0
print(f"{len(texts)} texts ({sum(n.startswith('ja_') for n in texts)} Japanese, "
      f"{sum(n.startswith('ko_') for n in texts)} Korean), "
      f"{sum(map(len, texts.values())) / 1e6:.1f} MB of UTF-8")
for iconv_name, name in [("CP932", "sjis"), ("EUC-JP", "eucjp"), ("CP949", "euckr")]:
    source = os.path.join(work, name)
    os.makedirs(source)
    encoded = {}
    for file, text in texts.items():
        data = iconv(text, "UTF-8", iconv_name)
        if data is not None and iconv(data, iconv_name, "UTF-8") == text:
            encoded[file] = data
            open(os.path.join(source, file), "wb").write(data)

    def check(what, results, may_skip):
        global wrong
        exact = skipped = bad = 0
        for file, want in results:
            got = open(file, "rb").read() if os.path.exists(file) else None
            if got == want:
                exact += 1
            elif may_skip and got in (None, encoded[os.path.basename(file)]):
                skipped += 1
            else:
                bad += 1
                if bad <= 3:
                    print(f"    not as it should be: {file}")
        wrong += bad
        print(f"  {what}: {exact} exact, {skipped} skipped (encoding not told), {bad} wrong")

    print(f"{name} ({iconv_name}): {len(encoded)} files, "
          f"{sum(map(len, encoded.values())) / 1e6:.1f} MB; "
          f"{len(texts) - len(encoded)} texts have no exact form in it")
    folder = os.path.join(work, name + "-utf8")
    run("--to", "utf8", "--no-bom", "-o", folder, source)
    check("detected, to UTF-8 into a folder",
          [(os.path.join(folder, f), texts[f]) for f in encoded], True)
    for what, to, expected in [("detected, to UTF-8 in place", "utf8", texts),
                               ("detected, kept in place", "keep", encoded)]:
        place = os.path.join(work, f"{name}-{to}-in-place")
        shutil.copytree(source, place)
        run("--to", to, "--no-bom", "-i", place)
        check(what, [(os.path.join(place, f), expected[f]) for f in encoded], True)
    if named:
        folder = os.path.join(work, name + "-named")
        run("--from", name, "--to", "utf8", "--no-bom", "-o", folder, source)
        check("named, to UTF-8 into a folder",
              [(os.path.join(folder, f), texts[f]) for f in encoded], False)
        originals = os.path.join(work, name + "-from-utf8")
        os.makedirs(originals)
        for file in encoded:
            open(os.path.join(originals, file), "wb").write(texts[file])
        folder = os.path.join(work, name + "-written")
        run("--from", "utf8", "--to", name, "-o", folder, originals)
        check("written from UTF-8, as iconv writes it",
              [(os.path.join(folder, f), encoded[f]) for f in encoded], False)
if not named:
    print("(qinghe-cli does not name these encodings yet: the named conversions were not run)")
sys.exit(1 if wrong else 0)
PY
