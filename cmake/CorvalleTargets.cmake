# Helpers that give every target of ours the same flags.

set(CORVALLE_WARNINGS -Wall -Wextra)
if(CORVALLE_WERROR)
  list(APPEND CORVALLE_WARNINGS -Werror)
endif()

set(CORVALLE_SANITIZER_FLAGS "")
if(CORVALLE_SANITIZE STREQUAL "address")
  set(CORVALLE_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif(CORVALLE_SANITIZE STREQUAL "thread")
  set(CORVALLE_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT CORVALLE_SANITIZE STREQUAL "")
  message(FATAL_ERROR "CORVALLE_SANITIZE must be '', 'address' or 'thread'")
endif()

# Our code is compiled with the sanitizer; the system libraries (PoCL, Mesa,
# libimgui.a) stay uninstrumented. The runtime is linked into every binary.
if(CORVALLE_SANITIZER_FLAGS)
  add_compile_options(${CORVALLE_SANITIZER_FLAGS})
  add_link_options(${CORVALLE_SANITIZER_FLAGS})
endif()

function(corvalle_target_defaults target)
  target_compile_options(${target} PRIVATE ${CORVALLE_WARNINGS})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${target} PUBLIC CL_TARGET_OPENCL_VERSION=120)
endfunction()

# corvalle_add_library(<name> <sources...>): a static, position-independent
# library of one folder; the plug-in and the tests link it.
function(corvalle_add_library name)
  add_library(${name} STATIC ${ARGN})
  corvalle_target_defaults(${name})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

function(corvalle_add_executable name)
  add_executable(${name} ${ARGN})
  corvalle_target_defaults(${name})
endfunction()
