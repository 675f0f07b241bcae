# The install's last step (cmake/install.cmake), run by cmake --install:
# the desktop's databases of the prefix updated, then the install's list
# written whatever characters the prefix's name holds.
#
# The desktop finds the bet lists' program through two databases of the
# prefix's share/: the MIME database (share/mime, which update-mime-database
# makes from share/mime/packages) tells a *.kmi file's type, and the
# applications folder's mimeinfo.cache (update-desktop-database) which
# entries take a type; GLib reads an entry's MimeType= from that cache
# alone. Both are updated where the tools exist; the files they made that
# were not there before are the install's own, listed with the rest, and the
# uninstall refreshes or removes them (cmake/uninstall.cmake). Under
# DESTDIR (a package being made) the databases are left to the package's
# own update.
include("${CMAKE_CURRENT_LIST_DIR}/install_paths.cmake")

set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
# What update-mime-database writes beside packages/ (besides a file per
# type in a folder per media type).
set(TURFORA_MIME_DATABASE_FILES XMLnamespaces aliases generic-icons globs globs2 icons magic mime.cache subclasses
    treemagic types version)

set(made_now "")
macro(turfora_note_made path was)
  if(NOT ${was} AND EXISTS "${path}")
    string(APPEND made_now ";${path}")
  endif()
endmacro()

set(mime "${root}/share/mime")
set(apps "${root}/share/applications")
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  message(STATUS "DESTDIR is set: the desktop's databases of ${CMAKE_INSTALL_PREFIX}/share are left to the package")
else()
  if(EXISTS "${mime}/packages/turfora.xml")
    find_program(TURFORA_UPDATE_MIME update-mime-database)
    if(TURFORA_UPDATE_MIME)
      file(READ "${mime}/packages/turfora.xml" package)
      string(REGEX MATCHALL "type=\"[^\"/]+/[^\"]+\"" types "${package}")
      foreach(name IN LISTS TURFORA_MIME_DATABASE_FILES)
        set(was_${name} OFF)
        if(EXISTS "${mime}/${name}")
          set(was_${name} ON)
        endif()
      endforeach()
      foreach(t IN LISTS types)
        string(REGEX REPLACE "^type=\"([^\"/]+)/([^\"]+)\"$" "\\1" media "${t}")
        string(REGEX REPLACE "^type=\"([^\"/]+)/([^\"]+)\"$" "\\1/\\2.xml" typefile "${t}")
        set(was_media_${media} OFF)
        set(was_type_${media}_${typefile} OFF)
        if(IS_DIRECTORY "${mime}/${media}")
          set(was_media_${media} ON)
        endif()
        if(EXISTS "${mime}/${typefile}")
          set(was_type_${media}_${typefile} ON)
        endif()
      endforeach()
      message(STATUS "Updating the MIME database: ${mime}")
      execute_process(COMMAND "${TURFORA_UPDATE_MIME}" "${mime}" RESULT_VARIABLE rc)
      if(NOT rc EQUAL 0)
        message(WARNING "update-mime-database ${mime} failed (${rc})")
      endif()
      foreach(name IN LISTS TURFORA_MIME_DATABASE_FILES)
        turfora_note_made("${mime}/${name}" was_${name})
      endforeach()
      foreach(t IN LISTS types)
        string(REGEX REPLACE "^type=\"([^\"/]+)/([^\"]+)\"$" "\\1" media "${t}")
        string(REGEX REPLACE "^type=\"([^\"/]+)/([^\"]+)\"$" "\\1/\\2.xml" typefile "${t}")
        if(NOT was_media_${media} AND IS_DIRECTORY "${mime}/${media}")
          string(APPEND made_now ";${mime}/${media}/")
          set(was_media_${media} ON)
        endif()
        turfora_note_made("${mime}/${typefile}" was_type_${media}_${typefile})
      endforeach()
    else()
      message(STATUS "update-mime-database was not found (Debian package shared-mime-info): "
                     "run  update-mime-database ${mime}  so that the desktop knows the bet lists' type")
    endif()
  endif()
  if(EXISTS "${apps}/turfora-tfdesk.desktop")
    find_program(TURFORA_UPDATE_DESKTOP update-desktop-database)
    if(TURFORA_UPDATE_DESKTOP)
      set(was_cache OFF)
      if(EXISTS "${apps}/mimeinfo.cache")
        set(was_cache ON)
      endif()
      message(STATUS "Updating the desktop database: ${apps}")
      execute_process(COMMAND "${TURFORA_UPDATE_DESKTOP}" "${apps}" RESULT_VARIABLE rc)
      if(NOT rc EQUAL 0)
        message(WARNING "update-desktop-database ${apps} failed (${rc})")
      endif()
      turfora_note_made("${apps}/mimeinfo.cache" was_cache)
    else()
      message(STATUS "update-desktop-database was not found (Debian package desktop-file-utils): "
                     "run  update-desktop-database ${apps}  so that the desktop opens the bet lists with tfdesk")
    endif()
  endif()
endif()

# The list as CMake kept it: every path begins with the root, so the paths
# are cut where ';' and the root begin the next one, never at a ';' of the
# root's own name. Each path is then written encoded, once.
set(raw "${CMAKE_INSTALL_MANIFEST_FILES}${made_now}")
set(sep ";${root}/")
string(LENGTH "${root}/" root_length)
set(rest ";${raw}")
set(listed "")
set(encoded_list "")
while(NOT rest STREQUAL "")
  string(SUBSTRING "${rest}" 1 -1 body)
  string(SUBSTRING "${body}" 0 ${root_length} head)
  if(head STREQUAL "${root}/")
    string(FIND "${body}" "${sep}" next)
  else()
    # A path that does not begin with the root (no rule of the suite makes
    # one) runs to the next ';'.
    string(FIND "${body}" ";" next)
  endif()
  if(next EQUAL -1)
    set(path "${body}")
    set(rest "")
  else()
    string(SUBSTRING "${body}" 0 ${next} path)
    string(SUBSTRING "${body}" ${next} -1 rest)
  endif()
  if(path STREQUAL "")
    continue()
  endif()
  turfora_encode_path(e "${path}")
  string(FIND "${listed};" ";${e};" seen)
  if(seen EQUAL -1)
    string(APPEND listed ";${e}")
    list(APPEND encoded_list "${e}")
  endif()
endwhile()
set(CMAKE_INSTALL_MANIFEST_FILES "${encoded_list}")
