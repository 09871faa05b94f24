# Sourced by the fake solvers: notes the process (its group, as the solver
# runs as a group leader) and its arguments in $FAKE_SOLVER_RECORD.
if [ -n "$FAKE_SOLVER_RECORD" ]; then
  echo $$ >> "$FAKE_SOLVER_RECORD/groups"
  echo "$*" >> "$FAKE_SOLVER_RECORD/calls"
fi
