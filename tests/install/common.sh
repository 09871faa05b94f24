# Shared by the install checks: a scratch folder removed on exit and the
# rule for missing tools.

fail() { echo "FAIL: $*" >&2; exit 1; }

# A missing validator skips the test on a developer machine, but on CI it
# means the dependency list is wrong, which must not pass unnoticed.
need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 && continue
    if [[ "${CI:-}" == true ]]; then
      fail "$tool is not installed (scripts/install-deps.sh installs it)"
    fi
    echo "SKIP: $tool is not installed (scripts/install-deps.sh installs it)"
    exit 77
  done
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/sidereon-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
