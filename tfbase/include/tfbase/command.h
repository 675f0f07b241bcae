#pragma once
// Command strings: key=value terms joined by "&", as in a URL query, parsed
// into a caller's list of fixed entries. A repeated key keeps one entry whose
// values are joined with ":". Also URL unescaping.

// One entry: NUL-terminated key (ASCII letters upper-cased) and value.
struct CommandEntry {
    char key[128];
    char value[128];
};

// The list that callers give: room for 128 entries.
constexpr int kCommandListEntries = 128;
using CommandList = CommandEntry[kCommandListEntries];

// Parses text into list and returns the number of entries: 0 for a null or
// empty text, -1 when no working copy can be made. The text is not changed.
// A term longer than 127 bytes is cut at 127 (at a character boundary); a
// repeated value that no longer fits whole into its entry's 127 bytes is
// dropped, so no value is ever half-joined.
// Unsized form: list holds kCommandListEntries entries. Sized form: list holds
// capacity entries. Keys beyond the room are dropped (a key already in the
// list still gets its further values).
int perse_command(CommandEntry* list, const char* text);
int perse_command(CommandEntry* list, int capacity, const char* text);

// The value of the first of count entries whose key equals key byte for byte
// (callers pass upper-case keys); null when none does.
char* get_command_val(CommandEntry* list, const char* key, int count);

// The byte written as two hexadecimal digits at the start of text (digits are
// not checked). Never reads past the text's NUL; the sized form also reads
// no more than len bytes. A missing digit counts as 0.
char x2c(const char* text);
char x2c(const char* text, int len);

// Decodes, in place, "%xx" to its byte and "+" to a space. A "%" that is not
// followed by two hexadecimal digits stays as it is. The sized form looks at
// no more than size bytes of text and terminates it within them.
void unescape_url(char* text);
void unescape_url(char* text, int size);
