#!/usr/bin/env bash
# Registers PROGRAM as the desktop's handler of "ostrelle:" links for this user: a desktop entry with
# x-scheme-handler/ostrelle in the user's applications folder, made the default for that type.
set -euo pipefail
cd "$(dirname "$0")/.."
program="$(realpath "${1:?usage: register-scheme.sh PROGRAM}")"
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$apps"
# The program path goes into the entry quoted, as the desktop-entry format asks for paths with blanks.
escaped=$(printf '%s' "$program" | sed -e 's/[\\"`$]/\\\\&/g' -e 's/[&|]/\\&/g')
sed "s|@PROGRAM@|\"$escaped\"|" shell/plugins/deep_link/ostrelle.desktop.in > "$apps/ostrelle.desktop"
command -v update-desktop-database > /dev/null && update-desktop-database "$apps" 2> /dev/null || true
xdg-mime default ostrelle.desktop x-scheme-handler/ostrelle
echo "ostrelle: $program now opens ostrelle: links ($apps/ostrelle.desktop)"
