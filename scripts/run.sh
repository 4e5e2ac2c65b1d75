#!/usr/bin/env bash
set -euo pipefail
echo "ostrelle: the desktop shell is not built yet, so there is no window to open." >&2
exit 1
