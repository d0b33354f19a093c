# Cross-compiles for 64-bit Windows with Debian's mingw-w64. The -posix
# compilers: the default win32-threads ones have no std::thread in GCC 12.
# Libraries built for Windows are found under the prefixes listed in
# CMAKE_FIND_ROOT_PATH (the cache of tools/build-windows.sh), never under /usr.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORVANTA_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORVANTA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVANTA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVANTA_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${ORVANTA_MINGW_TRIPLET}-gcc-ar-posix)
set(CMAKE_RANLIB ${ORVANTA_MINGW_TRIPLET}-gcc-ranlib-posix)

list(APPEND CMAKE_FIND_ROOT_PATH /usr/${ORVANTA_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
