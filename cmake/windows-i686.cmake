# Windows i686 with mingw-w64 (the -posix variant, for std::thread), the
# product DLL and the tests as Windows executables run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_OBJDUMP i686-w64-mingw32-objdump CACHE FILEPATH "objdump for PE files")
set(CMAKE_OBJCOPY i686-w64-mingw32-objcopy CACHE FILEPATH "objcopy for PE files")
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# A Windows caller guarantees only 4-byte stack alignment. The plug-in's code
# assumes 16 bytes and realigns where the host and the base enter it
# (src/CMakeLists.txt); the tests' own callbacks realign everywhere
# (tests/CMakeLists.txt).
# The GCC, C++ and thread runtimes go into each binary: no DLL beyond Windows' own.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
