#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what lands there.
# Usage: check_install.sh CMAKE BUILD_DIR APP_ID VERSION
set -euo pipefail
cmake=$1 build=$2 id=$3 version=$4
source "$(dirname "$0")/common.sh"
need desktop-file-validate appstreamcli gzip

prefix=$scratch/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 \
  || { cat "$scratch/install.log"; fail "cmake --install failed"; }

expected=(
  bin/sidereon
  bin/sidereon-cli
  share/applications/$id.desktop
  share/metainfo/$id.metainfo.xml
  share/icons/hicolor/scalable/apps/$id.svg
  share/man/man1/sidereon.1.gz
  share/man/man1/sidereon-cli.1.gz
  share/doc/sidereon/copyright
  share/doc/sidereon/changelog.gz
)
for n in 16 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${n}x${n}/apps/$id.png")
done
for f in "${expected[@]}"; do
  [[ -f $prefix/$f ]] || fail "not installed: $f"
done
[[ -x $prefix/bin/sidereon ]] || fail "bin/sidereon is not executable"
[[ -x $prefix/bin/sidereon-cli ]] || fail "bin/sidereon-cli is not executable"
# The names capture programs are given as ASTAP's: links to sidereon-cli.
for name in astap astap_cli; do
  link=$prefix/lib/sidereon/$name
  [[ -L $link && $(readlink "$link") == ../../bin/sidereon-cli && -x $link ]] \
    || fail "lib/sidereon/$name is not a working link to bin/sidereon-cli"
done
# The command line needs no widgets, so no display stack beyond Qt Gui's pictures.
if ldd "$prefix/bin/sidereon-cli" | grep -q 'libQt6Widgets'; then
  fail "bin/sidereon-cli links Qt Widgets"
fi
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/sidereon-cli" --version \
  | grep -qx "sidereon-cli $version" || fail "sidereon-cli --version without a display"

desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
grep -qx 'Exec=sidereon %f' "$desktop" || fail "desktop entry: unexpected Exec line"
grep -qx "Icon=$id" "$desktop" || fail "desktop entry: Icon is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" \
  || fail "metainfo: launchable is not $id.desktop"
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo: no release $version"

gzip -t "$prefix/share/man/man1/sidereon.1.gz" || fail "manual page: bad gzip"
gzip -dc "$prefix/share/man/man1/sidereon.1.gz" | grep -q "^\.TH SIDEREON 1 .*sidereon $version" \
  || fail "manual page: no title line with version $version"
gzip -dc "$prefix/share/man/man1/sidereon-cli.1.gz" | grep -q "^\.TH SIDEREON-CLI 1 .*sidereon $version" \
  || fail "sidereon-cli's manual page: no title line with version $version"

echo "== desktop-file-validate"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
echo "== appstreamcli validate"
appstreamcli validate --no-net --explain "$metainfo" || fail "appstreamcli validate"
echo "OK: $((${#expected[@]})) files installed and valid"
