# Shared by scripts/run, scripts/test, scripts/bench, scripts/fuzz and scripts/package:
# installs what is missing from Debian's packages and builds. Sourced, not run.

LINTAVO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_PACKAGES="g++ make cmake qtbase5-dev qtbase5-dev-tools libqt5network5 libssl3 openssl zlib1g-dev"
# What the window needs on a desktop: Qt's own texts in Chinese and a font
# with Chinese glyphs.
DESKTOP_PACKAGES="qttranslations5-l10n fonts-wqy-microhei"
# The smoke test's X server and the tools it looks at the window with.
DISPLAY_TEST_PACKAGES="xvfb xdotool x11-utils imagemagick"
# clang builds the sanitizer pass and the fuzz targets; it brings its
# sanitizer runtime and libFuzzer only with a package it merely recommends,
# and the symbolizer, without which no leak suppression matches a frame,
# only with llvm-14.
CLANG_PACKAGES="clang libclang-rt-14-dev llvm-14"
# The sanitize test preset in CMakePresets.json names it for the sanitizers.
LLVM_SYMBOLIZER=/usr/lib/llvm-14/bin/llvm-symbolizer
# Making the Debian package and checking it: man-db checks the manual page,
# python3 redraws the icons to compare them with the committed ones.
PACKAGE_PACKAGES="dpkg-dev file lintian man-db desktop-file-utils appstream python3"

missing_packages() {
    local pkg missing=""
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" \
            || missing="$missing $pkg"
    done
    echo "$missing"
}

# ensure_packages PKG...: installs the missing ones as root, or says how.
ensure_packages() {
    local missing
    missing=$(missing_packages "$@")
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        local command="apt-get install -y --no-install-recommends$missing"
        echo "Lintavo needs these Debian packages:$missing" >&2
        # A minimal Debian has no sudo; su asks for root's password instead.
        if command -v sudo >/dev/null; then
            echo "Install them with:  sudo $command" >&2
        else
            echo "Install them as root with:  su -c '$command'" >&2
        fi
        exit 1
    fi
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    # The packages are tools for these scripts: a server among them (nginx)
    # must not start as a system service while it is installed.
    local guard=""
    if [ ! -e /usr/sbin/policy-rc.d ]; then
        guard=/usr/sbin/policy-rc.d
        printf '#!/bin/sh\nexit 101\n' >"$guard"
        chmod +x "$guard"
        trap 'rm -f /usr/sbin/policy-rc.d' EXIT
    fi
    apt-get update -qq
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $missing >/dev/null
    if [ -n "$guard" ]; then
        rm -f "$guard"
        trap - EXIT
    fi
}

cpu_count() {
    nproc 2>/dev/null || echo 2
}

# The CMakePresets.json preset of a build folder: build/ is "default",
# build-NAME/ is NAME, and the installer check's folder is a Windows build.
preset_for() {
    case $(basename "$1") in
    build) echo default ;;
    build-windows-check) echo windows ;;
    *) basename "$1" | sed 's/^build-//' ;;
    esac
}

# build DIR TARGET [CMAKE ARGS...]: configures once from the folder's preset
# (again when ARGS are given), then builds what changed.
build() {
    local dir=$1 target=$2
    shift 2
    if [ ! -f "$dir/CMakeCache.txt" ] || [ $# -gt 0 ]; then
        (cd "$LINTAVO_ROOT" && cmake --preset "$(preset_for "$dir")" -B "$dir" "$@" >/dev/null)
    fi
    cmake --build "$dir" --target "$target" --parallel "$(cpu_count)"
}
