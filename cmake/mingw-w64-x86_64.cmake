# Cross build for x86-64 Windows with Debian's mingw-w64 (posix thread model, so std::thread and
# std::mutex work). Libraries built for Windows are staged under TESSARY_WIN_STAGE by
# tools/build-windows.sh; header-only libraries come from there too (never from /usr/include,
# whose C library headers are Linux's).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOOLCHAIN_PREFIX x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${TOOLCHAIN_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOOLCHAIN_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TOOLCHAIN_PREFIX}-windres)
set(CMAKE_AR ${TOOLCHAIN_PREFIX}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${TOOLCHAIN_PREFIX}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT TESSARY_WIN_STAGE AND DEFINED ENV{TESSARY_WIN_STAGE})
  set(TESSARY_WIN_STAGE $ENV{TESSARY_WIN_STAGE})
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${TOOLCHAIN_PREFIX} ${TESSARY_WIN_STAGE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# try_compile projects need the stage too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TESSARY_WIN_STAGE)

# One self-contained file: the C and C++ run times and winpthreads linked in statically. Every
# function and object in its own section, so the linker leaves out what nothing reaches: about
# half of a static program is run-time library code it never calls.
set(CMAKE_C_FLAGS_INIT "-ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "-ffunction-sections -fdata-sections")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--gc-sections")
