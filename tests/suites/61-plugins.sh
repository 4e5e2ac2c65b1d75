#!/usr/bin/env bash
# Shell plugins against real parts: the updater with a local release server on 127.0.0.1 and
# Debian's minisign tool; the scheme registration with the desktop's own xdg-mime.
set -euo pipefail
out="$1"
cd "$(dirname "$0")/../.."
command -v minisign > /dev/null || { echo "61-plugins: minisign is not installed (scripts/install-deps.sh)" >&2; exit 1; }
# The functional build's plugin tests (suite 20 runs the updater's there too; the unit ones also run
# under both sanitizers in suites 70 and 71).
OSTRELLE_BUILD_LOG_DIR="$out" scripts/build-config.sh functional plugin_updater_tests plugin_unit_tests
ctest --test-dir build/functional -R '^(Updater|Opener|SingleInstance|Fs|PathScope)' -j"$(nproc)" --timeout 120 \
  --output-on-failure --output-junit "$out/plugins.xml"

# The desktop entry: xdg-mime must name it as the handler of our scheme.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
  scripts/register-scheme.sh build/functional/tests/plugins/plugin_unit_tests > /dev/null
handler=$(HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" xdg-mime query default x-scheme-handler/ostrelle)
result=passed
[ "$handler" = "ostrelle.desktop" ] && grep -q '^MimeType=x-scheme-handler/ostrelle;$' "$home/data/applications/ostrelle.desktop" \
  || result=failed
cat > "$out/scheme.xml" <<XML
<testsuites><testsuite name="scheme" tests="1"><testcase classname="plugins.scheme" name="the desktop entry handles ostrelle links">$( [ $result = failed ] && echo "<failure message=\"xdg-mime answered '$handler'\"/>" )</testcase></testsuite></testsuites>
XML
[ $result = passed ]
