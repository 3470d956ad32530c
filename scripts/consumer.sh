#!/usr/bin/env bash
# consumer.sh <build dir> : the library as its users get it, from the libraries of a build.
#   1. installs the build into a temporary prefix and checks every installed library: its SONAME
#      carries the SOVERSION, its RUNPATH points nowhere but next to itself, and it exports the
#      names of namespace orvo only;
#   2. builds and runs the consumer project of tests/consumer, copied outside the source tree,
#      against the installed CMake package;
#   3. builds and runs the same program through pkg-config alone;
#   4. builds and runs it with the library added as a subproject (add_subdirectory);
#   5. builds the Debian packages with CPack and checks what they hold.
# The design-time packages, the plug-in and the library standing in for the IDE's own (loaded by
# file name, without SONAME) have their run paths checked too.
# ORVO_JOBS caps the parallel jobs (default: nproc).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)"
jobs="${ORVO_JOBS:-$(nproc)}"
work="$(mktemp -d /tmp/orvo-consumer.XXXXXX)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
soversion="${version%%.*}"
fail() {
  echo "consumer: FAILED: $*" >&2
  exit 1
}
# Runs a step quietly, showing its output when it fails.
quiet() {
  if ! "$@" >"$work/step.log" 2>&1; then
    cat "$work/step.log" >&2
    fail "$*"
  fi
}

echo "--- install into $prefix"
quiet cmake --install "$build" --prefix "$prefix"
libdir="$(dirname "$(find "$prefix" -name 'liborvo_base.so' | head -1)")"
[ -d "$libdir" ] || fail "no liborvo_base.so installed"
libs=("$libdir"/liborvo_*.so."$version")
[ -e "${libs[0]}" ] || fail "no library with the version $version in its file name"
for lib in "${libs[@]}"; do
  name="$(basename "$lib" ".$version")"
  soname="$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')"
  [ "$soname" = "$name.$soversion" ] || fail "$lib: SONAME '$soname', expected $name.$soversion"
  [ -L "$libdir/$name.$soversion" ] && [ -L "$libdir/$name" ] || fail "$lib: missing $name.$soversion or $name link"
  for path in $(readelf -d "$lib" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p' | tr ':' ' '); do
    case "$path" in
      '$ORIGIN' | '$ORIGIN/'*) ;;
      *) fail "$lib: run path entry '$path'" ;;
    esac
  done
  # Mangled names: functions and data, vtables and type information, thunks, static locals and
  # guard variables of namespace orvo; and the version node.
  foreign="$(nm -D --defined-only "$lib" | cut -d' ' -f3- |
    grep -v -E '^(ORVO_[0-9]+|_Z(N|T[VISTC]N|Th[n0-9_]+N|Tv[n0-9_]+N|ZN|GVN|GVZN|T[HW]N|GRN)[KRO]*4orvo.*)$' || true)"
  [ -z "$foreign" ] || fail "$lib exports names outside namespace orvo:"$'\n'"$(echo "$foreign" | c++filt | head -20)"
  echo "    $(basename "$lib"): $soname, $(nm -D --defined-only "$lib" | wc -l) exported symbols"
done

# The design-time packages and the library standing in for the IDE's own: loaded by file name,
# so without SONAME, yet running from the installed tree alone.
for lib in $(find "$prefix" -name '*.so' -type f ! -name 'liborvo_*'); do
  for path in $(readelf -d "$lib" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p' | tr ':' ' '); do
    case "$path" in
      '$ORIGIN' | '$ORIGIN/'*) ;;
      *) fail "$lib: run path entry '$path'" ;;
    esac
  done
done

src="$work/src"
cp -r "$root/tests/consumer" "$src"

echo "--- consumer through find_package(orvo CONFIG)"
quiet cmake -S "$src" -B "$work/package" -G Ninja -DCMAKE_PREFIX_PATH="$prefix"
quiet cmake --build "$work/package" --parallel "$jobs"
"$work/package/consumer"

echo "--- consumer through pkg-config"
export PKG_CONFIG_PATH="$libdir/pkgconfig"
for pc in orvo-base orvo-package1 orvo-package2; do
  [ "$(pkg-config --modversion "$pc")" = "$version" ] || fail "pkg-config $pc"
done
# shellcheck disable=SC2046
c++ -std=c++20 -o "$work/pc-consumer" "$src/consumer.cpp" \
  $(pkg-config --cflags --libs orvo-package1 cpp-httplib) -Wl,-rpath,"$libdir"
"$work/pc-consumer"
unset PKG_CONFIG_PATH

echo "--- consumer with the library as a subproject"
quiet cmake -S "$src" -B "$work/subproject" -G Ninja -DORVO_SOURCE="$root"
quiet cmake --build "$work/subproject" --parallel "$jobs" --target consumer
"$work/subproject/consumer"
[ ! -e "$work/subproject/generated" ] || fail "the subproject wrote generated/ into the parent's build folder"

echo "--- Debian packages"
quiet cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb"
runtime=("$work"/deb/liborvo"$soversion"_*.deb)
dev=("$work"/deb/liborvo-dev_*.deb)
[ -f "${runtime[0]}" ] && [ -f "${dev[0]}" ] || fail "cpack made $(ls "$work/deb")"
dpkg-deb --contents "${runtime[0]}" >"$work/runtime.txt"
dpkg-deb --contents "${dev[0]}" >"$work/dev.txt"
: >"$work/design.txt"
design=("$work"/deb/orvo-design_*.deb)
if [ -f "${design[0]}" ]; then
  dpkg-deb --contents "${design[0]}" >"$work/design.txt"
  for f in ORVO11AD.so ORVO11AD1.so ORVO11AD2.so Kestrune_D11A_IDE64.so libdesignide280.so orvo_ide_host; do
    grep -q "/$f\$" "$work/design.txt" || fail "design-time package lacks $f"
  done
fi
# Each library in the run-time package, or in the design-time one for the design-time layer's own.
for lib in "${libs[@]}"; do
  name="$(basename "$lib")"
  grep -q "/$name\$" "$work/runtime.txt" "$work/design.txt" || fail "no package holds $name"
  grep -q "/${name%.$version} -> " "$work/dev.txt" || fail "dev package lacks the link ${name%.$version}"
done
grep -q '/liborvo_base\.so\.' "$work/runtime.txt" || fail "runtime package lacks the base run-time"
editor=("$work"/deb/orvo-sessioneditor_*.deb)
if [ -f "${editor[0]}" ]; then
  dpkg-deb --contents "${editor[0]}" | grep -q '/bin/ORVOSessionEditor$' || fail "editor package lacks the program"
fi
for f in include/orvo/apis/trading/trading_component.h include/orvo/apis/trading/eBayTradingAPI.h \
  include/orvo/base/ebay.h include/orvo/platform/rtl/object.h cmake/orvo/orvoConfig.cmake \
  cmake/orvo/orvoConfigVersion.cmake cmake/orvo/orvoTargets.cmake pkgconfig/orvo-base.pc \
  pkgconfig/orvo-package1.pc pkgconfig/orvo-package2.pc; do
  grep -q "/$f\$" "$work/dev.txt" || fail "dev package lacks $f"
done
! grep -q '\.h$' "$work/runtime.txt" || fail "runtime package holds headers"
grep -q "liborvo$soversion (= $version)" <(dpkg-deb -f "${dev[0]}" Depends) || fail "dev package does not depend on the libraries"
dpkg-deb -f "${runtime[0]}" Depends | grep -q libcurl || fail "runtime package does not name libcurl"
for deb in "$work"/deb/*.deb; do
  echo "    $(basename "$deb"): $(dpkg-deb -f "$deb" Depends)"
done
echo "--- consumer stage passed"
