# Sourced by the benchmark scripts that time whole programs.
#
# pinned_seconds CPUS COMMAND...: the wall time, in seconds, of one run of
# COMMAND pinned to CPUS (a taskset list: 1, 8-11), its output thrown away.
pinned_seconds() {
  local cpus=$1 start end
  shift
  start=$(date +%s.%N)
  taskset -c "$cpus" "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
