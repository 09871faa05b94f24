#!/usr/bin/env bash
# Builds cfitsio, libpng, libtiff and wcslib from Debian's sources as static
# libraries with libFuzzer's coverage instrumentation, ASan and UBSan, so that
# the fuzz targets can steer into the decoders and wcslib's header parser
# instead of only noticing their crashes.
#
#   scripts/fuzz-libs.sh [DIR]        (default: build-fuzzlibs)
#
# Leaves DIR/prefix with lib/ and include/; then
#   SIDEREON_FUZZ_LIBS=DIR/prefix scripts/fuzz.sh build-fuzz-instrumented fits
# links the fuzz targets against it (the normal build keeps Debian's libraries).
#
# Sources come from Debian's source packages of the versions installed here
# (apt-get source with a private deb-src list under DIR/apt; the system's apt
# configuration is not touched). When that exact version is no longer in the
# archive, the archive's current one of the same release is taken; when the
# Debian packaging cannot be had but the upstream tarball can, that is built
# unpatched. Each fallback is said on the terminal and written to
# DIR/prefix/SOURCES. FUZZ_LIBS_SOURCES=FOLDER uses already downloaded files
# (.dsc, .orig.tar.*, .debian.tar.*) from FOLDER before asking the archive.
#   CC             compiler (default clang)
#   FUZZ_JOBS      build jobs (default 2)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build-fuzzlibs}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
jobs=${FUZZ_JOBS:-2}
export CC=${CC:-clang}
# No shift-base check: these C libraries shift bytes into the sign bit
# (cfitsio's Rice decoder does it for every negative first pixel, which is
# valid data). C leaves that undefined, but GCC, which builds Debian's
# libraries, defines it as two's complement, as C++20 does.
flags="-g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=shift-base"
prefix=$dir/prefix
src=$dir/src
downloads=$dir/downloads
mkdir -p "$prefix" "$src" "$downloads"
: >"$prefix/SOURCES"

note() {
  echo "fuzz-libs: $*" >&2
  echo "$*" >>"$prefix/SOURCES"
}

# Binary package installed here -> its source package and version.
source_of() {
  dpkg-query -W -f='${source:Package} ${source:Version}\n' "$1" 2>/dev/null || true
}

# A private deb-src list: the release and its updates, plus the security
# archive, where the current builds of libtiff and libpng come from.
apt_opts=()
apt_ready=0
prepare_apt() {
  [ $apt_ready -eq 1 ] && return 0
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  mkdir -p "$dir/apt/lists/partial"
  cat >"$dir/apt/deb-src.sources" <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: $codename-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  mkdir -p "$dir/apt"
  apt_opts=(-o "Dir::Etc::sourcelist=$dir/apt/deb-src.sources" -o Dir::Etc::sourceparts=-
    -o "Dir::State::Lists=$dir/apt/lists")
  apt-get "${apt_opts[@]}" update >"$dir/apt/update.log" 2>&1 || { cat "$dir/apt/update.log"; return 1; }
  apt_ready=1
}

# Downloads (or copies) the source package PKG into DIR/downloads and prints
# the version it got: VERSION itself if it can be had, else the newest other
# Debian revision of the same upstream release that the archive still serves.
have_package() {
  ls "$downloads/${1}_${2#*:}.dsc" "$downloads/${1}_${2#*:}".debian.tar.* >/dev/null 2>&1
}
fetch() {
  local pkg=$1 version=$2 upstream=${2%-*}
  upstream=${upstream#*:}
  cd "$downloads"
  if [ -n "${FUZZ_LIBS_SOURCES:-}" ]; then
    cp -n "$FUZZ_LIBS_SOURCES"/"${pkg}_${upstream}"* . 2>/dev/null || true
  fi
  if have_package "$pkg" "$version"; then
    echo "$version"
    return 0
  fi
  prepare_apt >&2 || true
  local candidates candidate
  candidates=$( (echo "$version"
    apt-cache "${apt_opts[@]}" showsrc "$pkg" 2>/dev/null | sed -n 's/^Version: //p' | grep -F "$upstream-" | sort -Vr
    ls "${pkg}_${upstream}"-*.dsc 2>/dev/null | sed -e "s/^${pkg}_//" -e 's/\.dsc$//' | sort -Vr) | awk '!seen[$0]++')
  for candidate in $candidates; do
    if have_package "$pkg" "$candidate" \
      || apt-get "${apt_opts[@]}" source --download-only "$pkg=$candidate" >>"$dir/apt/$pkg.log" 2>&1; then
      [ "$candidate" = "$version" ] || note "$pkg $version cannot be downloaded; building Debian's $candidate instead"
      echo "$candidate"
      return 0
    fi
  done
  # The packaging may be missing while the upstream tarball is there.
  ls "${pkg}_${upstream}".orig.tar.* >/dev/null 2>&1 && { echo "$version"; return 0; }
  echo "could not download the source of $pkg:" >&2
  tail -n 5 "$dir/apt/$pkg.log" >&2
  return 1
}

# Unpacks PKG VERSION into DIR/src/PKG with Debian's patches applied, or the
# plain upstream tarball when the Debian packaging is missing.
unpack() {
  local pkg=$1 version=$2 upstream=${2%-*}
  upstream=${upstream#*:}
  local out=$src/$pkg
  rm -rf "$out"
  cd "$downloads"
  local dsc=${pkg}_${version#*:}.dsc debian
  debian=$(ls "${pkg}_${version#*:}".debian.tar.* 2>/dev/null | head -n1 || true)
  if [ -f "$dsc" ] && [ -n "$debian" ] && dpkg-source --no-check -x "$dsc" "$out" >"$dir/$pkg-unpack.log" 2>&1; then
    note "$pkg $version: Debian source package, Debian's patches applied"
    return 0
  fi
  local orig
  orig=$(ls "${pkg}_${upstream}".orig.tar.* 2>/dev/null | head -n1 || true)
  if [ -z "$orig" ]; then
    echo "no source for $pkg $version in $downloads" >&2
    return 1
  fi
  note "$pkg $version: Debian's packaging could not be had; building upstream $upstream from $orig without Debian's patches"
  mkdir -p "$out"
  tar -xf "$orig" -C "$out" --strip-components=1
}

cmake_build() {
  local name=$1
  shift
  local build=$dir/build-$name
  rm -rf "$build"
  cmake -S "$src/$name" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_C_COMPILER="$CC" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON "$@" >"$dir/$name-configure.log" 2>&1 \
    || { tail -n 30 "$dir/$name-configure.log"; return 1; }
  cmake --build "$build" -j"$jobs" >"$dir/$name-build.log" 2>&1 || { tail -n 30 "$dir/$name-build.log"; return 1; }
  cmake --install "$build" >"$dir/$name-install.log" 2>&1 || { tail -n 30 "$dir/$name-install.log"; return 1; }
}

# The Fortran wrappers stay out: nothing here calls them, and Debian's patch
# for them expects the cfortran package's header instead of the bundled one.
build_cfitsio() {
  sed -i '/^ *f77_wrap1\.c f77_wrap2\.c f77_wrap3\.c f77_wrap4\.c$/d' "$src/cfitsio/CMakeLists.txt"
  cmake_build cfitsio -DUSE_CURL=OFF -DUSE_PTHREADS=OFF -DUSE_BZIP2=OFF -DTESTS=OFF -DUTILS=OFF
}

build_libpng() {
  cmake_build libpng1.6 -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DPNG_HARDWARE_OPTIMIZATIONS=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_EXECUTABLES=ON
}

# Only the codecs the program can expect in astronomical TIFFs (deflate,
# LZW, PackBits, JPEG) and that are instrumented or ours; the others stay
# out so that every line of the library the fuzzer sees is instrumented.
build_tiff() {
  cmake_build tiff -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF -Dcxx=OFF \
    -Dzlib=ON -Djpeg=ON -Dlibdeflate=OFF -Djbig=OFF -Dlerc=OFF -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF \
    -Dold-jpeg=ON -Djpeg12=OFF
}

# wcslib's build wants autoconf (its "+ds" source has no configure script)
# and flex; neither is needed for the C library alone: its modules and the
# lexers upstream ships pre-generated (C/flexed) are compiled directly, with
# the wcsconfig.h configure would write here.
build_wcslib() {
  local from=$src/wcslib/C build=$dir/build-wcslib
  rm -rf "$build"
  mkdir -p "$build" "$prefix/include/wcslib" "$prefix/lib"
  local version
  version=$(sed -n 's/^AC_INIT(\[WCSLIB\], \[\([0-9.]*\)\].*/\1/p' "$src/wcslib/configure.ac")
  printf '#define HAVE_WCSLIB_VERSION\n#define WCSLIB_VERSION %s\n#define HAVE_SINCOS 1\n#define WCSLIB_INT64 long long int\n' \
    "${version:-7}" >"$build/wcsconfig.h"
  local modules=() file base
  for file in "$from"/*.c; do
    base=$(basename "$file" .c)
    [ "$base" = getwcstab ] || modules+=("$file")
  done
  for file in "$from"/*.l; do
    modules+=("$from/flexed/$(basename "$file" .l).c")
  done
  printf '%s\n' "${modules[@]}" | xargs -P "$jobs" -I{} sh -c \
    'exec $0 $1 -I"$2" -I"$3" -c "{}" -o "$2/$(basename "{}" .c).o"' "$CC" "$flags" "$build" "$from" \
    >"$dir/wcslib-build.log" 2>&1 || { tail -n 30 "$dir/wcslib-build.log"; return 1; }
  rm -f "$prefix/lib/libwcs.a"
  ar rcs "$prefix/lib/libwcs.a" "$build"/*.o
  cp "$from"/*.h "$build/wcsconfig.h" "$prefix/include/wcslib/"
  note "wcslib: compiled without its configure script, lexers from upstream's pre-generated C/flexed"
}

for pair in cfitsio:libcfitsio10 libpng1.6:libpng16-16 tiff:libtiff6 wcslib:libwcs7; do
  pkg=${pair%%:*}
  binary=${pair#*:}
  read -r source version < <(source_of "$binary") || true
  if [ -z "${version:-}" ]; then
    echo "$binary is not installed; install it first (scripts/install-deps.sh)" >&2
    exit 1
  fi
  [ "$source" = "$pkg" ] || { echo "$binary comes from $source, expected $pkg" >&2; exit 1; }
  got=$(fetch "$pkg" "$version")
  unpack "$pkg" "$got"
  echo "== building $pkg $got"
  case $pkg in
    cfitsio) build_cfitsio ;;
    libpng1.6) build_libpng ;;
    tiff) build_tiff ;;
    wcslib) build_wcslib ;;
  esac
done

for lib in libcfitsio.a libpng16.a libtiff.a libwcs.a; do
  [ -f "$prefix/lib/$lib" ] || { echo "$prefix/lib/$lib was not built" >&2; exit 1; }
done
echo "== instrumented libraries in $prefix:"
cat "$prefix/SOURCES"
echo "link the fuzz targets against them with"
echo "  SIDEREON_FUZZ_LIBS=$prefix scripts/fuzz.sh BUILD_DIR [TARGET...]"
