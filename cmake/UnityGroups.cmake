# Batched compilation (unity builds): the sources of one folder are compiled
# together, a few at a time, so the headers they share are read and their
# templates instantiated once per batch instead of once per source: a fresh
# build takes about half the compiler time it took source by source.
#
# A batch holds sources of one folder only, always the same ones (the folder's
# sources in the order of their names, split evenly into batches of at most
# WCORVELIN_UNITY_BATCH), so a source added to a folder changes the batches of
# that folder alone. Sources of a batch share one translation unit: a helper
# of an anonymous namespace must not have the name of another one of the same
# namespace in the same folder (give it a name of its own), and a source that
# must stand alone is marked SKIP_UNITY_BUILD_INCLUSION. Sources with compile
# definitions or options of their own are compiled alone by CMake.
#
# Every build batches by default (WCORVELIN_UNITY_BUILD=ON), a developer's
# build through a compiler cache as much as a fresh CI build, so a clash of
# names shows in the build of whoever makes it.
option(WCORVELIN_UNITY_BUILD "Compile the sources of each folder in batches" ON)
set(WCORVELIN_UNITY_BATCH 8 CACHE STRING "The most sources compiled in one batch")

function(wcorvelin_unity_groups target)
  if(NOT WCORVELIN_UNITY_BUILD)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(sourceDir ${target} SOURCE_DIR)
  set(keys)
  foreach(src IN LISTS sources)
    if(NOT src MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(path "${src}" ABSOLUTE BASE_DIR "${sourceDir}")
    get_source_file_property(skip "${path}" TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
    if(skip)
      continue()
    endif()
    get_filename_component(folder "${path}" DIRECTORY)
    file(RELATIVE_PATH folder "${CMAKE_SOURCE_DIR}" "${folder}")
    if(folder MATCHES "^\\.\\.") # a generated source stands alone
      continue()
    endif()
    string(MAKE_C_IDENTIFIER "${folder}" key)
    list(APPEND keys ${key})
    list(APPEND files_${key} "${path}")
  endforeach()
  list(REMOVE_DUPLICATES keys)
  foreach(key IN LISTS keys)
    list(SORT files_${key})
    list(LENGTH files_${key} count)
    math(EXPR batches "(${count} + ${WCORVELIN_UNITY_BATCH} - 1) / ${WCORVELIN_UNITY_BATCH}")
    set(i 0)
    foreach(path IN LISTS files_${key})
      math(EXPR batch "${i} * ${batches} / ${count}")
      set_source_files_properties("${path}" TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${key}_${batch}")
      math(EXPR i "${i} + 1")
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # In a batch every source is an included file, so GCC takes a test fixture
  # of a source's anonymous namespace for one of a header and warns that the
  # tests derived from it use it; they do, within their own source alone.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()
