#!/usr/bin/env bash
# Soak run of the recorder on a small file system that fills up and frees again.
#
#   sudo bench/soak.sh MINUTES [STATIONS=32] [BUILD=build]
#
# Runs the real tidewelld with STATIONS stations on a local Icecast mount (FFmpeg source,
# a tone) for MINUTES, recording into a size-limited tmpfs (Available=64 MiB). Meanwhile a
# helper leaves that file system free for 5.5 minutes, then fills it up but for 2 MiB for
# 2.5 (so that writes fail before the once-a-minute disk check sees the low space), and the
# stream server is stopped for 15 s every 4.5 minutes. At the end, after a SIGTERM:
#   - every minute in which the server sent audio and space was available is covered by
#     exactly one file of every station, and each file holds the audio its tag claims;
#   - every file ends with its 128-byte tag;
#   - nothing on the file system outside Root changed.
# FREE_PERIOD, FILL_PERIOD and RESTART_PERIOD (seconds) change these rhythms.
# Needs root (mount), icecast2, ffmpeg, ffprobe and python3. Exit code 0 when all hold.
set -euo pipefail

minutes=${1:?usage: soak.sh MINUTES [STATIONS] [BUILD]}
stations=${2:-32}
build=${3:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
daemon=$here/$build/bin/tidewelld
available_mb=64
[ "$(id -u)" = 0 ] || { echo "soak.sh needs root: it mounts a tmpfs" >&2; exit 2; }
[ -x "$daemon" ] || { echo "no $daemon: build first" >&2; exit 2; }
export TZ=UTC # tags hold local times; UTC keeps them comparable with the event log

work=$(mktemp -d /tmp/tidewell-soak.XXXXXX)
disk=$work/disk
root=$disk/Record
events=$work/events.log
# 64 kbit/s mono is 0.48 MB a minute per station; room for all of it plus the limit.
size_mb=$((available_mb + 96 + minutes * stations / 2))
mkdir -p "$disk" "$work/ice"
chmod 0755 "$work" # Icecast runs as its own user and reads its folder here
mount -t tmpfs -o "size=${size_mb}m,mode=0755" tmpfs "$disk"
pids=()
cleanup() {
    for pid in "${pids[@]}" $(cat "$work/source.pid" "$work/server.pid" 2>/dev/null); do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    umount "$disk" 2>/dev/null || true
}
trap cleanup EXIT
log() { echo "$(date +%s) $*" >>"$events"; }

# Things the recorder must leave alone: beside Root, and reachable from it by a link.
mkdir -p "$disk/outside/empty" "$root"
echo keep >"$disk/outside/keep.txt"
ln -s "$disk/outside" "$root/link-to-outside"
snapshot() {
    find "$disk" -mindepth 1 -path "$root" -prune -o -path "$disk/ballast" -prune -o \
        -printf '%p %y %s %T@\n' | sort
}
snapshot >"$work/outside.before"

# The stream server: Icecast 2 with an FFmpeg source on one mount.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
chmod 0777 "$work/ice"
cat >"$work/ice/icecast.xml" <<EOF
<icecast>
  <limits><clients>$((stations + 8))</clients><sources>2</sources></limits>
  <authentication><source-password>hackme</source-password>
    <admin-user>admin</admin-user><admin-password>adminpw</admin-password></authentication>
  <hostname>127.0.0.1</hostname>
  <listen-socket><port>$port</port><bind-address>127.0.0.1</bind-address></listen-socket>
  <paths><basedir>/usr/share/icecast2</basedir><logdir>$work/ice</logdir>
    <webroot>/usr/share/icecast2/web</webroot><adminroot>/usr/share/icecast2/admin</adminroot>
    <pidfile>$work/ice/icecast.pid</pidfile></paths>
  <logging><accesslog>-</accesslog><errorlog>error.log</errorlog><loglevel>2</loglevel></logging>
  <security><changeowner><user>icecast2</user><group>icecast</group></changeowner></security>
</icecast>
EOF
server_up() {
    icecast2 -c "$work/ice/icecast.xml" >/dev/null 2>&1 &
    echo $! >"$work/server.pid"
    local up=0
    for _ in $(seq 50); do
        (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null && { up=1; break; }
        sleep 0.2
    done
    [ "$up" = 1 ] || { echo "the stream server did not start" >&2; exit 1; }
    ffmpeg -nostdin -loglevel error -re -f lavfi -i sine=frequency=440:sample_rate=44100 \
        -ac 2 -c:a libmp3lame -b:a 128k -content_type audio/mpeg -f mp3 \
        "icecast://source:hackme@127.0.0.1:$port/live.mp3" &
    echo $! >"$work/source.pid"
    sleep 2
    log server-up
}
# The processes may belong to another shell of this script: found by their pid files.
server_down() {
    log server-down
    kill "$(cat "$work/source.pid")" "$(cat "$work/server.pid")" 2>/dev/null || true
    while kill -0 "$(cat "$work/server.pid")" 2>/dev/null; do sleep 0.2; done
}

# Settings: every station records the mount at 64 kbit/s, 22050 Hz mono.
codec=$("$daemon" --list-codecs --rate 22050 --channels 1 | awk -F'\t' '/64 kBit/ {print $2}')
driver=$("$daemon" --list-codecs --rate 22050 --channels 1 | head -1 | cut -f1)
{
    printf '[Settings]\nRoot=%s\nHTTPPort=0\nAvailable=%d\nRemEmpDir=1\n' "$root" "$available_mb"
    printf 'FileNames=RR\\yyyy-mm-dd\\HH-NN-SS\n'
    for i in $(seq 0 $((stations - 1))); do
        printf '[Channel%d]\nName=S%d\nFileDir=S%d\nURL=http://127.0.0.1:%d/live.mp3\nMode=2\n' \
            "$i" "$i" "$i" "$port"
        printf 'Driver=%s\nCodec=%s\nBitrate=22050\nChannels=1\nSaveFiles=30\n' "$driver" "$codec"
    done
} >"$work/tidewell.ini"

# Leaves the disk free for a while, then fills it for a while: 2 MiB stay, which the
# stations fill within seconds, before the disk check notices the low space.
# An 8-minute cycle puts every fill half a minute away from the disk checks.
free_period=${FREE_PERIOD:-330}
fill_period=${FILL_PERIOD:-150}
restart_period=${RESTART_PERIOD:-270}
filler() {
    while true; do
        sleep "$free_period"
        local free=$(($(stat -f -c '%a*%S' "$disk")))
        local ballast=$((free - 2 * 1048576))
        if [ "$ballast" -gt 0 ]; then
            fallocate -l "$ballast" "$disk/ballast" && log fill
        fi
        sleep "$fill_period"
        rm -f "$disk/ballast"
        log free
    done
}
# Stops the stream server for 15 s every few minutes.
restarter() {
    while true; do
        sleep "$restart_period"
        server_down
        sleep 15
        server_up
    done
}

server_up
log start
"$daemon" --config "$work/tidewell.ini" 2>"$work/tidewelld.log" &
daemon_pid=$!
pids+=("$daemon_pid")
filler &
pids+=($!)
restarter &
pids+=($!)
sleep $((minutes * 60)) &
wait $! # a signal to this script ends the wait at once
log stop
kill "${pids[1]}" "${pids[2]}" 2>/dev/null || true
rm -f "$disk/ballast"
kill -TERM "$daemon_pid"
wait "$daemon_pid" || echo "tidewelld exited with $?"
server_down
snapshot >"$work/outside.after"

echo "work folder: $work (events, tidewelld.log, recordings until the unmount)"
python3 - "$root" "$events" "$stations" "$work" <<'EOF'
import os, subprocess, sys, datetime as dt

root, events_file, stations, work = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
events = [(int(t), what) for t, what in (l.split() for l in open(events_file))]
start = next(t for t, w in events if w == "start")
stop = next(t for t, w in events if w == "stop")

def spans(begin, end):
    out, opened = [], None
    for t, w in events:
        if w == begin: opened = t
        if w == end and opened is not None: out.append((opened, t)); opened = None
    if opened is not None: out.append((opened, stop))
    return out

fills, downs = spans("fill", "free"), spans("server-down", "server-up")
# A minute counts when the server sent audio through it (and was back 45 s before, time to
# reconnect) and space was there: the guard may need a minute and a tick to resume.
def expected(m):
    return all(m + 60 <= a or m >= b + 75 for a, b in fills) and \
           all(m + 60 <= a or m >= b + 45 for a, b in downs)
minutes = [m for m in range((start + 119) // 60 * 60, stop - 60, 60) if expected(m)]

def tag_of(path):
    with open(path, "rb") as f:
        f.seek(0, 2)
        if f.tell() < 128: return None
        f.seek(-128, 2)
        tag = f.read(128)
    if not tag.startswith(b"TAG"): return None
    a, b = tag[3:33].split(b"\0")[0].decode().split("-")
    day = dt.datetime.strptime(tag[63:93].split(b"\0")[0].decode(), "%Y.%m.%d")
    begin = day + dt.timedelta(hours=int(a[:2]), minutes=int(a[3:5]), seconds=int(a[6:8]))
    end = day + dt.timedelta(hours=int(b[:2]), minutes=int(b[3:5]), seconds=int(b[6:8]))
    if end < begin: end += dt.timedelta(days=1)
    epoch = dt.datetime(1970, 1, 1)
    return (begin - epoch).total_seconds(), (end - epoch).total_seconds()

def duration(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration",
                          "-of", "csv=p=0", path], capture_output=True, text=True).stdout
    try: return float(out.strip())
    except ValueError: return 0.0

problems, files = [], 0
for s in range(stations):
    spans_of_files = []
    for folder, _, names in os.walk(os.path.join(root, "S%d" % s)):
        for name in names:
            path = os.path.join(folder, name)
            files += 1
            tag = tag_of(path)
            if tag is None:
                problems.append("no tag: %s" % path); continue
            begin, end = tag
            down = sum(max(0, min(end, b) - max(begin, a)) for a, b in downs + fills)
            got = duration(path)
            if got > end - begin + 3 or got < end - begin - down - 5:
                problems.append("%s: %.0f s of audio, its tag says %.0f s" % (path, got, end - begin))
            spans_of_files.append((begin, end))
    for m in minutes:
        covering = [f for f in spans_of_files if f[0] <= m + 1 and f[1] >= m + 59]
        touching = [f for f in spans_of_files if f[0] < m + 59 and f[1] > m + 1]
        if len(covering) != 1 or len(touching) != 1:
            problems.append("S%d: minute %s in %d files (%d touch it)" % (
                s, dt.datetime.utcfromtimestamp(m).strftime("%H:%M"), len(covering), len(touching)))

before = open(os.path.join(work, "outside.before")).read()
after = open(os.path.join(work, "outside.after")).read()
if before != after:
    problems.append("the file system outside Root changed")
print("%d stations, %d files, %d minutes expected in each, %d low-space and %d server-down spans"
      % (stations, files, len(minutes), len(fills), len(downs)))
for p in problems[:40]: print("  " + p)
print("%d problems" % len(problems))
sys.exit(1 if problems else 0)
EOF
