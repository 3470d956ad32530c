#!/usr/bin/env bash
# consumer.sh <build dir> : the library as its users get it, from a build whose target
# orvo_packaged is built (scripts/test.sh's consumer stage builds it).
#   1. installs the build into a temporary prefix and checks every installed library: its SONAME
#      carries the SOVERSION, its RUNPATH points nowhere but next to itself, and it exports the
#      names of namespace orvo only; the design-time layer's shared objects sit in its private
#      folder; the installed headers reach no header but their own, the C++ and the C library's;
#   2. builds and runs the consumer project of tests/consumer, copied outside the source tree,
#      with the library added as a subproject (add_subdirectory);
#   3. builds the Debian packages with CPack, checks what each holds and runs lintian on them
#      (an error fails the stage; the remaining tags are overridden in packaging/lintian/);
#   4. installs the packages with dpkg into a throw-away root with a dpkg database of its own:
#      liborvo4 and liborvo-dev alone first, building the consumer against them with
#      find_package and with pkg-config and running it against its loopback service; then each
#      other package on top, checking its programs and building the consumer again; finally
#      purges them all and checks that no file of theirs is left.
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
libdir_rel="$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")"
triplet="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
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
# Every RUNPATH entry of a file is relative to the file itself.
check_runpath() {
  for path in $(readelf -d "$1" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p' | tr ':' ' '); do
    case "$path" in
      '$ORIGIN' | '$ORIGIN/'*) ;;
      *) fail "$1: run path entry '$path'" ;;
    esac
  done
}

[ "$libdir_rel" = "lib/$triplet" ] || fail "libraries go to '$libdir_rel', not Debian's multiarch folder lib/$triplet"

echo "--- install into $prefix"
quiet cmake --install "$build" --prefix "$prefix"
libdir="$prefix/$libdir_rel"
[ -e "$libdir/liborvo_base.so" ] || fail "no liborvo_base.so in $libdir"
libs=("$libdir"/liborvo_*.so."$version")
[ -e "${libs[0]}" ] || fail "no library with the version $version in its file name"
for lib in "${libs[@]}"; do
  name="$(basename "$lib" ".$version")"
  soname="$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')"
  [ "$soname" = "$name.$soversion" ] || fail "$lib: SONAME '$soname', expected $name.$soversion"
  [ -L "$libdir/$name.$soversion" ] && [ -L "$libdir/$name" ] || fail "$lib: missing $name.$soversion or $name link"
  check_runpath "$lib"
  # Mangled names: functions and data, vtables and type information, thunks, static locals and
  # guard variables of namespace orvo; and the version node.
  foreign="$(nm -D --defined-only "$lib" | cut -d' ' -f3- |
    grep -v -E '^(ORVO_[0-9]+|_Z(N|T[VISTC]N|Th[n0-9_]+N|Tv[n0-9_]+N|ZN|GVN|GVZN|T[HW]N|GRN)[KRO]*4orvo.*)$' || true)"
  [ -z "$foreign" ] || fail "$lib exports names outside namespace orvo:"$'\n'"$(echo "$foreign" | c++filt | head -20)"
  echo "    $(basename "$lib"): $soname, $(nm -D --defined-only "$lib" | wc -l) exported symbols"
done
# Nothing but the run-time's versioned libraries in the public library folder.
others="$(find "$libdir" -maxdepth 1 -name '*.so*' ! -name 'liborvo_*' -printf '%f\n')"
[ -z "$others" ] || fail "shared objects in the public library folder besides the run-time's: $others"
# The design-time layer: loaded by file name or linked by the layer alone, in its private folder.
designdir="$libdir/orvo/design"
for f in ORVO11AD.so ORVO11AD1.so ORVO11AD2.so Kestrune_D11A_IDE64.so libdesignide280.so \
  liborvo_registry.so."$version"; do
  [ -f "$designdir/$f" ] || fail "the design-time folder lacks $f"
done
for lib in $(find "$prefix" -name '*.so*' -type f) "$prefix"/bin/*; do
  check_runpath "$lib"
done

echo "--- installed headers reach their own, the C++ library's and the C library's only"
# Each installed header preprocessed alone with the installed tree on the include path; every file
# it reaches lies in that tree, the compiler's C++ library or the C library (libc6-dev and the
# kernel headers): a header of libcurl, libxml2, OpenSSL, ... would need its -dev package.
dpkg -L libc6-dev linux-libc-dev | sort -u >"$work/libc-files.txt"
(cd "$prefix/include" && find orvo -name '*.h' | sort) >"$work/headers.txt"
[ -s "$work/headers.txt" ] || fail "no installed header"
export prefix work
# shellcheck disable=SC2016
xargs -P "$jobs" -I{} sh -c 'printf "#include <%s>\n" "$1" |
  c++ -std=c++20 -I"$prefix/include" -x c++ -M -MT x - 2>/dev/null >"$work/dep.$$.$(echo "$1" | tr / _)" ||
  { echo "$1" >>"$work/alone-failed.txt"; }' sh {} <"$work/headers.txt"
[ ! -s "$work/alone-failed.txt" ] || fail "installed headers that do not preprocess alone:"$'\n'"$(cat "$work/alone-failed.txt")"
cat "$work"/dep.* | tr ' \\' '\n\n' | grep -v -e '^$' -e '^x:$' -e '^-$' | sort -u >"$work/reached.txt"
foreign="$(while read -r f; do
  f="$(realpath -m "$f")"
  case "$f" in
    "$prefix"/include/orvo/* | /usr/include/c++/* | /usr/include/"$triplet"/c++/* | /usr/lib/gcc/*) ;;
    *) grep -qxF "$f" "$work/libc-files.txt" || echo "$f" ;;
  esac
done <"$work/reached.txt")"
[ -z "$foreign" ] || fail "installed headers include headers of other packages:"$'\n'"$foreign"
echo "    $(wc -l <"$work/headers.txt") headers, each alone"

src="$work/src"
cp -r "$root/tests/consumer" "$src"

echo "--- consumer with the library as a subproject"
quiet cmake -S "$src" -B "$work/subproject" -G Ninja -DORVO_SOURCE="$root"
quiet cmake --build "$work/subproject" --parallel "$jobs" --target consumer
"$work/subproject/consumer"
[ ! -e "$work/subproject/generated" ] || fail "the subproject wrote generated/ into the parent's build folder"

echo "--- Debian packages"
quiet cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb"
deb() {  # deb <package>: its file
  local f=("$work"/deb/"$1"_*.deb)
  [ -f "${f[0]}" ] || fail "cpack made no package $1 ($(cd "$work/deb" && ls ./*.deb))"
  echo "${f[0]}"
}
runtime="$(deb liborvo"$soversion")"
dev="$(deb liborvo-dev)"
for f in "$work"/deb/*.deb; do
  p="$(dpkg-deb -f "$f" Package)"
  dpkg-deb --contents "$f" | awk '{print $6}' | sed 's|^\./|/|' >"$work/$p.txt"
  # Every package: copyright and changelog; shared objects only in the public folder (with a
  # SONAME) or in a private one.
  grep -qx "/usr/share/doc/$p/copyright" "$work/$p.txt" || fail "$p lacks its copyright"
  grep -qx "/usr/share/doc/$p/changelog.gz" "$work/$p.txt" || fail "$p lacks its changelog"
  echo "    $(basename "$f"): $(dpkg-deb -f "$f" Depends)"
done
# Each library in the run-time package with its link in the dev package.
for lib in "${libs[@]}"; do
  name="$(basename "$lib")"
  grep -qx "/usr/lib/$triplet/$name" "$work/liborvo$soversion.txt" || fail "liborvo$soversion lacks $name"
  grep -qx "/usr/lib/$triplet/${name%.$version}" "$work/liborvo-dev.txt" || fail "liborvo-dev lacks the link ${name%.$version}"
done
for f in include/orvo/apis/trading/trading_component.h include/orvo/apis/trading/eBayTradingAPI.h \
  include/orvo/base/engine/ebay.h include/orvo/platform/rtl/object.h lib/$triplet/cmake/orvo/orvoConfig.cmake \
  lib/$triplet/cmake/orvo/orvoConfigVersion.cmake lib/$triplet/cmake/orvo/orvoTargets.cmake \
  lib/$triplet/pkgconfig/orvo-base.pc lib/$triplet/pkgconfig/orvo-package1.pc lib/$triplet/pkgconfig/orvo-package2.pc \
  share/doc/liborvo-dev/README.md share/doc/liborvo-dev/ARCHITECTURE.md share/doc/liborvo-dev/examples/sessions.ini \
  share/doc/liborvo-dev/examples/consumer/consumer.cpp share/doc/liborvo-dev/examples/consumer/CMakeLists.txt; do
  grep -qx "/usr/$f" "$work/liborvo-dev.txt" || fail "liborvo-dev lacks /usr/$f"
done
! grep -q '\.h$' "$work/liborvo$soversion.txt" || fail "liborvo$soversion holds headers"
! grep -q -e '/platform/registry/' -e '/platform/ide/' -e '/platform/http/channel\.h' "$work/liborvo-dev.txt" ||
  fail "liborvo-dev holds headers of the design-time layer or internal ones"
dpkg-deb --ctrl-tarfile "$runtime" | tar -xO ./shlibs >"$work/shlibs"
grep -qx "liborvo_base $soversion liborvo$soversion (>= $version)" "$work/shlibs" || fail "shlibs: $(cat "$work/shlibs")"
dpkg-deb --ctrl-tarfile "$runtime" | tar -xO ./triggers | grep -qx 'activate-noawait ldconfig' || fail "no ldconfig trigger"
dpkg-deb -f "$dev" Depends | grep -q "liborvo$soversion (= $version)" || fail "liborvo-dev does not depend on the libraries"
dpkg-deb -f "$runtime" Depends | grep -q libcurl || fail "liborvo$soversion does not name libcurl"
for f in "$work"/deb/*.deb; do
  p="$(dpkg-deb -f "$f" Package)"
  case "$p" in
    orvo-design | orvo-sessioneditor | orvo-tools)
      dpkg-deb -f "$f" Depends | grep -q 'libc6' || fail "$p: no dependency on libc6 (dpkg-shlibdeps)"
      dpkg-deb -f "$f" Depends | grep -q "liborvo$soversion" || fail "$p: no dependency on liborvo$soversion"
      ;;
  esac
done

echo "--- lintian"
# Errors fail; every remaining tag is overridden in the package with its reason.
if ! lintian --fail-on error --show-overrides --tag-display-limit 0 -j "$jobs" "$work"/deb/*.deb >"$work/lintian.txt" 2>"$work/lintian.err"; then
  cat "$work/lintian.err" >&2
  cat "$work/lintian.txt" >&2
  fail "lintian reports errors"
fi
sed 's/^/    /' "$work/lintian.txt"
echo "    lintian: $(grep -c '^E:' "$work/lintian.txt" || true) errors, $(grep -c '^W:' "$work/lintian.txt" || true) warnings," \
  "$(grep -c '^O:' "$work/lintian.txt" || true) overridden"

# A throw-away root with a dpkg database of its own. Maintainer scripts run outside a chroot
# (there is no shell in the root); the dependencies on Debian's packages are those of this system.
inst="$work/root"
mkdir -p "$inst/var/lib/dpkg/info" "$inst/var/lib/dpkg/updates" "$inst/var/lib/dpkg/triggers"
: >"$inst/var/lib/dpkg/status"
dpkg_root() {
  quiet dpkg --root="$inst" --log="$work/dpkg.log" --force-depends --force-script-chrootless \
    --force-not-root "$@"
}
ilib="$inst/usr/lib/$triplet"
consumer_build() {  # consumer_build <label> [pkg-config]: find_package (and pkg-config) against the root
  local label="$1"
  quiet cmake -S "$src" -B "$work/package-$label" -G Ninja -DCMAKE_PREFIX_PATH="$inst/usr"
  orvo_dir="$(sed -n 's/^orvo_DIR:PATH=//p' "$work/package-$label/CMakeCache.txt")"
  [ "$orvo_dir" = "$ilib/cmake/orvo" ] || fail "find_package found orvo in '$orvo_dir'"
  quiet cmake --build "$work/package-$label" --parallel "$jobs"
  "$work/package-$label/consumer" || fail "the consumer built with find_package ($label)"
  echo "    find_package(orvo): built and ran against the loopback service"
  [ "${2:-}" = pkg-config ] || return 0
  for pc in orvo-base orvo-package1 orvo-package2; do
    [ "$(PKG_CONFIG_PATH="$ilib/pkgconfig" pkg-config --modversion "$pc")" = "$version" ] || fail "pkg-config $pc"
  done
  # shellcheck disable=SC2046
  quiet c++ -std=c++20 -o "$work/pc-consumer-$label" "$src/consumer.cpp" \
    $(PKG_CONFIG_PATH="$ilib/pkgconfig" pkg-config --cflags --libs orvo-package1 cpp-httplib) -Wl,-rpath,"$ilib"
  "$work/pc-consumer-$label" || fail "the consumer built with pkg-config ($label)"
  echo "    pkg-config orvo-package1: built and ran against the loopback service"
}

echo "--- liborvo$soversion and liborvo-dev alone, in a throw-away root"
dpkg_root -i "$runtime" "$dev"
consumer_build dev pkg-config
installed=("liborvo$soversion" liborvo-dev)
for f in "$work"/deb/*.deb; do
  p="$(dpkg-deb -f "$f" Package)"
  case "$p" in liborvo"$soversion" | liborvo-dev) continue ;; esac
  echo "--- $p on top"
  dpkg_root -i "$f"
  installed+=("$p")
  case "$p" in
    orvo-design)
      # The host loads the plug-in from the private folder: the first start sets the search
      # paths up, the next loads the three packages and lists the palette.
      store="$work/registry"
      plugin="$ilib/orvo/design/Kestrune_D11A_IDE64.so"
      LD_LIBRARY_PATH="$ilib" "$inst/usr/bin/orvo_ide_host" --registry "$store" "$plugin" >/dev/null ||
        fail "orvo_ide_host, first start"
      LD_LIBRARY_PATH="$ilib" "$inst/usr/bin/orvo_ide_host" --registry "$store" "$plugin" >"$work/host.txt" ||
        fail "orvo_ide_host, next start"
      for pkg in ORVO11AD.so ORVO11AD1.so ORVO11AD2.so; do
        grep -q "$pkg" "$work/host.txt" || fail "orvo_ide_host did not load $pkg"
      done
      echo "    orvo_ide_host loaded the plug-in and its three packages from $(dirname "$plugin" | sed "s|$inst||")"
      ;;
    orvo-sessioneditor)
      [ -L "$inst/usr/bin/ORVOSessionEditor" ] || fail "no link ORVOSessionEditor"
      ! LD_LIBRARY_PATH="$ilib" ldd "$inst/usr/bin/orvo-sessioneditor" | grep 'not found' || fail "orvo-sessioneditor: missing libraries"
      echo "    orvo-sessioneditor finds every library it needs"
      ;;
    orvo-tools)
      LD_LIBRARY_PATH="$ilib" "$inst/usr/bin/orvo" --help >/dev/null || fail "orvo --help"
      echo "    orvo --help runs"
      ;;
    orvo-doc)
      for page in index.html annotated.html classorvo_1_1TeBayTrading.html \
        classorvo_1_1TeBayT__GeteBayOfficialTimeResponseType.html; do
        [ -f "$inst/usr/share/doc/orvo-doc/html/$page" ] || fail "orvo-doc lacks html/$page"
      done
      echo "    orvo-doc: $(find "$inst/usr/share/doc/orvo-doc/html" -type f | wc -l) files," \
        "$(du -sh "$inst/usr/share/doc/orvo-doc/html" | cut -f1)"
      ;;
  esac
  consumer_build "$p"
done
echo "--- every package installed"
consumer_build all pkg-config

echo "--- purge"
dpkg_root --purge "${installed[@]}"
left="$(find "$inst" -mindepth 1 ! -path "$inst/var" ! -path "$inst/var/lib" ! -path "$inst/var/lib/dpkg" \
  ! -path "$inst/var/lib/dpkg/*")"
[ -z "$left" ] || fail "left after the purge:"$'\n'"$left"
[ -z "$(dpkg-query --admindir="$inst/var/lib/dpkg" -W -f='${Package} ${Status}\n' 2>/dev/null | grep -v not-installed)" ] ||
  fail "packages still known after the purge"
echo "    nothing left"
echo "--- consumer stage passed"
