# Firmware target: AArch64 PE32+ images through clang and lld-link.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(EFI_FIRMWARE ON CACHE BOOL "Build the AArch64 firmware images" FORCE)

find_program(EFI_CLANG clang REQUIRED)
find_program(EFI_CLANGXX clang++ REQUIRED)
find_program(EFI_LLD_LINK lld-link REQUIRED)
find_program(EFI_LLVM_AR llvm-ar REQUIRED)

set(CMAKE_C_COMPILER ${EFI_CLANG})
set(CMAKE_CXX_COMPILER ${EFI_CLANGXX})
set(CMAKE_C_FLAGS_INIT "--target=aarch64-unknown-windows")
set(CMAKE_CXX_FLAGS_INIT "--target=aarch64-unknown-windows")
set(CMAKE_AR ${EFI_LLVM_AR})
set(CMAKE_RANLIB :)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_C_LINK_EXECUTABLE "${EFI_LLD_LINK} <LINK_FLAGS> <OBJECTS> <LINK_LIBRARIES> /out:<TARGET>")
set(CMAKE_CXX_LINK_EXECUTABLE "${EFI_LLD_LINK} <LINK_FLAGS> <OBJECTS> <LINK_LIBRARIES> /out:<TARGET>")

# clang with a Windows target is taken as MSVC-like, so CMake sets no header dependency
# flags and a header edit would rebuild nothing; ask for GNU-style depfiles.
set(CMAKE_DEPFILE_FLAGS_C "-MD -MT <DEP_TARGET> -MF <DEP_FILE>")
set(CMAKE_DEPFILE_FLAGS_CXX "-MD -MT <DEP_TARGET> -MF <DEP_FILE>")
