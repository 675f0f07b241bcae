#!/bin/sh
# sources_alone_check.sh CHECK CMAKE CXX SCRATCH: see CMakeLists.txt.
set -eu
check=$1
cmake=$2
cxx=$3
dir=$4
rm -rf "$dir"
mkdir -p "$dir/src/inc"
cd "$dir"
export TURFORA_ALONE_CACHE="$dir/cache"
cat > src/CMakeLists.txt <<'SRC'
cmake_minimum_required(VERSION 3.25)
project(mini CXX)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
add_executable(prog first.cpp second.cpp)
set_target_properties(prog PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
target_compile_definitions(prog PRIVATE NEEDED_BY_BOTH=1)
target_include_directories(prog PRIVATE inc)
SRC
cat > src/first.cpp <<'SRC'
#include <string>
#include "helper.h"
#if !NEEDED_BY_BOTH
#error the target's definition is missing
#endif
int main() { return static_cast<int>(helper().size()); }
SRC
cat > src/second.cpp <<'SRC'
#include "helper.h"
#if !NEEDED_BY_BOTH
#error the target's definition is missing
#endif
std::string helper() { return "x"; }
SRC
printf '#pragma once\n#include <string>\nstd::string helper();\n' > src/inc/helper.h
"$cmake" -S src -B build -G Ninja -DCMAKE_CXX_COMPILER="$cxx" >/dev/null

expect() {  # expect RC LAST-LINES...: runs the check, compares its code and its sources-alone lines
  want_rc=$1
  shift
  set +e
  out=$(python3 "$check" build -j 2)
  rc=$?
  set -e
  got=$(printf '%s\n' "$out" | grep '^sources-alone:' || true)
  want=$(printf '%s\n' "$@")
  if [ "$rc" != "$want_rc" ] || [ "$got" != "$want" ]; then
    printf '%s\n' "$out"
    echo "expected code $want_rc and:"
    printf '%s\n' "$want"
    exit 1
  fi
}

# Each source includes what it uses (the first of the unit is the build's
# own to compile alone: only the second is checked).
expect 0 "sources-alone: 1 source(s) after the first of their unity unit: 1 compiled alone, 0 unchanged since they did, 0 failed"
expect 0 "sources-alone: 1 source(s) after the first of their unity unit: 0 compiled alone, 1 unchanged since they did, 0 failed"
# The second source leans on the first's include: the unit compiles, it
# does not alone.
sed -i 's|#include "helper.h"|#include <vector>|' src/second.cpp
expect 1 "sources-alone: second.cpp (prog) does not compile alone" \
  "sources-alone: 1 source(s) after the first of their unity unit: 0 compiled alone, 0 unchanged since they did, 1 failed"
sed -i 's|#include <vector>|#include "helper.h"|' src/second.cpp
expect 0 "sources-alone: 1 source(s) after the first of their unity unit: 0 compiled alone, 1 unchanged since they did, 0 failed"
# The header it reads loses its include: the cache must not keep it.
printf '#pragma once\nstd::string helper();\n' > src/inc/helper.h
expect 1 "sources-alone: second.cpp (prog) does not compile alone" \
  "sources-alone: 1 source(s) after the first of their unity unit: 0 compiled alone, 0 unchanged since they did, 1 failed"
cd /
rm -rf "$dir"
