# Installing the suite as desktop programs are installed:
#   cmake --install BUILD --prefix P
# puts the programs, the shared libraries, the database driver's extension and
# the resources into one program folder, P/lib/turfora/bin (an installed
# suite keeps the user's data in the user's data folder), each finding the
# others through an $ORIGIN run path; and for each program of the table below
# that exists, an XDG desktop entry and its icon, with the MIME type of the
# bet-list files. docs/install.md.
set(TURFORA_PROGRAM_FOLDER lib/turfora/bin)

# Uninstalling: cmake --build BUILD --target uninstall (cmake/uninstall.cmake)
# removes every file the last install from BUILD listed in the build's
# install_manifest.txt, and the folders that install made. Every rule of the
# suite is of the component "turfora", so a test installs with
# --component turfora and its list goes to install_manifest_turfora.txt,
# never over the user's. The install's first rule lists the folders below
# the prefix that do not exist yet, each with a trailing slash, among the
# manifest's files: TURFORA_INSTALL_FOLDERS names every folder a rule below
# installs into (a rule into a new folder adds it here). The prefix's name
# may hold any character: its paths are added to the list as they stand and
# its last rule (cmake/install_finish.cmake) writes each one encoded
# (cmake/install_paths.cmake), once.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME turfora)
set(TURFORA_INSTALL_FOLDERS ${TURFORA_PROGRAM_FOLDER}/codes share/applications share/icons/hicolor/scalable/apps
    share/icons/hicolor/scalable/mimetypes share/mime/packages)
install(CODE "
  set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  foreach(folder ${TURFORA_INSTALL_FOLDERS})
    while(NOT folder STREQUAL \"\" AND NOT folder STREQUAL \".\" AND NOT IS_DIRECTORY \"\${root}/\${folder}\")
      string(APPEND CMAKE_INSTALL_MANIFEST_FILES \";\${root}/\${folder}/\")
      get_filename_component(folder \"\${folder}\" DIRECTORY)
    endwhile()
  endforeach()")
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DTURFORA_MANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
          -P ${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake
  COMMENT "Uninstalling what the last install from this build folder put in place" VERBATIM)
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
# (codes/ has its own rule below: nothing of the build's codes/ comes
# through this one.)
install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/ DESTINATION ${TURFORA_PROGRAM_FOLDER}
        FILES_MATCHING PATTERN "*.bmp" PATTERN "*.png" PATTERN "codes" EXCLUDE)
# The code files every new database takes its seven code tables from: those
# the source tree lists (tfstore/CMakeLists.txt), as the build converted
# them, and nothing else that lies in the build's codes/.
if(TARGET tfstore_codes)
  get_target_property(shipped_codes tfstore_codes TURFORA_SHIPPED_FILES)
  install(FILES ${shipped_codes} DESTINATION ${TURFORA_PROGRAM_FOLDER}/codes)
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

# Last: the desktop's databases of the prefix, and the list of what the
# install put there, written so that any name reads back.
install(CODE "include(\"${PROJECT_SOURCE_DIR}/cmake/install_finish.cmake\")")
