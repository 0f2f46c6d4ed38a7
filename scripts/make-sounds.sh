#!/bin/sh
# Regenerates the two cue sounds with sox. The results are committed, so this
# only needs running when the sounds are to change; -R keeps the output the
# same from run to run.
set -eu
cd "$(dirname "$0")/../sounds"
# End of a lesson: a soft rising major triad, like a small chime.
sox -R -n -r 44100 -c 1 -b 16 fl.wav \
    synth 0.55 pluck C5 pluck E5 pluck G5 delay 0 0.09 0.18 remix - \
    fade 0 0.55 0.25 norm -6
# End of a speed test: two falling bell strokes, clearly unlike the chime. Each
# stroke is a sine with a faint inharmonic partial (2.76 times the pitch, as in
# a bell) dying away on its own, so neither ends with a click.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
bell() { # NAME PITCH PARTIAL START
    sox -R -n -r 44100 -c 1 -b 16 "$tmp/$1.wav" \
        synth 0.35 sine "$2" sine "$3" remix 1v0.85,2v0.15 \
        fade l 0.004 0.35 0.33 pad "$4"
}
bell high 880 2429 0
bell low 659.26 1820 0.2
sox -R -m "$tmp/high.wav" "$tmp/low.wav" -b 16 fs.wav norm -6
