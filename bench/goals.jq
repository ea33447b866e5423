# Every "Goal/<figure>" of a benchmark JSON as one line: figure, value, goal, and whether the
# value meets the goal (or why the figure was not measured). Used by `make bench`.
.benchmarks[]
| select(.name | startswith("Goal/"))
| if .error_occurred then
    "\(.name)\t\(.error_message)"
  else
    "\(.name)\t\(.value)\tgoal \(.goal)\t\(
      if (.lower_is_better == 1 and .value <= .goal) or (.lower_is_better == 0 and .value >= .goal)
      then "met" else "missed" end)"
  end
