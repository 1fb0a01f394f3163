#!/usr/bin/env bash
# Installs the Debian packages Lirova needs; does nothing when they are there.
#   install-deps.sh run    what building and running the application need
#   install-deps.sh test   that, and what the tests, benchmarks and fuzzers need
set -euo pipefail

set_name=${1:-test}

run_packages=(
  build-essential cmake pkg-config git
  qt6-base-dev qt6-multimedia-dev libqt6multimedia6 qt6-qpa-plugins qt6-wayland libqt6svg6 qt6-translations-l10n
  gstreamer1.0-plugins-good gstreamer1.0-plugins-base gstreamer1.0-libav
  # the player plays song after song through GStreamer's playbin itself
  libgstreamer1.0-dev
  libcurl4-openssl-dev libicu-dev nlohmann-json3-dev zlib1g-dev libtag1-dev
  libmariadb-dev mariadb-server mariadb-client
  libsqlite3-dev
  libcpp-httplib-dev
  fonts-noto-cjk fonts-noto-color-emoji xvfb xauth xdg-user-dirs xdg-utils
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  tinyproxy hyperfine curl dbus libglib2.0-bin
  desktop-file-utils appstream dpkg-dev file libsndfile1-dev xcompmgr
  # the window under a headless Wayland compositor and an X11 window manager;
  # what screen readers see, through AT-SPI
  weston openbox at-spi2-core python3-gi gir1.2-atspi-2.0
  # the gap benchmark records a private sound server's null sink
  pulseaudio pulseaudio-utils gstreamer1.0-pulseaudio
)

case $set_name in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
