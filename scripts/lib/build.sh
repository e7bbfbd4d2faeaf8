# Shared by scripts/test and scripts/run: the build trees and how each is configured.
# Source it; ROOT must name the repository.

BUILD="${TRELVIO_BUILD_DIR:-$ROOT/build}"
JOBS="${TRELVIO_JOBS:-$(nproc)}"

# configure_tree NAME [cmake args...]
configure_tree() {
  local name=$1; shift
  cmake -S "$ROOT" -B "$BUILD/$name" -G Ninja -DTRELVIO_WERROR=ON "$@" >"$BUILD/$name.configure.log" 2>&1 || {
    cat "$BUILD/$name.configure.log"; return 1; }
}

build_tree() {
  local name=$1
  ninja -C "$BUILD/$name" -j "$JOBS" >"$BUILD/$name.build.log" 2>&1 || {
    tail -n 80 "$BUILD/$name.build.log"; return 1; }
}

configure_linux() {
  configure_tree linux -DCMAKE_BUILD_TYPE=RelWithDebInfo
}

# Sanitizer and Windows trees are built lean (-O1 -g0, no link-time optimisation) to keep CI short.
LEAN=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -g0" "-DCMAKE_C_FLAGS_RELEASE=-O1 -g0" -DTRELVIO_LTO=OFF)

configure_asan() {
  configure_tree asan "${LEAN[@]}" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DTRELVIO_SANITIZE=address,undefined -DTRELVIO_BUILD_BENCH=OFF
}

configure_tsan() {
  configure_tree tsan "${LEAN[@]}" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DTRELVIO_SANITIZE=thread -DTRELVIO_BUILD_BENCH=OFF
}

configure_windows() {
  configure_tree windows "${LEAN[@]}" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/Toolchain-mingw64.cmake" \
    -DTRELVIO_BUILD_BENCH=OFF
}

# The benchmarks' tree: the optimised Release build as shipped, benchmarks only.
configure_release() {
  configure_tree release -DCMAKE_BUILD_TYPE=Release -DTRELVIO_BUILD_TESTS=OFF
}

configure_fuzz() {
  configure_tree fuzz "${LEAN[@]}" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DTRELVIO_BUILD_FUZZ=ON -DTRELVIO_BUILD_TESTS=OFF -DTRELVIO_BUILD_BENCH=OFF
}
