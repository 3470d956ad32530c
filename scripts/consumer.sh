#!/usr/bin/env bash
# consumer.sh <build dir> : the library as its users get it, from a plain build (`cmake --build`,
# as scripts/test.sh's consumer stage runs it) of a Ninja build folder.
#   1. checks that every file the install rules copy from the build folder is made by the plain
#      build, installs it into a temporary prefix (not a system one) and checks every installed
#      library: its SONAME carries the SOVERSION, its RUNPATH points nowhere but next to itself,
#      and it exports the names of namespace orvo only; the design-time layer's shared objects
#      sit in its private folder; the pkg-config files name the prefix in canonical paths; the
#      installed headers reach no header but their own, the C++ and the C library's;
#   2. builds the API reference (orvo_doc), timed;
#   3. builds and runs the consumer project of tests/consumer, copied outside the source tree,
#      with the library added as a subproject (add_subdirectory);
#   4. builds the Debian packages with CPack, checks what each holds and its fields (Multi-Arch,
#      xz), that its programs and libraries are hardened, stripped of .comment and carry no
#      RUNPATH that the system folders make redundant, and runs lintian on them (an error or a
#      warning fails the stage, as does an info tag of missing hardening or an unneeded section;
#      the remaining tags are overridden in packaging/lintian/);
#   5. installs the packages with dpkg into a throw-away root with a dpkg database of its own:
#      liborvo4 and liborvo-dev alone first, building the consumer against them with
#      find_package and with pkg-config and running it against its loopback service, and
#      building the API reference's example program; then each other package on top, checking
#      its programs (the API reference: a sample of known members on their pages, and no link to
#      a missing page) and building the consumer again; finally purges them all and checks that
#      no file of theirs is left.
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

echo "--- a plain build installs"
# What `all` makes (every node of its build graph), against every file of the build folder that
# an install rule copies and some build rule makes: the API reference's folder aside (orvo_doc
# makes it, and it is installed when there), each of those must come with `all`.
ninja -C "$build" -t graph all | sed -n 's/^"[^"]*" \[label="\(.*\)"\]$/\1/p' | sed "s|^$build/||" | sort -u >"$work/all.txt"
ninja -C "$build" -t targets all | sed 's/: [^:]*$//' | sed "s|^$build/||" | sort -u >"$work/made.txt"
find "$build" -name cmake_install.cmake -exec grep -h -o "\"$build/[^\"]*\"" {} + | tr -d '"' |
  sed "s|^$build/||" | sort -u >"$work/copied.txt"
# (ninja's graph names one output of a rule with several: a library's version links are taken
# with the file they point to.)
not_all="$(comm -12 "$work/copied.txt" "$work/made.txt" | comm -23 - "$work/all.txt" | while read -r f; do
  [ -L "$build/$f" ] && grep -qxF "$(realpath --relative-to="$build" "$build/$f")" "$work/all.txt" || echo "$f"
done)"
[ -z "$not_all" ] || fail "installed files that a plain build does not make:"$'\n'"$not_all"
quiet cmake --install "$build" --prefix "$prefix"
echo "    $(wc -l <"$work/copied.txt") files copied from the build folder, each made by \`all\`"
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
# Under a prefix other than /usr each library and program keeps its RUNPATH: the loader would
# not find the run-time's libraries otherwise.
for f in "${libs[@]}"; do
  readelf -d "$f" | grep '(RUNPATH)' >/dev/null || fail "$f: no RUNPATH under the prefix $prefix"
done
# The pkg-config files name the prefix they were installed under, with nothing to normalise.
for pc in "$libdir"/pkgconfig/orvo-*.pc; do
  [ "$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --variable=prefix "$(basename "$pc" .pc)")" = "$prefix" ] ||
    fail "$pc: prefix is not $prefix"
  flags="$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs "$(basename "$pc" .pc)")"
  case "$flags" in
    *"-I$prefix/include "*"-L$libdir "*) ;;
    *) fail "$pc: flags '$flags'" ;;
  esac
  ! echo "$flags" | grep '/\.\./\|/\./' >/dev/null || fail "$pc: paths not canonical: $flags"
done

echo "--- API reference"
# Built for the packages only (orvo-doc), timed.
doc_start="$(date +%s)"
quiet cmake --build "$build" --target orvo_doc
trimmed="$(sed -n 's/^doxygen_trim: //p' "$work/step.log")"
echo "    built in $(( $(date +%s) - doc_start )) s: $(du -sh "$build/doc/html" | cut -f1)," \
  "$(find "$build/doc/html" -type f | wc -l) files${trimmed:+ ($trimmed)}"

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

# The fields CPack cannot write (added by OrvoDebMultiArch.cmake) and xz compression.
for f in "$work"/deb/*.deb; do
  p="$(dpkg-deb -f "$f" Package)"
  case "$p" in
    liborvo"$soversion" | liborvo-dev) want=same ;;
    orvo-doc) want=foreign ;;
    *) want=no ;;  # (dpkg-deb's answer for a package without the field)
  esac
  ma="$(dpkg-deb -f "$f" Multi-Arch)"
  [ "${ma:-no}" = "$want" ] || fail "$p: Multi-Arch '$ma', expected '$want'"
  ar t "$f" | grep -x 'data.tar.xz' >/dev/null || fail "$p: data not compressed with xz ($(ar t "$f" | tr '\n' ' '))"
done
dpkg-deb -f "$dev" Suggests | grep 'orvo-doc' >/dev/null || fail "liborvo-dev does not suggest orvo-doc"
# Every program and shared object as Debian builds them: bound at start-up (bindnow) with
# read-only relocations, no .comment section, and a RUNPATH only where the loader's own folders
# do not reach (the design-time layer's private folder).
unpacked="$work/unpacked"
for f in "$work"/deb/*.deb; do dpkg-deb -x "$f" "$unpacked"; done
elves=0
while IFS= read -r -d '' f; do
  [ "$(head -c 4 "$f" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] || continue
  elves=$((elves + 1))
  rel="/${f#"$unpacked"/}"
  readelf -d "$f" | grep 'FLAGS.*NOW' >/dev/null || fail "$rel: not linked with -z now"
  readelf -l "$f" | grep 'GNU_RELRO' >/dev/null || fail "$rel: no read-only relocations (relro)"
  ! readelf -S "$f" | grep ' \.comment ' >/dev/null || fail "$rel: has a .comment section"
  for path in $(readelf -d "$f" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p' | tr ':' ' '); do
    folder="$(realpath -m "$(dirname "$rel")/${path#\$ORIGIN}")"
    case "$folder" in
      /usr/lib/"$triplet"/orvo/design) ;;
      *) fail "$rel: RUNPATH entry '$path' ($folder), which the loader does not need" ;;
    esac
  done
done < <(find "$unpacked" -type f ! -path "$unpacked/usr/share/*" -print0)
echo "    $elves programs and shared objects: bound at start-up, relro, no .comment, RUNPATH only to the private folder"
# pkg-config files of the packages name /usr, canonically.
for pc in "$unpacked"/usr/lib/"$triplet"/pkgconfig/orvo-*.pc; do
  grep -qx 'prefix=/usr' "$pc" || fail "$pc: $(grep '^prefix=' "$pc")"
  ! grep -q '\.\./\|pcfiledir' "$pc" || fail "$pc: not canonical"
done

echo "--- lintian"
# Errors and warnings fail, and so do the info tags of missing hardening and of sections Debian
# strips; every remaining tag is overridden in the package with its reason. (Read from the output:
# with the overridden tags shown, --fail-on would count them too.)
if ! lintian --fail-on none --display-info --show-overrides --tag-display-limit 0 -j "$jobs" \
  "$work"/deb/*.deb >"$work/lintian.txt" 2>"$work/lintian.err"; then
  cat "$work/lintian.err" >&2
  fail "lintian did not run"
fi
sed 's/^/    /' "$work/lintian.txt"
! grep -E '^(E|W): ' "$work/lintian.txt" >/dev/null || fail "lintian reports errors or warnings"
! grep -E '^I: [^ ]+ (hardening-[a-z-]+|binary-has-unneeded-section) ' "$work/lintian.txt" ||
  fail "lintian: binaries built or stripped otherwise than Debian's"
echo "    lintian: $(grep -c '^E:' "$work/lintian.txt" || true) errors, $(grep -c '^W:' "$work/lintian.txt" || true) warnings," \
  "$(grep -c '^I:' "$work/lintian.txt" || true) info, $(grep -c '^O:' "$work/lintian.txt" || true) overridden"
for f in "$work"/deb/*.deb; do
  echo "    $(basename "$f"): $(( $(stat -c %s "$f") / 1024 )) KiB, installed $(dpkg-deb -f "$f" Installed-Size) KiB"
done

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
  # The libraries carry no RUNPATH in /usr, where the loader finds them itself; in the root, the
  # program's own RUNPATH reaches the libraries it names, LD_LIBRARY_PATH the ones they need.
  LD_LIBRARY_PATH="$ilib" "$work/package-$label/consumer" || fail "the consumer built with find_package ($label)"
  echo "    find_package(orvo): built and ran against the loopback service"
  [ "${2:-}" = pkg-config ] || return 0
  # The files name /usr: the root is pkg-config's system root, which it puts before each path.
  for pc in orvo-base orvo-package1 orvo-package2; do
    [ "$(PKG_CONFIG_PATH="$ilib/pkgconfig" pkg-config --modversion "$pc")" = "$version" ] || fail "pkg-config $pc"
  done
  # shellcheck disable=SC2046
  quiet c++ -std=c++20 -o "$work/pc-consumer-$label" "$src/consumer.cpp" \
    $(PKG_CONFIG_PATH="$ilib/pkgconfig" PKG_CONFIG_SYSROOT_DIR="$inst" pkg-config --cflags --libs orvo-package1) \
    $(pkg-config --cflags --libs cpp-httplib) -Wl,-rpath,"$ilib"
  LD_LIBRARY_PATH="$ilib" "$work/pc-consumer-$label" || fail "the consumer built with pkg-config ($label)"
  echo "    pkg-config orvo-package1: built and ran against the loopback service"
}

echo "--- liborvo$soversion and liborvo-dev alone, in a throw-away root"
dpkg_root -i "$runtime" "$dev"
consumer_build dev pkg-config
# The whole program on the API reference's index page builds against the packages as it stands.
sed -n '/^```cpp$/,/^```$/p' "$root/docs/mainpage.md" | sed '1d;$d' >"$work/mainpage_example.cpp"
grep -q 'int main' "$work/mainpage_example.cpp" || fail "docs/mainpage.md shows no whole program"
# shellcheck disable=SC2046
quiet c++ -std=c++20 -o "$work/mainpage_example" "$work/mainpage_example.cpp" \
  $(PKG_CONFIG_PATH="$ilib/pkgconfig" PKG_CONFIG_SYSROOT_DIR="$inst" pkg-config --cflags --libs orvo-package1)
echo "    the index page's example program builds"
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
      html="$inst/usr/share/doc/orvo-doc/html"
      for page in index.html annotated.html classorvo_1_1TeBayTrading.html \
        classorvo_1_1TeBayT__GeteBayOfficialTimeResponseType.html; do
        [ -f "$html/$page" ] || fail "orvo-doc lacks html/$page"
      done
      # A sample of members the pages must name: a schema property's getter and setter (its own
      # and one its class inherits from its schema base), a list's and a class's Create and
      # Make, the call views with the view's Request() and Response(), a session property, the
      # index page's whole call.
      doc_names() {  # doc_names <page> <name>...: each named on the page, as a link or not
        local page="$1"; shift
        [ -f "$html/$page" ] || fail "orvo-doc lacks html/$page"
        for name in "$@"; do
          grep -q -F ">$name<" "$html/$page" || fail "orvo-doc: html/$page does not name $name"
        done
      }
      doc_names classorvo_1_1TeBayT__AbstractRequestType.html ErrorLanguage SetErrorLanguage Create Make
      doc_names classorvo_1_1TeBayT__GeteBayOfficialTimeResponse.html Timestamp SetTimestamp Ack Create Make
      doc_names classorvo_1_1TeBayT__ItemType__Array.html Create Make
      doc_names classorvo_1_1TeBayTrading.html EPS AddItem GeteBayOfficialTime get_GetItem_function \
        "TeBayCallView::Request()" "TeBayCallView::Response()"
      doc_names classorvo_1_1TeBayShopping.html GetSingleItem
      doc_names classorvo_1_1TeBayCallView.html Request Response
      doc_names classorvo_1_1TeBaySession.html getToken setToken
      doc_names classorvo_1_1TXWSDLClass.html SetProp IsNull
      sed 's/<[^>]*>//g; s/&gt;/>/g' "$html/index.html" | grep -F 'trading.GetItem().Request()->ItemID()' >/dev/null ||
        fail "orvo-doc: the index page shows no call"
      # Every link between the pages reaches a page that is there.
      missing="$(cd "$html" && find . -name '*.html' -exec grep -o -h 'href="[^"#:]*\.html' {} + | sort -u | sed 's/^href="//' |
        while read -r target; do [ -e "$target" ] || echo "$target"; done)"
      [ -z "$missing" ] || fail "orvo-doc: links to missing pages: $(echo "$missing" | head -5 | tr '\n' ' ')"
      echo "    orvo-doc: $(find "$html" -type f | wc -l) files, $(du -sh "$html" | cut -f1)," \
        "the sample of members on their pages, every link reaches a page"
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
