# Installs the built library into a temporary prefix and builds a tiny C host
# against it, once through the CMake package and once through pkg-config.
# Run as cmake -DBUILD_DIR=<build tree> -DHOST_DIR=<tests/install/host>
#   -DC_COMPILER=<cc> -P install_test.cmake

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(OUT "${out}" PARENT_SCOPE)
endfunction()

# Below the build tree, as every test's temporary files (docs/testing.md).
file(MAKE_DIRECTORY ${BUILD_DIR}/tests/tmp)
execute_process(COMMAND mktemp -d ${BUILD_DIR}/tests/tmp/wcv-install-XXXXXX OUTPUT_VARIABLE TMP
                OUTPUT_STRIP_TRAILING_WHITESPACE)
set(PREFIX ${TMP}/prefix)

run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX})

# The library with its SONAME link, the headers, the package files.
file(GLOB_RECURSE sonames ${PREFIX}/lib*/libwcorvelin.so.0)
file(GLOB_RECURSE devlinks ${PREFIX}/lib*/libwcorvelin.so)
file(GLOB_RECURSE configs ${PREFIX}/lib*/cmake/wcorvelin/wcorvelinConfig.cmake)
file(GLOB_RECURSE pcs ${PREFIX}/lib*/pkgconfig/wcorvelin.pc)
foreach(v sonames devlinks configs pcs)
  if(NOT ${v})
    message(FATAL_ERROR "the installed tree lacks ${v}")
  endif()
endforeach()
foreach(h wcorvelin.h automation.hpp model.hpp)
  if(NOT EXISTS ${PREFIX}/include/wcorvelin/${h})
    message(FATAL_ERROR "the installed tree lacks include/wcorvelin/${h}")
  endif()
endforeach()
# Every public C++ header exports what it declares.
file(GLOB headers ${PREFIX}/include/wcorvelin/*.hpp)
foreach(h IN LISTS headers)
  file(READ ${h} text)
  if(NOT text MATCHES "#pragma GCC visibility push\\(default\\)")
    message(FATAL_ERROR "${h} does not export its declarations (#pragma GCC visibility push(default))")
  endif()
endforeach()
list(GET devlinks 0 lib)
get_filename_component(libdir ${lib} DIRECTORY)

# Only the public interface is exported.
run("nm" nm -D -C --defined-only ${lib})
foreach(sym wcorvelin_call wcorvelin_free "wcv::Variant::")
  string(FIND "${OUT}" "${sym}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the library does not export ${sym}")
  endif()
endforeach()
foreach(sym "wcv::db::" "wcv::frame::" "wcv::util::")
  string(FIND "${OUT}" "${sym}" at)
  if(NOT at LESS 0)
    message(FATAL_ERROR "the library exports internal symbols (${sym})")
  endif()
endforeach()

# The C host through find_package(wcorvelin).
run("configuring the C host" ${CMAKE_COMMAND} -S ${HOST_DIR} -B ${TMP}/host -DCMAKE_PREFIX_PATH=${PREFIX}
    -DCMAKE_C_COMPILER=${C_COMPILER})
run("building the C host" ${CMAKE_COMMAND} --build ${TMP}/host)
execute_process(COMMAND ${TMP}/host/c_host RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT out MATCHES "\"number\":429")
  message(FATAL_ERROR "the C host (CMake package) answered ${rc}:\n${out}\n${err}")
endif()

# The same host through pkg-config.
set(ENV{PKG_CONFIG_PATH} ${libdir}/pkgconfig)
run("pkg-config" pkg-config --cflags --libs wcorvelin)
string(STRIP "${OUT}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run("building the C host with pkg-config" ${C_COMPILER} ${HOST_DIR}/main.c ${flags} -Wl,-rpath,${libdir}
    -o ${TMP}/c_host_pc)
execute_process(COMMAND ${TMP}/c_host_pc RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT out MATCHES "\"number\":429")
  message(FATAL_ERROR "the C host (pkg-config) answered ${rc}:\n${out}\n${err}")
endif()

file(REMOVE_RECURSE ${TMP})
message(STATUS "installed package: C host built and run through CMake and pkg-config")
