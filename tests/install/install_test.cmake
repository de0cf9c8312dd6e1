# Installs the built library into a temporary prefix and builds a tiny C host
# against it, once through the CMake package and once through pkg-config; then
# builds and runs the host programs that README.md shows (C through
# pkg-config, C++ through the CMake package) on a company database made by
# the installed `wcorvelin init`, so the README's examples cannot rot.
# Run as cmake -DBUILD_DIR=<build tree> -DHOST_DIR=<tests/install/host>
#   -DC_COMPILER=<cc> -DCXX_COMPILER=<c++> -DREADME=<README.md> -DVERSION=<x.y.z> -P install_test.cmake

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
# The headers' version and the library's agree.
if(NOT out MATCHES "version ${VERSION} ${VERSION}\n")
  message(FATAL_ERROR "the C host tells another version than ${VERSION}:\n${out}")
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

# The README's host programs. Each is the fenced block after the marker
# <!-- built by the install test: NAME -->; the database path of the README
# is the test's own.
function(readme_block name out)
  file(READ ${README} text)
  set(marker "<!-- built by the install test: ${name} -->")
  string(FIND "${text}" "${marker}" at)
  if(at LESS 0)
    message(FATAL_ERROR "README.md lacks the block marked ${marker}")
  endif()
  string(SUBSTRING "${text}" ${at} -1 rest)
  string(FIND "${rest}" "```" open)
  string(SUBSTRING "${rest}" ${open} -1 rest)
  string(FIND "${rest}" "\n" eol)
  math(EXPR eol "${eol} + 1")
  string(SUBSTRING "${rest}" ${eol} -1 rest)
  string(FIND "${rest}" "```" close)
  string(SUBSTRING "${rest}" 0 ${close} block)
  string(REPLACE "sqlite:/var/lib/wcorvelin" "sqlite:${TMP}/data" block "${block}")
  set(${out} "${block}" PARENT_SCOPE)
endfunction()

file(MAKE_DIRECTORY ${TMP}/data ${TMP}/readme)
# init wants the installation's keys: a settings file made as README says, by
# the installed command, in a folder it makes.
run("wcorvelin settings new of the installed tree" ${PREFIX}/bin/wcorvelin settings new ${TMP}/config/wcorvelin.conf)
run("wcorvelin init of the installed tree" ${CMAKE_COMMAND} -E env WCORVELIN_CONFIG=${TMP}/config/wcorvelin.conf
    ${PREFIX}/bin/wcorvelin init --server sqlite:${TMP}/data --database DEMO)
readme_block(host.c c_host)
file(WRITE ${TMP}/readme/host.c "${c_host}")
readme_block(host.cpp cxx_host)
file(WRITE ${TMP}/readme/host.cpp "${cxx_host}")
readme_block(CMakeLists.txt cxx_cmake)
file(WRITE ${TMP}/readme/CMakeLists.txt "${cxx_cmake}")

# The C program as README.md builds it against a prefix: pkg-config through
# PKG_CONFIG_PATH, the library found at run time through the rpath.
run("pkg-config libdir" pkg-config --variable=libdir wcorvelin)
string(STRIP "${OUT}" pclibdir)
run("building README.md's C host" ${C_COMPILER} ${TMP}/readme/host.c ${flags} -Wl,-rpath,${pclibdir}
    -o ${TMP}/readme/c_host)
run("README.md's C host" ${TMP}/readme/c_host)
if(NOT OUT MATCHES "\"TaxName\":\"Taxa normal\"")
  message(FATAL_ERROR "README.md's C host answered:\n${OUT}")
endif()
# The C++ program through the CMake package (CMAKE_PREFIX_PATH), which says
# that the headers need C++20: the host sets no standard of its own.
if(cxx_cmake MATCHES "CMAKE_CXX_STANDARD|CXX_STANDARD")
  message(FATAL_ERROR "README.md's CMakeLists.txt sets the C++ standard: the package's target must carry it")
endif()
run("configuring README.md's C++ host" ${CMAKE_COMMAND} -S ${TMP}/readme -B ${TMP}/readme/build
    -DCMAKE_PREFIX_PATH=${PREFIX} -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
run("building README.md's C++ host" ${CMAKE_COMMAND} --build ${TMP}/readme/build)
run("README.md's C++ host" ${TMP}/readme/build/my_host)
if(NOT OUT MATCHES "Taxa normal 23%")
  message(FATAL_ERROR "README.md's C++ host answered:\n${OUT}")
endif()
# The same C++ program through pkg-config: its cxxflags variable gives the
# standard, which Cflags cannot (C hosts use them too).
run("pkg-config cxxflags" pkg-config --variable=cxxflags wcorvelin)
string(STRIP "${OUT}" cxxflags)
if(NOT cxxflags STREQUAL "-std=c++20")
  message(FATAL_ERROR "the pkg-config file's cxxflags are \"${cxxflags}\"")
endif()
run("building README.md's C++ host with pkg-config" ${CXX_COMPILER} ${cxxflags} ${TMP}/readme/host.cpp ${flags}
    -Wl,-rpath,${pclibdir} -o ${TMP}/readme/cxx_host_pc)
run("README.md's C++ host (pkg-config)" ${TMP}/readme/cxx_host_pc)
if(NOT OUT MATCHES "Taxa normal 23%")
  message(FATAL_ERROR "README.md's C++ host (pkg-config) answered:\n${OUT}")
endif()

file(REMOVE_RECURSE ${TMP})
message(STATUS "installed package: C host built and run through CMake and pkg-config, and README.md's C and C++ hosts")
