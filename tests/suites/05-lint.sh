#!/usr/bin/env bash
# Lint: clang-format, clang-tidy and prettier over the tracked sources (the file sets of
# scripts/format.sh), one JUnit case per tool, and the tests of the test scripts themselves.
# Needs no display and no service.
# clang-tidy runs over the functional build's translation units (the folder suites 20, 30, 60 and
# 62 share); a translation unit that passed before with the same input, flags, checks and tool is
# not checked again (cache in $OSTRELLE_TIDY_CACHE, "off" to check every one).
set -uo pipefail
out="$1"
cd "$(dirname "$0")/../.."
repo="$PWD"
CLANG_FORMAT="${CLANG_FORMAT:-clang-format-14}"
CLANG_TIDY="${CLANG_TIDY:-clang-tidy-22}"
cache="${OSTRELLE_TIDY_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ostrelle/clang-tidy}"
jobs=$(nproc)
cases=()
failures=0

escape() { python3 -c 'import sys, html; sys.stdout.write(html.escape(sys.stdin.read()))'; }

# record NAME SECONDS [MESSAGE DETAILS_FILE]: one test case; a message makes it a failure.
record() {
  local name="$1" seconds="$2" message="${3:-}" details="${4:-/dev/null}" body=""
  if [ -n "$message" ]; then
    failures=$((failures + 1))
    echo "05-lint: $name: $message" >&2
    head -n 200 "$details" >&2
    body="<failure message=\"$(printf '%s' "$message" | escape)\">$(head -c 200000 "$details" | escape)</failure>"
  else
    echo "05-lint: $name: passed in ${seconds}s"
  fi
  cases+=("<testcase classname=\"lint\" name=\"$name\" time=\"$seconds\">$body</testcase>")
}

check_format() {
  local start=$SECONDS report="$out/clang-format.log"
  if ! command -v "$CLANG_FORMAT" > /dev/null; then
    echo "$CLANG_FORMAT is not installed" > "$report"
    record clang-format 0 "$CLANG_FORMAT is missing (scripts/install-deps.sh)" "$report"
    return
  fi
  scripts/format.sh --list cpp | xargs -0 -r -n 32 -P "$jobs" "$CLANG_FORMAT" --dry-run -Werror --style=file \
    > "$report" 2>&1
  local files
  files=$(grep -oE '^[^:]+:[0-9]+:[0-9]+: error' "$report" | cut -d: -f1 | sort -u | sed "s|^$repo/||")
  if [ -n "$files" ] || grep -q . "$report"; then
    { echo "Not formatted (scripts/format.sh formats them):"; echo "$files"; echo; cat "$report"; } > "$report.txt"
    record clang-format $((SECONDS - start)) "files not formatted: $(echo "$files" | grep -c .)" "$report.txt"
  else
    record clang-format $((SECONDS - start))
  fi
}

check_prettier() {
  local start=$SECONDS report="$out/prettier.log" status=0
  if ! scripts/format.sh --ensure-prettier > "$report" 2>&1; then
    record prettier $((SECONDS - start)) "could not install prettier (tools/prettier, npm ci)" "$report"
    return
  fi
  scripts/format.sh --list web | xargs -0 -r tools/prettier/node_modules/.bin/prettier --list-different \
    > "$report" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    { echo "Not formatted (scripts/format.sh formats them), or not parsed:"; cat "$report"; } > "$report.txt"
    record prettier $((SECONDS - start)) "files not formatted or not parsed: $(grep -c . "$report")" "$report.txt"
  else
    record prettier $((SECONDS - start))
  fi
}

# The key of one translation unit: the tool, the checks, its flags and every file it includes
# (listed by the compiler's dependency output), with the checkout's path taken out.
tidy_key() {
  python3 - "$1" <<'PY'
import hashlib, json, os, shlex, subprocess, sys
unit, repo = sys.argv[1], os.environ["repo"]
entry = next(e for e in json.load(open("build/functional/compile_commands.json")) if e["file"] == unit)
args = entry.get("arguments") or shlex.split(entry["command"])
if "-o" in args:
    at = args.index("-o")
    del args[at:at + 2]
args = [a for a in args[1:] if a not in ("-c", unit)]
deps = subprocess.run(["clang++", *args, "-M", "-MG", "-MT", "x", unit], cwd=entry["directory"], check=True,
                      capture_output=True, text=True).stdout
key = hashlib.sha256(os.environ["tidy_identity"].encode())
key.update(" ".join(args).replace(repo, "@repo@").encode())
for dep in sorted(set(deps.replace("\\\n", " ").split()[1:])):
    path = os.path.join(entry["directory"], dep)
    key.update(b"\0" + os.path.normpath(path).replace(repo, "@repo@").encode() + b"\0")
    if os.path.isfile(path):
        with open(path, "rb") as f:
            key.update(hashlib.sha256(f.read()).digest())
print(key.hexdigest())
PY
}
export -f tidy_key
# -Wno-deprecated-declarations: this clang flags libstdc++ 12's own use of get_temporary_buffer in
# std::stable_sort; g++ in the functional build, with warnings as errors, still reports any
# deprecated declaration our code uses.
tidy_flags="--extra-arg=-Wno-deprecated-declarations"
tidy_identity="$("$CLANG_TIDY" --version 2>&1; echo "$tidy_flags"; cat .clang-tidy)"
export CLANG_TIDY repo tidy_flags tidy_identity

# Checks one translation unit; prints nothing when it passes.
tidy_one() {
  local file="$1" log key=""
  log="$out/tidy/$(echo "${file#"$repo"/}" | tr / _).log"
  if [ "$cache" != off ] && key=$(tidy_key "$file") && [ -f "$cache/$key" ]; then return 0; fi
  # shellcheck disable=SC2086
  if "$CLANG_TIDY" -p build/functional --quiet $tidy_flags --header-filter="^$repo/(src|shell|platform|context|tests|bench|emulators)/" \
    "$file" > "$log" 2>&1; then
    if [ "$cache" != off ] && [ -n "$key" ]; then mkdir -p "$cache" && touch "$cache/$key"; fi
    rm -f "$log"
  else
    echo "$file"
  fi
}
export -f tidy_one
export out cache

check_tidy() {
  local start=$SECONDS report="$out/clang-tidy.log"
  mkdir -p "$out/tidy"
  if ! command -v "$CLANG_TIDY" > /dev/null; then
    echo "$CLANG_TIDY is not installed" > "$report"
    record clang-tidy 0 "$CLANG_TIDY is missing (scripts/install-deps.sh)" "$report"
    return
  fi
  # The same configuration as the functional suites, so the folder is shared rather than rebuilt.
  if ! OSTRELLE_BUILD_LOG_DIR="$out" scripts/build-config.sh functional --generated > "$report" 2>&1; then
    record clang-tidy $((SECONDS - start)) "could not configure build/functional or generate its sources" "$report"
    return
  fi
  # Our own translation units: tracked sources that the build compiles (generated ones are not ours).
  # The tests' units stay out: each costs as much as a product unit (the same heavy headers) and a
  # cold run on two cores must stay within a few minutes.
  python3 - > "$out/tidy/units.txt" <<'PY'
import json, os, subprocess
tracked = {os.path.realpath(p) for p in subprocess.check_output(["git", "ls-files", "*.c", "*.cc", "*.cpp", ":!tests/"], text=True).split()}
for entry in json.load(open("build/functional/compile_commands.json")):
    if os.path.realpath(entry["file"]) in tracked:
        print(entry["file"])
PY
  local failed
  failed=$(xargs -r -P "$jobs" -I{} bash -c 'tidy_one "$1"' _ {} < "$out/tidy/units.txt" | sort)
  local units
  units=$(grep -c . "$out/tidy/units.txt")
  if [ -n "$failed" ]; then
    {
      echo "Findings (every warning is an error; .clang-tidy lists the checks):"
      cat "$out"/tidy/*.log | grep -E ': (warning|error): ' | sed "s|^$repo/||" | sort -u
      echo
      cat "$out"/tidy/*.log
    } > "$report.txt"
    record clang-tidy $((SECONDS - start)) "translation units with findings: $(echo "$failed" | grep -c .) of $units" \
      "$report.txt"
  else
    record clang-tidy $((SECONDS - start))
  fi
}

# The CI scripts' own tests (tests/scripts/), one case.
check_scripts() {
  local start=$SECONDS report="$out/scripts.log"
  if timeout 120 python3 -m unittest discover -s tests/scripts -p '*_test.py' > "$report" 2>&1; then
    record scripts $((SECONDS - start))
  else
    record scripts $((SECONDS - start)) "tests of the CI scripts failed (tests/scripts/)" "$report"
  fi
}

check_scripts
check_format
check_prettier
check_tidy

cat > "$out/lint.xml" <<XML
<testsuites><testsuite name="lint" tests="${#cases[@]}" failures="$failures">$(printf '%s' "${cases[@]}")</testsuite></testsuites>
XML
[ "$failures" -eq 0 ]
