#!/bin/sh
# Regenerates the two cue sounds with sox. The results are committed, so this
# only needs running when the sounds are to change.
set -eu
cd "$(dirname "$0")/../sounds"
# End of a lesson: a soft rising major triad, like a small chime.
sox -n -r 44100 -c 1 -b 16 fl.wav \
    synth 0.55 pluck C5 pluck E5 pluck G5 delay 0 0.09 0.18 remix - \
    fade 0 0.55 0.25 norm -6
# End of a speed test: two short falling bell tones, clearly unlike the chime.
sox -n -r 44100 -c 1 -b 16 fs.wav \
    synth 0.35 sine A5 sine E5 delay 0 0.18 remix - \
    fade 0.005 0.5 0.2 pad 0 0.05 norm -6
