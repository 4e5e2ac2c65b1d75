#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent and non-interactive:
# it asks apt only for what is missing, and refreshes the lists when they are absent or stale.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  # every build configuration compiles through ccache: the desktop update checks' second build takes
  # the functional build's objects, and a kept cache spares later runs the unchanged units
  ccache
  # lld links the large test programs several times faster than the default linker
  lld
  # lint suite: formatting and static checks (the versions .clang-format and .clang-tidy are written for);
  # clang-tidy 22 leaves system headers out of its matching, which halves the cold lint on two cores
  clang-format-14 clang-tidy-22
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # chunk encoder and its tests and benchmark
  libvorbis-dev libogg-dev vorbis-tools
  # embedded-asset table: Brotli streams and SHA-256 script hashes
  libbrotli-dev libssl-dev
  # JSON, logging, HTTP client
  nlohmann-json3-dev libspdlog-dev libcurl4-openssl-dev
  # audio capture and its functional tests
  pulseaudio pulseaudio-utils libpulse-dev espeak-ng sox
  # desktop shell: toolkit, web view, icon decoding; its end-to-end suite under Xvfb
  libgtk-3-dev libwebkit2gtk-4.1-dev libpng-dev xvfb xauth x11-utils xdotool imagemagick
  # the web client inside the program, driven by WebKit's own WebDriver server
  webkit2gtk-driver
  # emoji in colour (channel emoji in the side navigation), in the program and in Chromium
  fonts-noto-color-emoji
  # a window manager, so the title bar's minimise and maximise have something to answer them
  openbox
  # shell plugins: updater signatures, download and archive
  minisign libsodium-dev zlib1g-dev
  # web client build, its unit tests and the browser its end-to-end tests drive
  nodejs chromium
  # local storage, AI and search service
  libcpp-httplib-dev libsqlite3-dev zlib1g-dev
  pocketsphinx pocketsphinx-en-us pocketsphinx-testdata libpocketsphinx-dev libsphinxbase-dev libsoxr-dev
  # tools the scripts use
  python3 curl ca-certificates procps xdg-utils valgrind
  # local service (emulators, callables, their tests); better-sqlite3 builds with build-essential
  nodejs
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
if [ -z "$(ls -A /var/lib/apt/lists 2>/dev/null | grep -v -e lock -e partial)" ]; then
  $SUDO apt-get update -qq
fi
echo "Installing: ${missing[*]}"
if ! $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"; then
  # Stale lists name versions the mirror no longer has; refresh once and retry.
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
