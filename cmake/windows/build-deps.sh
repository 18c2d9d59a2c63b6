#!/usr/bin/env bash
# Builds the Windows libraries the cross build links against, from Debian's
# own sources, with the project's mingw-w64 toolchain:
#   - libcurl from Debian's curl source package (the version of the native
#     libcurl on this machine), with Windows' own TLS (Schannel) and no other
#     library: no zlib, brotli, zstd, libssh, nghttp2, IDN or PSL;
#   - GoogleTest from Debian's googletest package (/usr/src/googletest).
# Usage: build-deps.sh CACHE_DIR
# Each library is installed under CACHE_DIR into a prefix named after its
# source version and the build recipe; a prefix that is already complete is
# kept, so only a new version or a changed recipe builds again. Prints the
# two prefixes, curl's first.
set -euo pipefail

cache=$(mkdir -p "$1" && cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
toolchain=$here/../mingw-w64-x86_64.cmake
jobs=$(nproc)
recipe=$(cat "$0" "$toolchain" | sha256sum | cut -c1-12)

log() { echo "build-deps: $*" >&2; }

# Runs a build step with its output in a log file, shown only on failure.
quiet() {
  local logfile=$1
  shift
  if ! "$@" >"$logfile" 2>&1; then
    tail -n 60 "$logfile" >&2
    log "failed: $* (log: $logfile)"
    exit 1
  fi
}

# --- Debian source entries, derived from this machine's own package sources.

# Writes a deb-src entry for each Debian entry of the machine's APT sources
# (deb822 stanzas and one-line entries), with nothing else changed.
write_source_entries() {
  local out=$1 codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  : >"$out.sources"
  : >"$out.list"
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v codename="$codename" '
      BEGIN { RS = ""; ORS = "\n\n" }
      {
        debian = ($0 ~ /\nTypes:[^\n]*deb/ || $0 ~ /^Types:[^\n]*deb/) &&
                 ($0 ~ /debian-archive-keyring/ || ($0 !~ /Signed-By:/ && $0 ~ ("Suites:[^\n]*" codename)))
        if (!debian || $0 ~ /Enabled:[ \t]*no/) next
        sub(/Types:[^\n]*/, "Types: deb-src")
        print
      }' "$f" >>"$out.sources"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk -v codename="$codename" '
      $1 == "deb" && $0 ~ (" " codename "([ -]|$)") { $1 = "deb-src"; print }' "$f" >>"$out.list"
  done
  if [ ! -s "$out.sources" ] && [ ! -s "$out.list" ]; then
    log "no Debian entry found in the APT sources of this machine"
    exit 1
  fi
}

# Downloads and unpacks Debian's source package $1 (version $2 if that one
# is available, else the newest) into directory $3; prints the unpacked tree.
fetch_source() {
  local package=$1 version=$2 dir=$3
  local apt=$dir/apt
  rm -rf "$apt"
  mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial"
  write_source_entries "$apt/sources.list.d/debian-src"
  local -a opts=(
    -o "Dir::Etc::SourceList=$apt/sources.list.d/debian-src.list"
    -o "Dir::Etc::SourceParts=$apt/sources.list.d"
    -o "Dir::State::Lists=$apt/lists"
    -o "Dir::Cache=$apt/cache"
    -o "APT::Sandbox::User=root"
  )
  quiet "$dir/apt-update.log" apt-get "${opts[@]}" update
  local wanted=$package
  local known
  known=$(apt-cache "${opts[@]}" showsrc "$package")
  if grep -Fqx "Version: $version" <<<"$known"; then
    wanted=$package=$version
  else
    log "$package $version is not among the source packages; taking the newest"
  fi
  (cd "$dir" && quiet "$dir/apt-source.log" apt-get "${opts[@]}" source "$wanted")
  find "$dir" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n 1
}

# Builds the configured tree in WORK/build, installs it into PREFIX, marks
# PREFIX complete for VERSION and drops WORK; prints PREFIX.
install_built() {
  local work=$1 prefix=$2 version=$3 name=$4 started=$5
  quiet "$work/build.log" cmake --build "$work/build" --parallel "$jobs"
  quiet "$work/install.log" cmake --install "$work/build"
  echo "$version" >"$prefix/.complete"
  rm -rf "$work"
  log "$name built in $((SECONDS - started)) s"
  echo "$prefix"
}

# --- libcurl

check_default() {
  grep -Fq "$2" "$1" || { log "libcurl's source no longer has $3 by default ($1)"; exit 1; }
}

build_curl() {
  local version prefix work src
  version=$(dpkg-query -W -f='${Version}' libcurl4-openssl-dev 2>/dev/null || true)
  [ -n "$version" ] || version=$(apt-cache policy curl | awk '/Candidate:/ { print $2 }')
  prefix=$cache/curl-${version//[^A-Za-z0-9.+~-]/_}-$recipe
  if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    return
  fi
  local started=$SECONDS
  log "building libcurl $version for Windows into $prefix"
  work=$cache/work/curl
  rm -rf "$work" "$cache"/curl-*
  mkdir -p "$work"
  src=$(fetch_source curl "$version" "$work")
  [ -d "$src" ] || { log "no curl source tree in $work"; exit 1; }
  # Debian applies its GnuTLS and NSS flavour patches last and builds the
  # OpenSSL flavour with them taken back out; do the same.
  local p
  for p in 99_nss.patch 90_gnutls.patch; do
    if [ -f "$src/debian/patches/$p" ] && grep -qx "$p" "$src/debian/patches/series"; then
      quiet "$work/unpatch.log" patch -d "$src" -R -p1 -i "debian/patches/$p"
    fi
  done
  # The module sets no transfer option of its own and relies on these
  # defaults; a source whose defaults differ is not built.
  check_default "$src/lib/connect.h" '#define DEFAULT_CONNECT_TIMEOUT 300000 ' 'a connect time-out of 300 s'
  check_default "$src/lib/url.c" 'set->ssl.primary.verifypeer = TRUE;' 'certificate verification'
  check_default "$src/lib/url.c" 'set->ssl.primary.verifyhost = TRUE;' 'host name verification'
  quiet "$work/configure.log" cmake -S "$src" -B "$work/build" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF \
    -DBUILD_CURL_EXE=OFF \
    -DBUILD_TESTING=OFF \
    -DENABLE_MANUAL=OFF \
    -DPICKY_COMPILER=OFF \
    -DCURL_ENABLE_SSL=ON \
    -DCURL_USE_SCHANNEL=ON \
    -DCURL_USE_OPENSSL=OFF \
    -DCURL_ZLIB=OFF \
    -DCURL_BROTLI=OFF \
    -DCURL_ZSTD=OFF \
    -DCURL_USE_LIBSSH2=OFF \
    -DCURL_USE_LIBSSH=OFF \
    -DCURL_USE_GSSAPI=OFF \
    -DCURL_USE_LIBPSL=OFF \
    -DUSE_LIBIDN2=OFF \
    -DUSE_WIN32_IDN=OFF \
    -DUSE_NGHTTP2=OFF \
    -DUSE_NGTCP2=OFF \
    -DUSE_QUICHE=OFF \
    -DUSE_MSH3=OFF \
    -DENABLE_ARES=OFF \
    -DCURL_CA_BUNDLE=none \
    -DCURL_CA_PATH=none
  install_built "$work" "$prefix" "$version" libcurl "$started"
}

# --- GoogleTest

build_gtest() {
  local source=/usr/src/googletest version prefix work
  [ -f "$source/CMakeLists.txt" ] || { log "$source is missing (Debian package googletest)"; exit 1; }
  version=$(dpkg-query -W -f='${Version}' googletest 2>/dev/null || echo unknown)
  prefix=$cache/googletest-${version//[^A-Za-z0-9.+~-]/_}-$recipe
  if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    return
  fi
  local started=$SECONDS
  log "building GoogleTest $version for Windows into $prefix"
  work=$cache/work/googletest
  rm -rf "$work" "$cache"/googletest-*
  mkdir -p "$work"
  quiet "$work/configure.log" cmake -S "$source" -B "$work/build" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF \
    -DBUILD_GMOCK=ON \
    -Dgtest_disable_pthreads=ON
  install_built "$work" "$prefix" "$version" GoogleTest "$started"
}

# Only one build at a time fills the cache.
exec 8>"$cache/.lock"
flock 8
build_curl
build_gtest
rmdir "$cache/work" 2>/dev/null || true
