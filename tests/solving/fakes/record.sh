# Sourced by the fake solvers: notes the process (its group, as the solver
# runs as a group leader), its arguments and the config file it was given
# (the last one, as "config") in $FAKE_SOLVER_RECORD, and a picture written
# for the solver's own star search (as "picture.fits"), and per call
# whether such a picture is written anywhere in $TMPDIR ("written" lines).
if [ -n "$FAKE_SOLVER_RECORD" ]; then
  echo $$ >> "$FAKE_SOLVER_RECORD/groups"
  echo "$*" >> "$FAKE_SOLVER_RECORD/calls"
  if [ -n "$(find "${TMPDIR:-/tmp}" -name picture.fits 2>/dev/null | head -n 1)" ]; then
    echo yes >> "$FAKE_SOLVER_RECORD/written"
  else
    echo no >> "$FAKE_SOLVER_RECORD/written"
  fi
  previous=
  for argument in "$@"; do
    if [ "$previous" = "--config" ]; then
      cp -- "$argument" "$FAKE_SOLVER_RECORD/config"
    fi
    case "$argument" in
      */picture.fits) cp -- "$argument" "$FAKE_SOLVER_RECORD/picture.fits" ;;
    esac
    previous=$argument
  done
fi
