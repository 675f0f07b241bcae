# The install's list of paths (install_manifest.txt) as cmake/install.cmake
# writes it and cmake/uninstall.cmake reads it, whatever characters a
# folder's name holds. CMake keeps the list as a ';' list and writes it a
# path a line, so a ';' or a line break in a path would cut it in two, and
# its list commands take '[' ']' and '\' for brackets and escapes: a path of
# the list is written with '%', ';', line breaks, '[', ']' and '\' as %25,
# %3B, %0A, %5B, %5D and %5C, and holds none of them raw. No list command
# ever sees a path as it stands.

function(turfora_encode_path out path)
  string(REPLACE "%" "%25" p "${path}")
  string(REPLACE ";" "%3B" p "${p}")
  string(REPLACE "\n" "%0A" p "${p}")
  string(REPLACE "[" "%5B" p "${p}")
  string(REPLACE "]" "%5D" p "${p}")
  string(REPLACE "\\" "%5C" p "${p}")
  set(${out} "${p}" PARENT_SCOPE)
endfunction()

function(turfora_decode_path out path)
  string(REPLACE "%5C" "\\" p "${path}")
  string(REPLACE "%5D" "]" p "${p}")
  string(REPLACE "%5B" "[" p "${p}")
  string(REPLACE "%0A" "\n" p "${p}")
  string(REPLACE "%3B" ";" p "${p}")
  string(REPLACE "%25" "%" p "${p}")
  set(${out} "${p}" PARENT_SCOPE)
endfunction()
