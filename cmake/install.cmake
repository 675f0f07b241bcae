# Installing the suite as desktop programs are installed:
#   cmake --install BUILD --prefix P
# puts the programs, the shared libraries, the database driver's extension and
# the resources into one program folder, P/lib/turfora/bin (an installed
# suite keeps the user's data in the user's data folder), each finding the
# others through an $ORIGIN run path; and for each program of the table below
# that exists, an XDG desktop entry and its icon, with the MIME type of the
# bet-list files. docs/install.md.
set(TURFORA_PROGRAM_FOLDER lib/turfora/bin)
# The programs with a desktop entry (cmake/desktop/turfora-<name>.desktop.in
# and turfora-<name>.svg); a later program adds its name and its two files.
set(TURFORA_DESKTOP_PROGRAMS tfdesk tffetch tftheory tfbatch today)
# The programs the suite starts that have no entry of their own.
set(TURFORA_HELPER_PROGRAMS dbpack)

function(turfora_install_targets dir)
  if(dir MATCHES "/(tests|bench)(/|$)")
    return()
  endif()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  # An installed target is linked with its installed run path, $ORIGIN, in
  # the build too (all of them lie in one folder there as well): CMake would
  # otherwise pad the build's path for the install's rewrite with a ':',
  # an empty entry, which the loader takes as the working folder.
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      set_target_properties(${t} PROPERTIES INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)
      install(TARGETS ${t} LIBRARY DESTINATION ${TURFORA_PROGRAM_FOLDER})
    elseif(type STREQUAL "EXECUTABLE" AND (t IN_LIST TURFORA_DESKTOP_PROGRAMS OR t IN_LIST TURFORA_HELPER_PROGRAMS))
      set_target_properties(${t} PROPERTIES INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)
      install(TARGETS ${t} RUNTIME DESTINATION ${TURFORA_PROGRAM_FOLDER})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    turfora_install_targets(${sub})
  endforeach()
endfunction()

turfora_install_targets(${PROJECT_SOURCE_DIR})

# Resources the libraries put beside themselves in the build's program folder.
install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/ DESTINATION ${TURFORA_PROGRAM_FOLDER}
        FILES_MATCHING PATTERN "*.bmp" PATTERN "*.png")
# The code files every new database takes its seven code tables from.
if(TARGET tfstore_codes)
  install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/codes/ DESTINATION ${TURFORA_PROGRAM_FOLDER}/codes)
endif()

set(desktop ${PROJECT_SOURCE_DIR}/cmake/desktop)
foreach(p IN LISTS TURFORA_DESKTOP_PROGRAMS)
  if(NOT TARGET ${p})
    continue()
  endif()
  # The entry names the program by its installed path, known only when
  # installing (--prefix).
  install(CODE "
    set(TURFORA_ENTRY_IN \"${desktop}/turfora-${p}.desktop.in\")
    set(TURFORA_ENTRY_NAME \"turfora-${p}.desktop\")
    set(TURFORA_ENTRY_PROGRAM \"${TURFORA_PROGRAM_FOLDER}/${p}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/install_entry.cmake\")")
  install(FILES ${desktop}/turfora-${p}.svg DESTINATION share/icons/hicolor/scalable/apps)
endforeach()
if(TARGET tfdesk)
  install(FILES ${desktop}/turfora-mime.xml DESTINATION share/mime/packages RENAME turfora.xml)
  install(FILES ${desktop}/application-x-turfora-betlist.svg DESTINATION share/icons/hicolor/scalable/mimetypes)
endif()
