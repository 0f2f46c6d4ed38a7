#!/bin/bash
# Installs what is missing, builds, and then either starts the program or runs
# every test. Everything it builds or writes goes into build folders.
#   scripts/setup.sh run    build the program alone in Release and start it in build/run/
#   scripts/setup.sh build  the same build without starting the program
#   scripts/setup.sh test   build everything and run every test (unit, end-to-end,
#                           packaging, sanitizers), side by side
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-run}

build_packages=(cmake ninja-build g++ pkgconf qt6-base-dev qt6-qpa-plugins qt6-wayland
    libasound2-dev libsndfile1-dev libxcb1-dev fonts-liberation fontconfig qt6-translations-l10n)
test_packages=(xvfb xauth xdotool x11-utils x11-xkb-utils imagemagick python3-pyatspi at-spi2-core
    dbus-daemon libfaketime pulseaudio pulseaudio-utils libasound2-plugins sox
    pipewire pipewire-bin wireplumber libspa-0.2-modules pipewire-pulse
    appstream appstream-compose desktop-file-utils dpkg-dev file weston fonts-urw-base35
    lintian debhelper mmdebstrap openbox python3-xlib orca speech-dispatcher python3-speechd procps locales
    libx11-dev libxtst-dev libxdamage-dev libwayland-dev plasma-wayland-protocols libxkbcommon-dev
    gnome-shell mutter xwayland kwin-wayland breeze sway grim x11-xserver-utils wtype
    strace clang libclang-rt-dev bubblewrap)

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

# The user seat flows run the program in the locales of our users; a locale
# that is not generated falls back to C, which is not what users run.
generate_locales() {
    local wanted=(ru_RU.UTF-8 en_US.UTF-8) missing_locales=() name available
    available=$(locale -a 2>/dev/null || true)
    for name in "${wanted[@]}"; do
        grep -qix "${name/UTF-8/utf8}" <<<"$available" || missing_locales+=("$name")
    done
    [ ${#missing_locales[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    for name in "${missing_locales[@]}"; do
        $sudo sed -i "s/^# *${name//./\\.} /${name} /" /etc/locale.gen
    done
    $sudo locale-gen
}

jobs=$(nproc)
case "$mode" in
run | build)
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
    cmake --build build
    [ "$mode" = build ] && exit 0
    cd build/run
    exec ../vergas
    ;;
test)
    generate_locales
    # Warnings are errors here, so that CI stops on a new one; Debian's
    # hardening flags, so that the program tested is the one packed.
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DVERGAS_WERROR=ON \
        -DVERGAS_DEB_BUILDFLAGS=ON
    cmake --build build
    # The unit tests once more with AddressSanitizer and UndefinedBehaviorSanitizer;
    # a leak or undefined behaviour fails the test that met it. That build
    # runs beside the other tests at the lowest priority, so that it never
    # takes the processors from the end-to-end flows, which keep time; its
    # tests follow it, at the usual priority, as they keep time too.
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
        -DVERGAS_SANITIZE=ON -DVERGAS_WERROR=ON >/dev/null
    status=0
    (nice -n 19 cmake --build build-asan &&
        UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-asan -L unit -j 4 \
            --output-on-failure) >build-asan/test.log 2>&1 &
    sanitized=$!
    # A desktop's tests each run a whole compositor, and the screen reader's
    # answer its own clock; all keep time. Beside every other test they
    # starve each other of the processors: they follow the rest, four at a
    # time.
    timekeeping='gnome|kwin|sway|orca'
    ctest --test-dir build -j "$jobs" -LE "$timekeeping" --output-on-failure || status=1
    # One more try for an entry of these that fails: under GNOME 43 Orca at
    # times misses a menu the keyboard opened (e2e_gnome_byear_menu_commands,
    # about one run in three), a fault of the flows that is not mended yet;
    # the failed try's output stays in the log.
    ctest --test-dir build -j 4 -L "$timekeeping" --output-on-failure --repeat until-pass:2 || status=1
    wait "$sanitized" || status=1
    echo "With the sanitizers (build-asan/):"
    cat build-asan/test.log
    exit $status
    ;;
*)
    echo "usage: $0 run|build|test" >&2
    exit 2
    ;;
esac
