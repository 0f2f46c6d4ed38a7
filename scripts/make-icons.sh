#!/bin/sh
# Redraws the program icon and the About emblem with ImageMagick and
# rsvg-convert: a keyboard
# key "F" with the home-row bump a touch typist finds by feel. The results are
# committed, so this only needs running when the pictures are to change. The
# scalable icon, vergas.svg, is the same key drawn by hand on the same 64-unit
# grid in the same colours: a change to the picture goes into both.
set -eu
cd "$(dirname "$0")/../icons"
font=/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf

# key SIZE OUT: draws the key on a SIZE x SIZE transparent square.
key() {
    s=$1
    # Coordinates are given on a 64-unit grid and scaled to the size.
    u() { echo "$1 * $s / 64" | bc; }
    convert -size "${s}x${s}" xc:none \
        -fill '#404040' -draw "roundrectangle $(u 2),$(u 4) $(u 61),$(u 62) $(u 8),$(u 8)" \
        -fill '#a0a0a0' -draw "roundrectangle $(u 2),$(u 2) $(u 61),$(u 57) $(u 8),$(u 8)" \
        -fill '#f0f0f0' -draw "roundrectangle $(u 8),$(u 5) $(u 55),$(u 49) $(u 6),$(u 6)" \
        -fill '#000080' -font "$font" -pointsize "$(u 38)" -gravity north \
        -annotate "+0+$(u 5)" F \
        -gravity northwest -fill '#707070' -draw "rectangle $(u 24),$(u 43) $(u 39),$(u 45)" \
        "$2"
}

# The emblem is drawn large: the About box stretches it to its picture frame.
key 128 png32:vergas-emblem.png
# The program icon: 32 x 32 in 16 colours.
key 32 miff:- | convert - -colors 16 png8:vergas-32.png

# The sizes a panel, a task bar or a launcher asks for, rendered from
# the scalable icon (rsvg-convert, Debian's librsvg2-bin).
sizes="16 22 24 48 64 128 256"
for s in $sizes; do
    rsvg-convert -w "$s" -h "$s" vergas.svg -o "vergas-$s.png"
done

for f in vergas-emblem.png vergas-32.png $(for s in $sizes; do echo "vergas-$s.png"; done); do
    mogrify -strip "$f"
done
