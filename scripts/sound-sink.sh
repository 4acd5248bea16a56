#!/usr/bin/env bash
# Writes DIR/alsa.conf: a sound device that takes what a game plays into DIR/sound.raw (a file
# per stream: sound.raw, sound.raw.0001, ...; 16-bit stereo at 44100 Hz as played), heard by
# nobody. Point TARNFLY_ALSA_CONFIG at it. DIR is made absolute, since the game runs elsewhere.
set -euo pipefail
[ $# -eq 1 ] || {
    echo "usage: $0 DIR" >&2
    exit 2
}
dir=$(cd "$1" && pwd)
cat >"$dir/alsa.conf" <<ALSA
pcm.!default {
    type file
    slave.pcm "tarnfly_sink"
    file "$dir/sound.raw"
    format raw
    truncate false
}
pcm.tarnfly_sink {
    type null
}
ALSA
