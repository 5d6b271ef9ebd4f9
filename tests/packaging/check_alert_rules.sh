#!/usr/bin/env bash
# The shipped Prometheus files as Prometheus reads them: the alert rules pass promtool's
# checks and fire as tidewell-rules-test.yml expects; the example configuration is
# valid with the rules where it expects them.
# Usage: check_alert_rules.sh SOURCE_DIR
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rules=$src/packaging/prometheus/tidewell-rules.yml

promtool check rules "$rules"
promtool test rules "$src/tests/packaging/tidewell-rules-test.yml"
mkdir -p "$work/prometheus"
printf 'secret\n' >"$work/prometheus/tidewell.password"
sed -e "s|/usr/share/tidewell/prometheus/tidewell-rules.yml|$rules|" \
    -e "s|/etc/prometheus/tidewell.password|$work/prometheus/tidewell.password|" \
    "$src/packaging/prometheus/tidewell-scrape.yml" >"$work/prometheus.yml"
promtool check config "$work/prometheus.yml"
