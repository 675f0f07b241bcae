# cmake --build BUILD --target uninstall runs this with TURFORA_MANIFEST, the
# build's install_manifest.txt: the list of what the last install from BUILD
# put in place, one path a line, the folders it made with a trailing slash
# (cmake/install.cmake). Every file of the list goes, then every folder of
# the list that is empty then, the deepest first; a folder holding anything
# else stays (and is named). Nothing outside the list is touched: the
# user's data ($XDG_DATA_HOME/turfora) and settings ($XDG_CONFIG_HOME/turfora)
# stay. TURFORA_INSTALL_MANIFEST in the environment names another list (the
# tests' installs keep theirs beside their prefix).
cmake_minimum_required(VERSION 3.25)

if(DEFINED ENV{TURFORA_INSTALL_MANIFEST} AND NOT "$ENV{TURFORA_INSTALL_MANIFEST}" STREQUAL "")
  set(TURFORA_MANIFEST "$ENV{TURFORA_INSTALL_MANIFEST}")
endif()
if(NOT EXISTS "${TURFORA_MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: ${TURFORA_MANIFEST} does not exist "
                      "(it is written by cmake --install from this build folder).")
endif()
file(STRINGS "${TURFORA_MANIFEST}" entries)
set(folders)
foreach(entry IN LISTS entries)
  if(entry STREQUAL "")
    continue()
  endif()
  if(entry MATCHES "/$")
    list(APPEND folders "${entry}")
  elseif(IS_SYMLINK "${entry}" OR (EXISTS "${entry}" AND NOT IS_DIRECTORY "${entry}"))
    message(STATUS "Uninstalling: ${entry}")
    file(REMOVE "${entry}")
    if(IS_SYMLINK "${entry}" OR EXISTS "${entry}")
      message(SEND_ERROR "Could not remove ${entry}")
    endif()
  endif()
endforeach()
# The deepest first: a folder's own folders have longer paths.
set(keyed)
foreach(f IN LISTS folders)
  string(LENGTH "${f}" n)
  math(EXPR key "100000 + ${n}")
  list(APPEND keyed "${key}|${f}")
endforeach()
list(SORT keyed COMPARE NATURAL ORDER DESCENDING)
foreach(k IN LISTS keyed)
  string(REGEX REPLACE "^[0-9]+\\|" "" f "${k}")
  string(REGEX REPLACE "/$" "" f "${f}")
  if(NOT IS_DIRECTORY "${f}" OR IS_SYMLINK "${f}")
    continue()
  endif()
  file(GLOB left LIST_DIRECTORIES true "${f}/*" "${f}/.*")
  if(left)
    message(STATUS "Kept (not empty): ${f}")
  else()
    message(STATUS "Removing folder: ${f}")
    file(REMOVE_RECURSE "${f}")
  endif()
endforeach()
