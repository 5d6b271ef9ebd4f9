#!/usr/bin/env bash
# Recording as broadcast against re-encoding, on one Icecast mount of program-like MP3
# (128 kbit/s, 44100 Hz stereo): first STATIONS stations copying the stream, with
# streamripper and ffmpeg -c copy recorders beside them; then ENCODERS stations
# re-encoding it to MP3 at 44100 Hz stereo 128 kbit/s, with ffmpeg/LAME recorders beside.
# MUSIC names an MP3 of that kind to use instead of record_bench's own program-like audio.
# usage: bench/copy_bench.sh [BUILD=build] [STATIONS=255] [ENCODERS=64] [SECONDS=90]
set -euo pipefail
build=${1:-build}; stations=${2:-255}; encoders=${3:-64}; secs=${4:-90}
music=()
if [ -n "${MUSIC:-}" ]; then music=("music=$MUSIC"); fi
echo "== as broadcast"
"$build/bin/record_bench" "$stations" "$secs" copy 4 "${music[@]}" || true
echo "== re-encoded"
"$build/bin/record_bench" "$encoders" "$secs" stereo44 4 "${music[@]}" || true
