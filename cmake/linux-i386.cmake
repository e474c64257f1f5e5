# 32-bit Linux (i386) on an amd64 machine: the portable code under sanitizers, fuzzing and
# benchmarks. The compilers come from the preset (gcc and g++, or clang and clang++).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
# Packages (Google Benchmark) are searched for among the i386 libraries.
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
