# Warnings for the project's own code; the test build (sanitizers on) makes them errors, so that
# none slips through.
option(VY_WERROR "Treat warnings in the project's own code as errors" ${VY_SANITIZE})
set(VY_WARNINGS -Wall -Wextra)
if(VY_WERROR)
  list(APPEND VY_WARNINGS -Werror)
endif()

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
