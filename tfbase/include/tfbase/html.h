#pragma once
// Forgiving scanners over downloaded HTML pages: the next table, row or input
// tag, attribute values, and a table row as one line of separated cells.
//
// The scanners keep one remembered position in the caller's text (process
// wide, not locked): a call given a null text goes on from there. A complete
// find leaves the position behind what was found; reaching the end of the
// text clears it. The caller keeps the text alive and unchanged while it
// scans, and saves/restores the position (get_nextpos/set_nextpos) around a
// nested scan.
//
// Scanners return the length of their NUL-terminated output, or -1 when given
// no text and no position is remembered. The forms without a size trust the
// caller's buffer; the sized forms (last argument) never write more than size
// bytes, cut the output at a character boundary and scan on as usual, so the
// remembered position is the same either way. Pages come from the network:
// use the sized forms.
#include <cstddef>

// Copies the block from tag to its matching endtag (names in lower case; "/"
// starts an end tag). A null tag starts copying at once; a tag written as
// "<name" starts copying at once and ends at an endtag met before the tag.
// With endtag null the block ends at the first ">" copied. A block not
// longer than minimum is joined with the next one.
int get_html_tagsex(char* out, const char* text, const char* tag, const char* endtag, int minimum);
int get_html_tagsex(char* out, const char* text, const char* tag, const char* endtag, int minimum,
                    std::size_t size);
int get_html_tags(char* out, const char* text, const char* tag, const char* endtag);
int get_html_tags(char* out, const char* text, const char* tag, const char* endtag,
                  std::size_t size);
// The next <input ...> tag.
int get_html_tag_input(char* out, const char* text);
int get_html_tag_input(char* out, const char* text, std::size_t size);
// As get_html_tags, matching the whole text between "<" and ">" as it stands.
int get_html_tag2tag(char* out, const char* text, const char* tagtext, const char* endtagtext);
int get_html_tag2tag(char* out, const char* text, const char* tagtext, const char* endtagtext,
                     std::size_t size);
// As get_html_tags, without the "<name" form.
int get_html_tag2tag_ex(char* out, const char* text, const char* tag, const char* endtag);
int get_html_tag2tag_ex(char* out, const char* text, const char* tag, const char* endtag,
                        std::size_t size);
// The next table row, from <tr> to </tr>, a new row or the table's end.
int get_html_tableline(char* out, const char* text);
int get_html_tableline(char* out, const char* text, std::size_t size);

const char* get_nextpos();
const char* set_nextpos(const char* pos);

// 1 and the value of attribute name (any case, double quotes removed) in
// out, or 0 (out emptied) when the tag has no such attribute. The unsized
// form needs strlen(tagtext) + 1 bytes.
int get_tag_value(const char* tagtext, const char* name, char* out);
int get_tag_value(const char* tagtext, const char* name, char* out, std::size_t size);

// In place (the text only shrinks):
// &nbsp; &quot; &amp; &lt; &gt; (and &#160; &#34; &#38; &#60; &#62;) become
// their characters, other entities are dropped; an "&" that starts no entity
// stays.
void html_convert_spchar(char* text);
// Drops tags; <br> and <BR> become line feeds.
void html_delete_tag(char* text);
// A table row as cells ended by separator; tags, spaces and line ends
// dropped, no separator at the end.
void html_tbllncnv(char* text, char separator);
