#!/usr/bin/env bash
# Makes bench/data/text-<MB>MB.gbk and .utf8: about MB megabytes (10^6 bytes) of running Chinese
# text in GBK, cut at a line end, and the same text in UTF-8. The text is Debian's Simplified
# Chinese manual pages without their formatting requests, and the fortunes, repeated; what GBK
# cannot hold is dropped, so that both forms carry the same text. Made once; prints the paths.
#   bench/text_data.sh MB
set -euo pipefail
cd "$(dirname "$0")/.."
mb=$1
data=bench/data
gbk=$data/text-${mb}MB.gbk
mkdir -p "$data"
if [[ ! -s $gbk || ! -s ${gbk%.gbk}.utf8 ]]; then
    sample=$data/sample.gbk
    if [[ ! -s $sample ]]; then
        {
            for f in /usr/share/man/zh_CN/man*/*.gz; do zcat "$f"; done
            cat /usr/share/games/fortunes/*.u8
        } | sed -e "/^[.']/d" -e 's/\\f[BIRP1-4]//g' -e 's/\\-/-/g' | tr -d '\000\032' |
            iconv -f UTF-8 -t GBK -c >"$sample.tmp"
        mv "$sample.tmp" "$sample"
    fi
    python3 - "$sample" "$((mb * 1000000))" "$gbk.tmp" <<'PY'
import sys
sample, want, out = open(sys.argv[1], "rb").read(), int(sys.argv[2]), sys.argv[3]
with open(out, "wb") as f:
    while want > len(sample):
        f.write(sample)
        want -= len(sample)
    f.write(sample[:sample.rfind(b"\n", 0, want) + 1])
PY
    iconv -f GBK -t UTF-8 "$gbk.tmp" >"${gbk%.gbk}.utf8"
    mv "$gbk.tmp" "$gbk"
fi
echo "$gbk ${gbk%.gbk}.utf8"
