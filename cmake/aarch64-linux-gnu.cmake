# Builds for aarch64-linux-gnu with clang and lld against a sysroot of Debian's
# arm64 packages (scripts/arm64-sysroot makes one); Qt's tools (moc, rcc,
# qmlcachegen…) are the build machine's own, and the programs built here run
# under qemu-user wherever CMake or CTest runs them (scripts/test-arm64).
#
#   cmake -S . -B build-arm64/build -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
#     -DZORVIK_ARM64_SYSROOT=$PWD/build-arm64/sysroot
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

if(NOT ZORVIK_ARM64_SYSROOT AND DEFINED ENV{ZORVIK_ARM64_SYSROOT})
  set(ZORVIK_ARM64_SYSROOT "$ENV{ZORVIK_ARM64_SYSROOT}")
endif()
if(NOT ZORVIK_ARM64_SYSROOT OR NOT EXISTS "${ZORVIK_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu")
  message(FATAL_ERROR "Set ZORVIK_ARM64_SYSROOT to a sysroot made by scripts/arm64-sysroot")
endif()
# try_compile() projects read this file again and need the same sysroot.
set(ENV{ZORVIK_ARM64_SYSROOT} "${ZORVIK_ARM64_SYSROOT}")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZORVIK_ARM64_SYSROOT)

set(CMAKE_SYSROOT "${ZORVIK_ARM64_SYSROOT}")
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-fuse-ld=lld")
endforeach()

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(ENV{PKG_CONFIG_SYSROOT_DIR} "${CMAKE_SYSROOT}")
set(ENV{PKG_CONFIG_LIBDIR}
    "${CMAKE_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${CMAKE_SYSROOT}/usr/share/pkgconfig")

# Qt's code generators run natively, from the build machine's Qt of the same version.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

find_program(ZORVIK_QEMU_AARCH64 qemu-aarch64-static)
if(ZORVIK_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${ZORVIK_QEMU_AARCH64};-L;${CMAKE_SYSROOT}")
endif()
