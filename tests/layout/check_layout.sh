#!/usr/bin/env bash
# The house drawn from its includes: every folder of the program includes
# only itself and folders listed above it in the README's layout table, the
# core includes no Qt, every program folder is in the table, and none holds
# more than 30 % of the program's source lines.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root"

# The program's folders in the README's order: rows "| `name/` | `sidereon_…`".
mapfile -t order < <(sed -n 's/^| `\([a-z/]*\)\/` | `sidereon_[a-z_]*`.*/\1/p' README.md)
[[ ${#order[@]} -gt 0 ]] || { echo "no layout table in README.md"; exit 1; }
declare -A rank
for i in "${!order[@]}"; do rank[${order[$i]}]=$i; done

core=(geometry notation plate session skywcs editing centroid)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Every folder holding program sources must be in the table, and vice versa.
mapfile -t folders < <(find "${order[@]%%/*}" -name '*.cpp' -o -name '*.h' 2>/dev/null | xargs -n1 dirname | sort -u)
for f in "${folders[@]}"; do
  [[ -n ${rank[$f]+x} ]] || fail "$f/ holds sources but is not in the README's layout table"
done
for f in "${order[@]}"; do
  [[ -d $f ]] || fail "$f/ is in the README's layout table but does not exist"
done

total=0
declare -A lines
for f in "${order[@]}"; do
  n=$(find "$f" -maxdepth 1 \( -name '*.cpp' -o -name '*.h' \) -exec cat {} + 2>/dev/null | wc -l)
  lines[$f]=$n
  total=$((total + n))
done

for f in "${order[@]}"; do
  # Includes of our own headers ("folder/file.h") name the folder they come from.
  while IFS= read -r hit; do
    file=${hit%%:*}
    header=$(sed -n 's/.*#include "\([^"]*\)".*/\1/p' <<<"${hit#*:}")
    target=$(dirname "$header")
    [[ $target == . || $target == "$f" ]] && continue
    if [[ -z ${rank[$target]+x} ]]; then
      fail "$file includes $header from outside the program's folders"
    elif ((rank[$target] >= rank[$f])); then
      fail "$file includes $header: $target/ is not above $f/ in the layout table"
    fi
  done < <(grep -H '^#include "' "$f"/*.cpp "$f"/*.h 2>/dev/null || true)

  for c in "${core[@]}"; do
    if [[ $f == "$c" ]] && grep -l '^#include <Q' "$f"/*.cpp "$f"/*.h 2>/dev/null; then
      fail "$f/ is core and includes Qt"
    fi
  done

  share=$((100 * lines[$f] / total))
  printf '%-20s %6d lines %3d %%\n' "$f/" "${lines[$f]}" "$share"
  ((100 * lines[$f] <= 30 * total)) || fail "$f/ holds more than 30 % of the program"
done

if ((failures > 0)); then
  echo "$failures layout problem(s)"
  exit 1
fi
echo "layout: ${#order[@]} folders, $total lines, no circle"
