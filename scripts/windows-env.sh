# Shared by scripts/windows and scripts/test: what the Windows build is made
# of and where its cross-built OpenSSL and Qt are kept. Sourced, not run.

WINDOWS_PACKAGES="g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 nsis
    dpkg-dev xz-utils perl make python3 qttranslations5-l10n xvfb"

# Debian's source packages the libraries are built from. A new version makes
# a new cache entry; the old one can be deleted.
OPENSSL_SOURCE_VERSION=3.0.20-1~deb12u2
QTBASE_SOURCE_VERSION=5.15.8+dfsg-11+deb12u3

MINGW_PREFIX=x86_64-w64-mingw32

OPENSSL_CONFIGURE=(mingw64 "--cross-compile-prefix=$MINGW_PREFIX-" shared no-tests)

# Only what Lintavo uses: widgets, network with OpenSSL linked in, the test
# library. Debian's source drops the tablet (wintab) headers.
QTBASE_CONFIGURE=(-xplatform win32-g++ -device-option "CROSS_COMPILE=$MINGW_PREFIX-"
    -release -shared -opensource -confirm-license -nomake examples -nomake tests
    -no-opengl -no-feature-tabletevent -no-dbus -no-icu
    -no-sql-db2 -no-sql-ibase -no-sql-mysql -no-sql-oci -no-sql-odbc -no-sql-psql
    -no-sql-sqlite -no-sql-sqlite2 -no-sql-tds
    -qt-zlib -qt-libpng -qt-libjpeg -qt-pcre -qt-freetype -qt-harfbuzz
    -openssl-linked)
OPENSSL_WINDOWS_LIBS="-lssl -lcrypto -lws2_32 -lcrypt32 -lgdi32 -ladvapi32 -luser32"

# In the home folder of the account (root's for CI), whatever HOME says.
LINTAVO_WINDOWS_CACHE=${LINTAVO_WINDOWS_CACHE:-$(getent passwd "$(id -un)" | cut -d: -f6)/.cache/lintavo-windows}

# The cross compiler's own package version, or nothing when it is missing.
mingw_compiler_version() {
    dpkg-query -W -f='${Version}' "g++-mingw-w64-x86-64-posix" 2>/dev/null || true
}

# One folder per set of versions and configure lines.
windows_deps_key() {
    {
        echo "openssl $OPENSSL_SOURCE_VERSION ${OPENSSL_CONFIGURE[*]}"
        echo "qtbase $QTBASE_SOURCE_VERSION ${QTBASE_CONFIGURE[*]} $OPENSSL_WINDOWS_LIBS"
        echo "compiler $(mingw_compiler_version)"
    } | sha256sum | cut -c1-16
}

# The compiler is part of the key: a script that installs it computes the
# folder again afterwards.
windows_deps_folder() {
    echo "$LINTAVO_WINDOWS_CACHE/qt${QTBASE_SOURCE_VERSION%%+*}-openssl${OPENSSL_SOURCE_VERSION%%-*}-$(windows_deps_key)"
}
WINDOWS_DEPS=$(windows_deps_folder)

# The stamp is written last, so a build cut short never counts as ready.
windows_deps_ready() {
    [ -n "$(mingw_compiler_version)" ] && [ -f "$WINDOWS_DEPS/complete" ]
}

WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver

# Wine sees this machine's root as drive Z:.
windows_path() {
    printf 'Z:%s' "${1//\//\\}"
}

# windows_env PREFIX: exports what a Windows program of this build needs under
# Wine (its own prefix, the DLLs of Qt, OpenSSL and the compiler) and makes
# the prefix once.
windows_env() {
    export WINEPREFIX=$1
    export WINEDEBUG=-all
    # No prompts to install Mono or Gecko, which nothing here needs.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    export WINE WINESERVER
    local dirs="$WINDOWS_DEPS/qt/bin $WINDOWS_DEPS/openssl/bin" dll path=""
    for dll in libstdc++-6.dll libwinpthread-1.dll; do
        dirs="$dirs $(dirname "$("$MINGW_PREFIX-g++-posix" -print-file-name=$dll)")"
    done
    for dll in $dirs; do
        path="$path${path:+;}$(windows_path "$dll")"
    done
    export WINEPATH=$path
    export QT_PLUGIN_PATH
    QT_PLUGIN_PATH=$(windows_path "$WINDOWS_DEPS/qt/plugins")
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        mkdir -p "$(dirname "$WINEPREFIX")"
        "$WINE" wineboot -i >/dev/null 2>&1
        "$WINESERVER" -w
    fi
    # Wine hides a name with a leading dot as Linux does; Windows hides only
    # what has the hidden attribute, and so does the prefix then.
    if ! grep -q '^"ShowDotFiles"="Y"' "$WINEPREFIX/user.reg"; then
        "$WINE" reg add 'HKCU\Software\Wine' /v ShowDotFiles /d Y /f >/dev/null 2>&1
        "$WINESERVER" -w
    fi
}

# start_display FOLDER: a private Xvfb display, exported as DISPLAY, for Wine's
# windows; FOLDER keeps its number and process id. Every Wine process of a
# prefix, from the first, must see the same display.
start_display() {
    local folder=$1
    : >"$folder/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$folder/display" >/dev/null 2>&1 &
    echo $! >"$folder/xvfb.pid"
    for _ in $(seq 100); do
        [ -s "$folder/display" ] && break
        sleep 0.1
    done
    if [ ! -s "$folder/display" ]; then
        echo "Xvfb did not start" >&2
        return 1
    fi
    export DISPLAY=":$(cat "$folder/display")"
}

# stop_display FOLDER: ends the display start_display made there, and the folder.
stop_display() {
    [ -s "$1/xvfb.pid" ] && kill "$(cat "$1/xvfb.pid")" 2>/dev/null
    rm -rf "$1"
}
