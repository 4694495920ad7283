# String packages from string sources (the format is in tools/strings/README.md).
#
#   efi_string_package(TARGET target NAME symbol SOURCE file.toml GUID guid)
#
# Generates, at build time, a C++ source defining the byte array `symbol` (the string
# packages behind their 32-bit length, as PublishPackageList takes them) and adds it to
# target, whose code then includes "symbol.h" (which also defines `symbolGuid`, the
# GUID). The package list file (header with GUID, the packages, end package) is written
# beside them; its path is left in the variable symbol_PACKAGE_LIST. Call it in the
# CMakeLists.txt that creates target.

set(EFI_STRINGS_GENERATOR ${CMAKE_CURRENT_LIST_DIR}/stringpkg.py)

function(efi_string_package)
  cmake_parse_arguments(PKG "" "TARGET;NAME;SOURCE;GUID" "" ${ARGN})
  foreach(argument TARGET NAME SOURCE GUID)
    if(NOT PKG_${argument})
      message(FATAL_ERROR "efi_string_package: ${argument} is required")
    endif()
  endforeach()
  find_package(Python3 3.11 REQUIRED COMPONENTS Interpreter)

  get_filename_component(source ${PKG_SOURCE} ABSOLUTE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/strings)
  set(cpp ${out}/${PKG_NAME}.cpp)
  set(header ${out}/include/${PKG_NAME}.h)
  set(list ${out}/${PKG_NAME}.hpk)
  file(MAKE_DIRECTORY ${out}/include)
  add_custom_command(
    OUTPUT ${cpp} ${header} ${list}
    COMMAND ${Python3_EXECUTABLE} ${EFI_STRINGS_GENERATOR} ${source} --guid ${PKG_GUID} --name ${PKG_NAME}
            --cpp ${cpp} --header ${header} --package-list ${list}
    DEPENDS ${source} ${EFI_STRINGS_GENERATOR}
    COMMENT "String package ${PKG_NAME} from ${PKG_SOURCE}"
    VERBATIM)
  target_sources(${PKG_TARGET} PRIVATE ${cpp} ${header})
  target_include_directories(${PKG_TARGET} PUBLIC ${out}/include)
  set(${PKG_NAME}_PACKAGE_LIST ${list} PARENT_SCOPE)
endfunction()
