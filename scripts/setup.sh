#!/bin/bash
# Installs what is missing, builds, and then either starts the program or runs
# every test.
#   scripts/setup.sh run    build in Release and start the program from run/
#   scripts/setup.sh test   build and run every test (unit, end-to-end, sanitizers)
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-run}

build_packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-qpa-plugins
    libasound2-dev libsndfile1-dev fonts-liberation fontconfig qt6-translations-l10n)
test_packages=(xvfb xauth xdotool x11-utils x11-xkb-utils imagemagick python3-pyatspi at-spi2-core
    dbus-daemon libfaketime pulseaudio pulseaudio-utils libasound2-plugins sox
    appstream appstream-compose desktop-file-utils dpkg-dev file weston qt6-wayland fonts-urw-base35)

packages=("${build_packages[@]}")
[ "$mode" = test ] && packages+=("${test_packages[@]}")

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
        || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build

case "$mode" in
run)
    cd run
    exec ../build/vergas
    ;;
test)
    status=0
    ctest --test-dir build --output-on-failure || status=1
    # The unit tests once more with AddressSanitizer and UndefinedBehaviorSanitizer;
    # a leak or undefined behaviour fails the test that met it.
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVERGAS_SANITIZE=ON
    cmake --build build-asan
    UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-asan -L unit --output-on-failure || status=1
    exit $status
    ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
