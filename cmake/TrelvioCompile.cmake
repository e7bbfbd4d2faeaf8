# Warnings, sanitizers, link-time optimisation and the Windows leg's static runtime, in one place.

# Release builds optimise across libraries at link time: the hot paths cross them (a lock
# through the Win32 layer, an allocation through the partition, the algorithm and the lock).
# Set before any target exists, so every target takes it.
if(TRELVIO_LTO AND CMAKE_BUILD_TYPE STREQUAL "Release")
  include(CheckIPOSupported)
  check_ipo_supported(RESULT trelvio_ipo OUTPUT trelvio_ipo_why LANGUAGES C CXX)
  if(trelvio_ipo)
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)
  else()
    message(WARNING "No link-time optimisation: ${trelvio_ipo_why}")
  endif()
endif()

add_library(trelvio_options INTERFACE)
target_compile_options(trelvio_options INTERFACE -Wall -Wextra)
if(TRELVIO_WERROR)
  target_compile_options(trelvio_options INTERFACE -Werror)
endif()
if(WIN32)
  # One self-contained executable per test: nothing to copy next to it under Wine.
  target_link_options(trelvio_options INTERFACE -static -static-libgcc -static-libstdc++)
  target_compile_definitions(trelvio_options INTERFACE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
endif()
if(TRELVIO_SANITIZE)
  target_compile_options(trelvio_options INTERFACE -fsanitize=${TRELVIO_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(trelvio_options INTERFACE -fsanitize=${TRELVIO_SANITIZE})
endif()
if(TRELVIO_BUILD_FUZZ)
  # Instrument the libraries for coverage; only the fuzz mains link the fuzzer runtime.
  # Undefined behaviour ends a run like a crash, so the fuzzer keeps its reproducer.
  target_compile_options(trelvio_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=all)
  target_link_options(trelvio_options INTERFACE -fsanitize=address,undefined)
endif()
find_package(Threads REQUIRED)
target_link_libraries(trelvio_options INTERFACE Threads::Threads)
