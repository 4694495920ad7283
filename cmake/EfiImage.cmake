# How every library and image of the project is declared, for both targets.
#
#   efi_library(NAME SOURCES ... [LIBS ...])
#       A static library linked into images (position-independent on the host).
#   efi_image(NAME KIND application|boot_service_driver|runtime_driver ENTRY Function
#             SOURCES ... [LIBS ...])
#       An image: NAME.efi (PE32+, AArch64) on the firmware target, NAME.so (the hosted
#       image ABI: EfiMain, and EfiImageSubsystem for drivers) on the host. ENTRY is the
#       image's own entry point, called by the shim in base/ once the tables are stored
#       (and, on the firmware target, the global constructors have run).

set(EFI_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
include(${EFI_ROOT}/tools/strings/StringPackage.cmake)

add_library(efi_image_flags INTERFACE)
target_include_directories(efi_image_flags INTERFACE ${EFI_ROOT}/include)
target_compile_options(efi_image_flags INTERFACE
  -Wall -Wextra -Werror -Wno-unused-parameter
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics>)

if(EFI_FIRMWARE)
  target_compile_options(efi_image_flags INTERFACE
    -ffreestanding -nostdlibinc -fno-stack-protector -mno-stack-arg-probe
    -fno-unwind-tables -fno-asynchronous-unwind-tables -O2 -g0)
  target_compile_definitions(efi_image_flags INTERFACE EFI_FIRMWARE_TARGET=1)
else()
  target_compile_options(efi_image_flags INTERFACE -fPIC -fvisibility=hidden -fvisibility-inlines-hidden)
  target_compile_definitions(efi_image_flags INTERFACE EFI_HOSTED_TARGET=1)
endif()

# Warnings for our host-side code (platform, tools, tests).
add_library(efi_host_flags INTERFACE)
target_include_directories(efi_host_flags INTERFACE ${EFI_ROOT}/include)
target_compile_options(efi_host_flags INTERFACE -Wall -Wextra -Werror -Wno-unused-parameter)

if(NOT EFI_FIRMWARE AND EFI_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

function(efi_library name)
  cmake_parse_arguments(LIB "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${LIB_SOURCES})
  target_link_libraries(${name} PUBLIC efi_image_flags ${LIB_LIBS})
endfunction()

function(efi_image name)
  cmake_parse_arguments(IMG "" "KIND;ENTRY" "SOURCES;LIBS" ${ARGN})
  if(IMG_KIND STREQUAL "application")
    set(subsystem efi_application)
    set(number 10)
  elseif(IMG_KIND STREQUAL "boot_service_driver")
    set(subsystem efi_boot_service_driver)
    set(number 11)
  elseif(IMG_KIND STREQUAL "runtime_driver")
    set(subsystem efi_runtime_driver)
    set(number 12)
  else()
    message(FATAL_ERROR "efi_image(${name}): KIND must be application, boot_service_driver or runtime_driver")
  endif()
  if(NOT IMG_ENTRY)
    message(FATAL_ERROR "efi_image(${name}): ENTRY is required")
  endif()

  set(shim ${EFI_ROOT}/base/runtime/image_entry.cpp)
  if(EFI_FIRMWARE)
    add_executable(${name} ${IMG_SOURCES} ${shim})
    set_target_properties(${name} PROPERTIES SUFFIX ".efi")
    target_link_options(${name} PRIVATE /nodefaultlib /machine:arm64 /entry:EfiMain
      /subsystem:${subsystem} /Brepro /opt:ref /debug:none)
  else()
    add_library(${name} MODULE ${IMG_SOURCES} ${shim})
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so")
    # The name lets the platform say which image made a call, also when loaded from a buffer.
    target_link_options(${name} PRIVATE -Wl,--version-script=${EFI_ROOT}/cmake/hosted-image.map
      -Wl,-soname,${name}.so)
    # Sanitized images take the sanitizer runtime from the program that loads them.
    if(NOT EFI_SANITIZE)
      target_link_options(${name} PRIVATE -Wl,--no-undefined)
    endif()
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${EFI_ROOT}/cmake/hosted-image.map)
  endif()
  target_compile_definitions(${name} PRIVATE EFI_IMAGE_ENTRY=${IMG_ENTRY} EFI_IMAGE_SUBSYSTEM=${number})
  target_link_libraries(${name} PRIVATE ${IMG_LIBS} efi_base efi_image_flags)
  set_target_properties(${name} PROPERTIES EFI_IMAGE_KIND ${IMG_KIND})
  set_property(GLOBAL APPEND PROPERTY EFI_ALL_IMAGES ${name})
endfunction()
