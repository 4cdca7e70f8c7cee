# Shared by tools/run and tools/test: installing what is missing and building.
# Sourced, not run.

LUMOREL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The Debian packages a build needs.
LUMOREL_PACKAGES=(cmake ninja-build clang libclang-rt-14-dev libgtest-dev libgmock-dev)
# The second compiler every change is built with, and the static checks.
LUMOREL_CHECK_PACKAGES=(g++ clang-tidy clang-tools)
# The preference store of POSIX users.
LUMOREL_PACKAGES+=(libsqlite3-dev)
# The relayed downloads of "lm:" pages.
LUMOREL_PACKAGES+=(libcurl4-openssl-dev)
# SHA-256 and HMAC: install records and the host's proof to its clients.
LUMOREL_PACKAGES+=(libssl-dev)
# The browser host: its HTTP server and JSON.
LUMOREL_PACKAGES+=(pkg-config libcpp-httplib-dev nlohmann-json3-dev)
# The browser tests: Debian's Chromium, driven from Node.js (see install_node).
LUMOREL_E2E_PACKAGES=(chromium)
# The desktop's own tools, which the installation's tests drive.
LUMOREL_E2E_PACKAGES+=(xdg-utils)
# The Windows module's cross-build: Debian's mingw-w64 with POSIX threads
# (which std::thread needs), and widl.
LUMOREL_WINDOWS_PACKAGES=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix mingw-w64-tools python3)
# widl's system IDL files and the type library it imports, and the module's
# tests: Debian's Wine, its 32-bit half from the i386 architecture, and a
# virtual X display for the dialogs; curl asks the Linux host for the pages
# the module's must equal.
LUMOREL_WINE_PACKAGES=(libwine-dev wine wine64 wine32:i386 xvfb xauth curl)
# The sources of a Japanese locale, for the module's tests on a double-byte
# code page.
LUMOREL_WINE_PACKAGES+=(locales)
# The benchmarks' peers, and what makes their trees.
LUMOREL_BENCH_PACKAGES=(jdupes fdupes rmlint findutils python3)

# The trees tools/test builds, each with its configuration.
# The plain tree: clang, optimised, with line tables for a backtrace; the
# one tools/run builds (its programs only) and starts, and tools/test
# --quick builds whole.
LUMOREL_PLAIN_TREE=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG" -DLUMOREL_WERROR=ON)
# What tools/run builds: the program and the browser menu's relay, which
# "lumorel install" registers.
LUMOREL_PROGRAMS=(lumorel lumorel-menu-relay)
# g++, optimised (its warnings that need the optimiser's flow analysis).
# It, the TSan tree and the Windows trees build each test program in
# batches of files, which halves the time g++ spends on the test
# framework's templates; the ASan tree keeps one object per file, so that
# every test file is still compiled, and checked, on its own.
LUMOREL_GCC_TREE=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG"
  -DLUMOREL_WERROR=ON -DLUMOREL_BENCH=OFF -DLUMOREL_UNITY_TESTS=ON)
# The sanitizer trees, unoptimised: the sanitizers find as much without the
# optimiser (more, where it would fold undefined behaviour away), the tests
# wait more than they compute, and a tree compiles in a third of the time.
# Line tables are all the reports need of the debug information. The ASan
# tree is also CI's clang tree: its warnings, the benchmarks, the fuzz
# targets, the static checks' compile commands and the host the browser
# tests drive.
LUMOREL_ASAN_TREE=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only
  -DLUMOREL_WERROR=ON -DLUMOREL_SANITIZE=address -DLUMOREL_FUZZ=ON)
LUMOREL_TSAN_TREE=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only
  -DLUMOREL_WERROR=ON -DLUMOREL_SANITIZE=thread -DLUMOREL_BENCH=OFF -DLUMOREL_UNITY_TESTS=ON)
LUMOREL_ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
LUMOREL_UBSAN_OPTIONS=print_stacktrace=1
LUMOREL_TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$LUMOREL_ROOT/tools/tsan_suppressions.txt"

say() { printf 'lumorel: %s\n' "$*" >&2; }

# Installs, with apt, whichever of the packages given is not installed yet.
install_missing() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  say "installing ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      say "these packages are missing and I am not root and there is no sudo: ${missing[*]}"
      return 1
    fi
    sudo=(sudo)
  fi
  if ! command -v apt-get >/dev/null; then
    say "apt-get not found; install these packages by hand: ${missing[*]}"
    return 1
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null ||
    { say "apt-get could not install: ${missing[*]}"; return 1; }
}

# Wine with its 32-bit half: adds Debian's i386 architecture first when the
# machine does not have it yet.
install_wine() {
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    say "adding the i386 architecture for the 32-bit Wine"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" dpkg --add-architecture i386 ||
      { say "could not add the i386 architecture; the 32-bit Wine needs it"; return 1; }
    # The package lists must name the new architecture's packages.
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  fi
  install_missing "${LUMOREL_WINE_PACKAGES[@]}"
}

# Node.js and npm: the machine's own when it has them, else Debian's.
install_node() {
  command -v node >/dev/null && command -v npm >/dev/null && return 0
  install_missing nodejs npm
}

# configure_and_build DIR [cmake options...] [-- targets...]: one build tree
# below the checkout, with clang++ or the compiler named by $LUMOREL_CXX;
# every target, or only those named after "--".
configure_and_build() {
  local dir="$LUMOREL_ROOT/$1" options=() targets=()
  shift
  while [ $# -gt 0 ] && [ "$1" != -- ]; do options+=("$1"); shift; done
  [ $# -gt 0 ] && shift && targets=(--target "$@")
  cmake -S "$LUMOREL_ROOT" -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER="${LUMOREL_CXX:-clang++}" \
    "${options[@]}" >/dev/null && cmake --build "$dir" "${targets[@]}"
}
