#!/usr/bin/env bash
# Builds the Debian package from a build tree, unpacks it into a temporary root and
# checks what an administrator meets: the unpacked programs run on the packaged
# language files, systemd accepts both units, lintian finds no error.
# Usage: check_package.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) ||
    fail "cpack: $(cat "$work/cpack.log")"
deb=$(echo "$work"/out/tidewell_"$version"_*.deb)
[ -f "$deb" ] || fail "no package in $work/out"
root=$work/root
dpkg-deb -x "$deb" "$root"

depends=$(dpkg-deb -f "$deb" Depends)
for needed in adduser libmp3lame0 libqt6core6 libmicrohttpd12 libprometheus-cpp-core1.0 libsystemd0; do
    [[ $depends == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done

# The unpacked program finds the language files in share/tidewell, seen from its bin.
daemon=$root/usr/bin/tidewelld
[ ! -e "$root/usr/bin/tidewell.English.lng" ] || fail "language files beside the program"
[ "$("$daemon" --version)" = "Quorvane Tidewell $version" ] || fail "--version"
cat >"$work/good.ini" <<'INI'
[Settings]
HTTPPort=0
[Channel0]
Name=Jazz
URL=http://radio.example/jazz
FileDir=Jazz
Mode=2
Driver=MPEG Layer-3 Encoder (LAME)
Codec=138
Bitrate=44100
Channels=2
INI
out=$("$daemon" --check-config --config "$work/good.ini") || fail "sound settings: $out"
[ -z "$out" ] || fail "sound settings: $out"
sed -e 's/^Channels=2/Channels=1/' -e 's/^HTTPPort=0/Language=German.lng/' \
    "$work/good.ini" >"$work/bad.ini"
status=0
out=$("$daemon" --check-config --config "$work/bad.ini") || status=$?
expected='[Settings] Language="German.lng" has no language file: English.lng is used
[Channel0] Codec=138 (128 kBit/s, 44100 Hz, Stereo) does not fit Bitrate=44100 Channels=1: Codec=124 (128 kBit/s, 44100 Hz, Mono) does'
[ "$status" -eq 1 ] || fail "--check-config exit status $status for a faulty file"
[ "$out" = "$expected" ] || fail "--check-config said: $out"

# systemd accepts both units, every line of them, with the packaged program and manual
# page in their places (here below the unpacked root; a template is verified as an
# instance).
units=$root/lib/systemd/system
grep -qx 'ExecStart=/usr/bin/tidewelld --config /etc/tidewell/tidewell.ini' \
    "$units/tidewelld.service" || fail "ExecStart of tidewelld.service"
# The program tells systemd when it is ready and feeds a watchdog.
for unit in tidewelld.service tidewelld@.service; do
    grep -qx 'Type=notify' "$units/$unit" || fail "Type of $unit"
    grep -qx 'WatchdogSec=[0-9]*' "$units/$unit" || fail "WatchdogSec of $unit"
done
for file in tidewell-rules.yml tidewell-scrape.yml; do
    [ -f "$root/usr/share/tidewell/prometheus/$file" ] || fail "$file not installed"
done
sed "s|=/usr/bin/|=$root/usr/bin/|" "$units/tidewelld.service" >"$work/tidewelld.service"
sed "s|=/usr/bin/|=$root/usr/bin/|" "$units/tidewelld@.service" >"$work/tidewelld@check.service"
verify=$(MANPATH=$root/usr/share/man: systemd-analyze verify "$work/tidewelld.service" \
    "$work/tidewelld@check.service" 2>&1) || fail "systemd-analyze: $verify"
[ -z "$verify" ] || fail "systemd-analyze: $verify"

# Errors fail; warnings and notes are shown in the test's log.
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian found errors"
echo "package $deb checked"
