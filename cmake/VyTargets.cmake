# Warnings for the project's own code; the test build (sanitizers on) makes them errors, so that
# none slips through.
option(VY_WERROR "Treat warnings in the project's own code as errors" ${VY_SANITIZE})
set(VY_WARNINGS -Wall -Wextra)
if(VY_WERROR)
  list(APPEND VY_WARNINGS -Werror)
endif()
# GCC 12's optimizer reports an overlapping copy "accessing 9223372036854775810 or more bytes"
# wherever it inlines std::string's work with a one-character literal ("'" + name, text = "2"):
# GCC bugs 105329 and 105651, false alarms all. -Wrestrict is off for that compiler's optimized
# C++ only; unoptimized builds, where the bug does not arise, keep it.
list(APPEND VY_WARNINGS
     "$<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_GREATER_EQUAL:$<CXX_COMPILER_VERSION>,12>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>,$<COMPILE_LANGUAGE:CXX>,$<NOT:$<CONFIG:Debug>>>:-Wno-restrict>")

# vy_glob_sources(VAR dir...) collects the .cpp/.c files below the given folders.
function(vy_glob_sources out)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         "${PROJECT_SOURCE_DIR}/${dir}/*.cpp" "${PROJECT_SOURCE_DIR}/${dir}/*.c")
    list(APPEND files ${found})
  endforeach()
  list(SORT files)
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# Precompiled standard headers: most of the project's sources include these, and parsing them
# is about a third of a sanitized build's compile time. A target that has its own sources
# precompiles them once (vy_precompile_headers); test programs reuse their support library's.
option(VY_PRECOMPILED_HEADERS "Precompile the standard headers most sources include" ON)
set(VY_STANDARD_HEADERS <algorithm> <atomic> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring>
    <functional> <map> <memory> <mutex> <string> <string_view> <utility> <vector>)
# vy_precompile_headers(target [header...]): the standard headers and any given.
function(vy_precompile_headers target)
  if(VY_PRECOMPILED_HEADERS)
    set(headers)
    foreach(header IN LISTS VY_STANDARD_HEADERS ARGN)
      list(APPEND headers "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
    endforeach()
    target_precompile_headers(${target} PRIVATE ${headers})
  endif()
endfunction()
# vy_reuse_precompiled_headers(target from): the target compiles with from's precompiled headers
# (the same compile options are needed).
function(vy_reuse_precompiled_headers target from)
  if(VY_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} REUSE_FROM ${from})
  endif()
endfunction()

# Unity build of the engine's libraries and the test programs: their sources are compiled in
# batches, each batch one translation unit, so the headers they share are parsed once per batch
# instead of once per source. A clean build takes far less processor time that way (the sanitized
# builds most of all). File-local names must therefore be unique within a library or a test
# program: a helper that several sources need lives in a header of its own.
option(VY_UNITY_BUILD "Compile the engine's libraries and test programs in unity batches" ON)
set(VY_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch")
# vy_unity_build(target): the target's sources compile in unity batches (when VY_UNITY_BUILD).
function(vy_unity_build target)
  if(VY_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VY_UNITY_BATCH_SIZE})
    # A source in a batch is an included file to GCC, which then warns of every class that derives
    # from a file-local one (each test fixture's tests do); within one translation unit that is
    # sound.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()
