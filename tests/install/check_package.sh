#!/usr/bin/env bash
# Builds the Debian package into a scratch folder and lets lintian judge it:
# any error fails, warnings are printed.
# Usage: check_package.sh CPACK BUILD_DIR VERSION
set -euo pipefail
cpack=$1 build=$2 version=$3
source "$(dirname "$0")/common.sh"
need dpkg-shlibdeps file lintian

start=$SECONDS
"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1 \
  || { cat "$scratch/cpack.log"; fail "cpack failed"; }
debs=("$scratch"/sidereon_"$version"_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { ls -l "$scratch"; fail "no sidereon_${version}_*.deb"; }
echo "== $(basename "${debs[0]}") ($((SECONDS - start)) s)"

# Solve needs astrometry.net and its index files: recommended, the narrower
# fields' indexes suggested, next to the CJK fonts.
recommends=$(dpkg-deb -f "${debs[0]}" Recommends)
suggests=$(dpkg-deb -f "${debs[0]}" Suggests)
echo "Recommends: $recommends"
echo "Suggests: $suggests"
for package in "fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei" astrometry.net \
               astrometry-data-tycho2-10-19; do
  [[ ", $recommends, " == *", $package, "* ]] || fail "the package does not recommend $package"
done
for package in astrometry-data-tycho2-07 astrometry-data-tycho2-08 astrometry-data-tycho2-09 parallel; do
  [[ ", $suggests, " == *", $package, "* ]] || fail "the package does not suggest $package"
done

# The command line and the links capture programs are given as ASTAP's.
contents=$(dpkg-deb -c "${debs[0]}")
for entry in "./usr/bin/sidereon-cli" "./usr/share/man/man1/sidereon-cli.1.gz" \
             "./usr/lib/sidereon/astap -> ../../bin/sidereon-cli" \
             "./usr/lib/sidereon/astap_cli -> ../../bin/sidereon-cli"; do
  grep -qF -- "$entry" <<<"$contents" || fail "the package does not hold $entry"
done

# Exit code 2 means tags at error level (found below by their E: lines),
# 1 is lintian itself failing.
rc=0
lintian "${debs[0]}" >"$scratch/lintian.log" 2>&1 || rc=$?
cat "$scratch/lintian.log"
echo "== cpack and lintian took $((SECONDS - start)) s"
(( rc != 1 )) || fail "lintian could not check the package (exit code $rc)"
if grep -q '^E:' "$scratch/lintian.log"; then
  fail "lintian reports errors"
fi
