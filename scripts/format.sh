#!/usr/bin/env bash
# Formats the tracked sources in place: clang-format (the committed .clang-format) for C and C++,
# prettier (the committed .prettierrc, version pinned in tools/prettier) for the web client and
# the local service. tests/suites/05-lint.sh checks exactly these files.
#   scripts/format.sh            format everything
#   scripts/format.sh --list cpp|web
#                                print the file set, NUL-separated (used by the lint suite)
set -euo pipefail
cd "$(dirname "$0")/.."

# The formatting is what clang-format 14 makes of .clang-format; another version breaks lines differently.
CLANG_FORMAT="${CLANG_FORMAT:-clang-format-14}"

cpp_files() { git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.cxx' '*.h' '*.hh' '*.hpp' '*.hxx'; }

web_files() {
  local folder ext patterns=()
  for folder in web emulators contract; do
    for ext in ts tsx mts cts js mjs cjs vue; do patterns+=("$folder/*.$ext"); done
  done
  git ls-files -z -- "${patterns[@]}"
}

# Installs prettier from tools/prettier's lockfile; npm ci runs again only when the lockfile changed.
ensure_prettier() {
  local dir=tools/prettier stamp=tools/prettier/node_modules/.ostrelle-lock-sha want
  want=$(sha256sum "$dir/package-lock.json" | cut -d' ' -f1)
  if [ ! -x "$dir/node_modules/.bin/prettier" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$want" ]; then
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
    echo "$want" > "$stamp"
  fi
}

case "${1:-}" in
  --list)
    case "${2:-}" in
      cpp) cpp_files ;;
      web) web_files ;;
      *) echo "usage: $0 --list cpp|web" >&2; exit 2 ;;
    esac
    exit 0 ;;
  --ensure-prettier) ensure_prettier; exit 0 ;;
  "") ;;
  *) echo "usage: $0 [--list cpp|web]" >&2; exit 2 ;;
esac

command -v "$CLANG_FORMAT" > /dev/null || { echo "format: $CLANG_FORMAT is missing (scripts/install-deps.sh)" >&2; exit 1; }
ensure_prettier
cpp_files | xargs -0 -r -n 32 -P "$(nproc)" "$CLANG_FORMAT" -i --style=file
web_files | xargs -0 -r tools/prettier/node_modules/.bin/prettier --write --log-level=warn
echo "format: done; review with git diff"
