# libFuzzer targets for the parsers of outside input.
#
#   efi_fuzz_target(NAME SOURCES ... [LIBS ...] [CORPUS folder] [DICT file])
#       With EFI_FUZZ ON (host, clang): the executable fuzz_NAME, built with
#       -fsanitize=fuzzer,address,undefined and listed in the global property
#       EFI_FUZZ_TARGETS. Otherwise nothing. The seed corpus is CORPUS, or the folder corpus/
#       beside the calling CMakeLists.txt when it exists; DICT is a libFuzzer dictionary.
#
# A fuzz build also has the target efi_fuzz_all (every fuzz target) and the file
# fuzz-targets.txt in the build folder: one line per target, "binary<TAB>corpus<TAB>dict",
# which tools/test reads to run each target.

set(EFI_FUZZ_ACTIVE OFF)
if(EFI_FUZZ AND NOT EFI_FIRMWARE)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "EFI_FUZZ needs clang: libFuzzer comes with it")
  endif()
  set(EFI_FUZZ_ACTIVE ON)
  # Coverage feedback must come from the code under test, not only from the fuzz entry.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
endif()

function(efi_fuzz_target name)
  if(NOT EFI_FUZZ_ACTIVE)
    return()
  endif()
  cmake_parse_arguments(FUZZ "" "CORPUS;DICT" "SOURCES;LIBS" ${ARGN})
  if(NOT FUZZ_SOURCES)
    message(FATAL_ERROR "efi_fuzz_target(${name}): SOURCES is required")
  endif()
  set(target fuzz_${name})
  add_executable(${target} ${FUZZ_SOURCES})
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${target} PRIVATE ${FUZZ_LIBS} efi_host_flags)

  set(corpus "")
  if(FUZZ_CORPUS)
    get_filename_component(corpus ${FUZZ_CORPUS} ABSOLUTE)
  elseif(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
    set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
  endif()
  set(dict "")
  if(FUZZ_DICT)
    get_filename_component(dict ${FUZZ_DICT} ABSOLUTE)
  endif()
  set_property(GLOBAL APPEND PROPERTY EFI_FUZZ_TARGETS ${target})
  set_property(GLOBAL APPEND PROPERTY EFI_FUZZ_TARGET_LINES "$<TARGET_FILE:${target}>\t${corpus}\t${dict}\n")
endfunction()

function(efi_fuzz_write_target_list)
  get_property(targets GLOBAL PROPERTY EFI_FUZZ_TARGETS)
  get_property(lines GLOBAL PROPERTY EFI_FUZZ_TARGET_LINES)
  add_custom_target(efi_fuzz_all)
  if(targets)
    add_dependencies(efi_fuzz_all ${targets})
  endif()
  string(REPLACE ";" "" content "${lines}")
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz-targets.txt CONTENT "${content}")
endfunction()

if(EFI_FUZZ_ACTIVE)
  # After every folder has declared its targets.
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL efi_fuzz_write_target_list)
endif()
