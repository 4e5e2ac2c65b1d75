#!/usr/bin/env bash
# Writes the test suites' settings for the local service and prints the file's path: the committed
# emulators/settings.json with every port moved up by $OSTRELLE_TEST_PORT_OFFSET (default 10000),
# every loopback address on one of those ports with it, and the local AI's "[[tool NAME]]" markers
# honoured (off in the committed settings: typed text starts no tool).
# The suites that start the service, and the web build they embed, all read this one file, so a
# program kept open by `make run` (on the committed ports) and a test run never meet. A second test
# run beside the first takes another offset.
set -euo pipefail
cd "$(dirname "$0")/.."
offset="${OSTRELLE_TEST_PORT_OFFSET:-10000}"
mkdir -p build
out="$PWD/build/test-settings-$offset.json"
python3 - emulators/settings.json "$offset" "$out" <<'PY'
import json, os, re, sys
source, offset, out = sys.argv[1], sys.argv[2], sys.argv[3]
if not offset.isdigit() or int(offset) == 0:
    sys.exit("test-settings.sh: OSTRELLE_TEST_PORT_OFFSET must be a positive whole number, not %r" % offset)
with open(source) as text:
    settings = json.load(text)
for name, port in settings["ports"].items():
    moved = port + int(offset)
    if moved > 65535:
        sys.exit("test-settings.sh: the %s port %d moved by %s is beyond 65535" % (name, port, offset))
    settings["ports"][name] = moved
settings.setdefault("ai", {})["toolMarkers"] = True
# An address of the settings on one of the local ports (the web app's, its redirect addresses)
# follows its port.
moves = {port: settings["ports"][name] for name, port in json.load(open(source))["ports"].items()}
local = re.compile(r"^(https?://(?:127\.0\.0\.1|localhost)):(\d+)(?=/|$)")
def follow(value):
    if isinstance(value, dict):
        return {key: follow(item) for key, item in value.items()}
    if isinstance(value, list):
        return [follow(item) for item in value]
    if isinstance(value, str):
        return local.sub(lambda m: "%s:%d" % (m.group(1), moves.get(int(m.group(2)), int(m.group(2)))), value)
    return value
settings = {key: (value if key == "ports" else follow(value)) for key, value in settings.items()}
wanted = json.dumps(settings, indent=2) + "\n"
# Rewritten only when it changed, and whole: a suite may be reading it.
if not os.path.exists(out) or open(out).read() != wanted:
    with open(out + ".tmp", "w") as text:
        text.write(wanted)
    os.replace(out + ".tmp", out)
PY
echo "$out"
