# Run by cmake --install for each desktop entry: the entry names the
# installed program by its path, known only now (--prefix), and is written
# straight into the prefix, so two installs of one build share nothing.
# In: TURFORA_ENTRY_IN (the template), TURFORA_ENTRY_NAME (the file name),
# TURFORA_ENTRY_PROGRAM (the program's path below the prefix).
set(program "${CMAKE_INSTALL_PREFIX}/${TURFORA_ENTRY_PROGRAM}")
# The program is one quoted argument of Exec: inside the quotes the double
# quote, backquote, dollar and backslash take a backslash, and a percent
# sign is doubled so that it is no field code.
string(REPLACE "\\" "\\\\" arg "${program}")
string(REPLACE "\"" "\\\"" arg "${arg}")
string(REPLACE "`" "\\`" arg "${arg}")
string(REPLACE "$" "\\$" arg "${arg}")
string(REPLACE "%" "%%" arg "${arg}")
set(arg "\"${arg}\"")
# Then the value is written as a string of the file, whose own escapes come
# on top: every backslash doubled, line breaks and tabs as \n and \t.
string(REPLACE "\\" "\\\\" arg "${arg}")
string(REPLACE "\n" "\\n" arg "${arg}")
string(REPLACE "\t" "\\t" arg "${arg}")
file(READ "${TURFORA_ENTRY_IN}" text)
string(REPLACE "@PROGRAM@" "${arg}" text "${text}")
set(dest "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications")
message(STATUS "Installing: ${dest}/${TURFORA_ENTRY_NAME}")
file(MAKE_DIRECTORY "${dest}")
file(WRITE "${dest}/${TURFORA_ENTRY_NAME}" "${text}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${dest}/${TURFORA_ENTRY_NAME}")
