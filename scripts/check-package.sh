#!/usr/bin/env bash
# Builds Lirova for release, installs it into a staging folder and checks the
# install (every file, the desktop entry and AppStream validators, the
# installed program starting and painting), then builds the Debian package
# and checks its control file. Part of scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/package
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLIROVA_BUILD_TESTS=OFF -DLIROVA_BUILD_BENCHMARKS=OFF \
  -DLIROVA_BUILD_FUZZERS=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

work=$(mktemp -d "${TMPDIR:-/tmp}/lirova-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The install.
staging=$work/staging
cmake --install "$build" --prefix "$staging/usr" >/dev/null
for file in \
  bin/lirova \
  lib/lirova/lirova_curl.so \
  lib/lirova/lirova_mariadb.so \
  lib/lirova/lirova_media.so \
  lib/lirova/lirova_tags.so \
  share/applications/lirova.desktop \
  share/icons/hicolor/scalable/apps/lirova.svg \
  share/metainfo/org.lirova.lirova.metainfo.xml \
  share/lirova/schema.sql \
  share/lirova/create-feedback-db.sh \
  share/doc/lirova/settings.example.ini; do
  [ -f "$staging/usr/$file" ] || fail "the install has no $file"
done
[ -x "$staging/usr/share/lirova/create-feedback-db.sh" ] || fail "create-feedback-db.sh is not executable"
# Every module the build made is installed.
for module in $(find "$build/lib/lirova" -name '*.so' -printf '%f\n'); do
  [ -f "$staging/usr/lib/lirova/$module" ] || fail "the install has no module $module"
done
if readelf -d "$staging/usr/bin/lirova" | grep -Eq 'R(UN)?PATH'; then
  fail "the installed program still looks for libraries in the build tree"
fi
# libcurl, Connector/C and TagLib come with their modules, on first use, not at start.
if readelf -d "$staging/usr/bin/lirova" | grep -Eq 'NEEDED.*\[lib(curl|mariadb|tag)'; then
  fail "the installed program links libcurl, libmariadb or TagLib itself"
fi
desktop-file-validate "$staging/usr/share/applications/lirova.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$staging/usr/share/metainfo/org.lirova.lirova.metainfo.xml" >"$work/appstream" ||
  { cat "$work/appstream" >&2; fail "appstreamcli validate"; }
grep -q "^Icon=lirova$" "$staging/usr/share/applications/lirova.desktop" || fail "the desktop entry names another icon"
grep -q "release version=\"$version\"" "$staging/usr/share/metainfo/org.lirova.lirova.metainfo.xml" ||
  fail "the AppStream release is not version $version"

# The installed program starts, paints its window and ends by itself.
settings=$work/settings.ini
printf 'api_url = http://127.0.0.1:9\napi_host = 127.0.0.1:9\n' >"$settings"
chmod 600 "$settings"
mkdir -m 700 "$work/runtime"
if ! env -u LIROVA_API_URL LIROVA_SETTINGS="$settings" XDG_RUNTIME_DIR="$work/runtime" HOME="$work" \
  QT_QPA_PLATFORM=offscreen LIROVA_EXIT_WHEN_SHOWN=1 \
  timeout 60 "$staging/usr/bin/lirova" >"$work/run.log" 2>&1; then
  cat "$work/run.log" >&2
  fail "the installed program did not start and paint"
fi
[ "$("$staging/usr/bin/lirova" --version)" = "Lirova $version" ] || fail "lirova --version"

# The package.
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
deb=$build/lirova_${version}_$(dpkg --print-architecture).deb
if [ -f "$deb" ]; then
  [ "$(dpkg-deb -f "$deb" Package)" = lirova ] || fail "package name"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
  depends=$(dpkg-deb -f "$deb" Depends)
  # From dpkg-shlibdeps, then the run-time packages it cannot see.
  for needed in libc6 libqt6widgets6 libqt6multimedia6 libgstreamer1.0-0 libqt6dbus6 libtag1v5 \
    fonts-noto-cjk fonts-noto-color-emoji gstreamer1.0-plugins-good qt6-translations-l10n qt6-qpa-plugins qt6-wayland libqt6svg6 libcurl4 libmariadb3 libsqlite3-0; do
    [[ ", $depends," == *", $needed"[\ ,]* ]] || fail "Depends lacks $needed: $depends"
  done
  dpkg-deb -c "$deb" >"$work/contents"
  for module in lirova_curl lirova_mariadb lirova_media lirova_tags; do
    grep -q "\./usr/lib/lirova/$module\.so\$" "$work/contents" || fail "the package has no module $module"
  done
  grep -q '\./usr/share/applications/lirova\.desktop$' "$work/contents" || fail "the package has no desktop entry"
else
  fail "no package $deb"
fi

if [ "$failures" -gt 0 ]; then
  echo "install and package: $failures failures" >&2
  exit 1
fi
echo "install and package: $deb checked"
