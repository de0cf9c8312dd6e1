# Checks that the sources include only downward in the order of layers that
# docs/layers.md explains. Run as
#   cmake -DROOT=<source dir> -P cmake/CheckLayers.cmake
# Fails (and lists every offending line) when a file under src/ or
# include/wcorvelin/ includes a header of a higher layer, or lives in a folder
# that has no place in the order.

cmake_policy(SET CMP0057 NEW)

if(NOT ROOT)
  message(FATAL_ERROR "ROOT (the source directory) is not set")
endif()
# A relative ROOT (-DROOT=.) is taken from the current folder.
get_filename_component(ROOT "${ROOT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
if(NOT IS_DIRECTORY "${ROOT}/src" OR NOT IS_DIRECTORY "${ROOT}/include/wcorvelin")
  message(FATAL_ERROR "${ROOT} holds no src/ and include/wcorvelin/: ROOT must name the source tree")
endif()

# The order, bottom first. A folder may include its own headers and those of
# every folder before it.
set(LAYERS
  platform   # the stand-ins of the desktop platform, the database layer
  util       # utility object, ciphers, text helpers, rounding
  model      # public data classes and collections
  frame      # call set-up, connection helper, call state, record helpers
  pricing    # prices, discounts
  taxes      # other-tax engine, VAT-rate and lookup-list classes
  stock      # line writer, stock movements and balances
  fiscal     # movement-type and series rules, signature chain, pre-print checks
  authority  # ATCUD, QR code, communication with the tax authority
  posting    # client account, cash, closing of drafts
  print      # print engine and forms, layout printing
  output     # document output: print preparation, PDF files
  clients    # client API
  items      # item API
  readings   # meter-reading API
  docs       # document API, queries, orders
  orders     # customer orders and working documents (methods of Docs)
  library    # the published library: class registration, company database
  host       # the command-line host
)

# The public headers (include/wcorvelin/) by the layer that owns them. A
# public header not listed here has no place yet and fails the check.
set(PUBLIC_automation.hpp platform)
set(PUBLIC_collection.hpp platform)
set(PUBLIC_dispatch.hpp platform)
set(PUBLIC_wcorvelin.h platform)
set(PUBLIC_version.h platform)
set(PUBLIC_model.hpp model)
set(PUBLIC_taxes.hpp taxes)
set(PUBLIC_clients.hpp clients)
set(PUBLIC_items.hpp items)
set(PUBLIC_readings.hpp readings)
set(PUBLIC_docs.hpp docs)
set(PUBLIC_wcorvelin.hpp library)

# Upward includes that came in with work done beside this check, each to be
# turned downward (docs/layers.md); a new one fails.
set(KNOWN_UPWARD
  "src/fiscal/print_checks.cpp>authority/qr_code.hpp"
  "src/platform/print/print_control.cpp>util/codepage.hpp"
  "src/platform/print/print_control.hpp>util/picture.hpp"
  "src/print/layout/print_doc.cpp>output/document_print.hpp"
)

function(layer_index name out)
  list(FIND LAYERS "${name}" i)
  set(${out} ${i} PARENT_SCOPE)
endfunction()

# The layer of a path relative to ROOT ("" when it is not checked).
function(layer_of_file rel out)
  if(rel MATCHES "^src/([^/]+)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  elseif(rel MATCHES "^include/wcorvelin/([^/]+)$")
    set(${out} "${PUBLIC_${CMAKE_MATCH_1}}" PARENT_SCOPE)
    if(NOT DEFINED PUBLIC_${CMAKE_MATCH_1})
      set(${out} "?public:${CMAKE_MATCH_1}" PARENT_SCOPE)
    endif()
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE files RELATIVE "${ROOT}"
  "${ROOT}/src/*.cpp" "${ROOT}/src/*.hpp" "${ROOT}/src/*.h"
  "${ROOT}/include/wcorvelin/*")
list(SORT files)

set(problems "")
foreach(rel IN LISTS files)
  layer_of_file("${rel}" own)
  if(own MATCHES "^\\?public:(.*)")
    string(APPEND problems "${rel}: the public header ${CMAKE_MATCH_1} has no layer (cmake/CheckLayers.cmake)\n")
    continue()
  endif()
  layer_index("${own}" ownIndex)
  if(ownIndex LESS 0)
    string(APPEND problems "${rel}: the folder src/${own} has no place in the order of layers (docs/layers.md)\n")
    continue()
  endif()
  file(STRINGS "${ROOT}/${rel}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
      continue()
    endif()
    set(target "${CMAKE_MATCH_1}")
    if(target MATCHES "^wcorvelin/([^/]+)$")
      set(name "${CMAKE_MATCH_1}")
      if(NOT DEFINED PUBLIC_${name})
        string(APPEND problems "${rel}: includes the public header ${target}, which has no layer\n")
        continue()
      endif()
      set(to "${PUBLIC_${name}}")
    elseif(target MATCHES "^([^/]+)/")
      set(to "${CMAKE_MATCH_1}")
    else()
      continue() # a header beside the file, or one the build generates
    endif()
    layer_index("${to}" toIndex)
    if(toIndex LESS 0)
      string(APPEND problems "${rel}: includes ${target}, outside every layer\n")
    elseif(toIndex GREATER ownIndex AND NOT "${rel}>${target}" IN_LIST KNOWN_UPWARD)
      string(APPEND problems "${rel}: ${own} includes ${target} of the higher layer ${to}\n")
    endif()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "Includes against the order of layers:\n${problems}")
endif()
# A check that found nothing to check fails: every layer below the host has
# sources, so a count short of one file per layer means the files were missed.
list(LENGTH files n)
list(LENGTH LAYERS layerCount)
if(n LESS layerCount)
  message(FATAL_ERROR "Layers: only ${n} files found under ${ROOT}/src and ${ROOT}/include/wcorvelin: nothing was checked")
endif()
message(STATUS "Layers: ${n} files include only downward")
