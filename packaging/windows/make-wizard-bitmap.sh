#!/usr/bin/env bash
# Remakes packaging/windows/wizard.bmp, the picture on the left of the installer's first and last
# pages (164 x 314, as the pages show it at 96 DPI): the program's icon on a light green field
# with its name, drawn with ImageMagick and the Noto CJK faces. The icon is the one a native
# build draws (target picture_files).
#   packaging/windows/make-wizard-bitmap.sh [path/to/qinghe.ico]
set -euo pipefail
icon=$(realpath "${1:-$(dirname "$0")/../../build/ui/qt/qinghe.ico}")
cd "$(dirname "$0")"
# The largest picture of the icon; its background is the field's top colour, so that it sits in
# the field as a tile.
convert -size 164x314 'gradient:rgb(236,248,230)-rgb(196,228,184)' \
    \( "${icon}[3]" -resize 132x132 \) -geometry +16+28 -composite \
    -gravity north -font Noto-Sans-CJK-SC-Bold -fill 'rgb(46,110,52)' -pointsize 30 \
    -annotate +0+178 青禾 \
    -font Noto-Sans-CJK-SC -fill 'rgb(70,120,72)' -pointsize 14 -annotate +0+222 文件编码转换器 \
    -colors 256 -type palette -compress none BMP3:wizard.bmp
echo "wrote packaging/windows/wizard.bmp"
