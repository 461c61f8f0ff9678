# Cross build for 64-bit Windows with mingw-w64 (posix thread model).
# The C++ runtime, libgcc and winpthread are linked statically, so Orvane.dll
# and the test programs import nothing but Windows system DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORVANE_MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${ORVANE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVANE_MINGW_TRIPLET}-g++-posix)

# The "-posix" suffix hides the binutils prefix from CMake's own search.
find_program(CMAKE_RC_COMPILER NAMES ${ORVANE_MINGW_TRIPLET}-windres REQUIRED)
find_program(CMAKE_AR NAMES ${ORVANE_MINGW_TRIPLET}-ar REQUIRED)
find_program(CMAKE_RANLIB NAMES ${ORVANE_MINGW_TRIPLET}-ranlib REQUIRED)
find_program(CMAKE_NM NAMES ${ORVANE_MINGW_TRIPLET}-nm REQUIRED)
find_program(CMAKE_OBJDUMP NAMES ${ORVANE_MINGW_TRIPLET}-objdump REQUIRED)
find_program(CMAKE_OBJCOPY NAMES ${ORVANE_MINGW_TRIPLET}-objcopy REQUIRED)
find_program(CMAKE_STRIP NAMES ${ORVANE_MINGW_TRIPLET}-strip REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${ORVANE_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static makes the linker take libstdc++, libgcc and libwinpthread from
# their archives; system DLLs are still reached through their import libraries.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
