#pragma once
// Records of the data service's files, made field by field: each field is
// put at its offset and width, texts given in UTF-8 become CP932, the rest
// stays space-padded and the record ends in CR LF. Fields can be named by
// the record layouts that the importers read, so a test states only the
// fields it cares about. Texts are UTF-8: u8"" literals (narrow literals
// are CP932 in this project, so only ASCII ones may be passed as narrow).
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "zq_layout.h"

namespace recwriter {

struct FieldValue {
    int offset;
    int width;
    std::string utf8;
};

class Record {
public:
    // length bytes of spaces, the last two CR LF when crlf.
    explicit Record(int length, bool crlf = true);
    // A record of the layout's length (CR LF when the layout has it).
    explicit Record(const tfstore::RecordLayout& layout);
    // A layout known by name (find_layout); throws when there is none.
    explicit Record(std::string_view layout_name);

    // A UTF-8 text, left-aligned and space-padded. Throws std::length_error
    // when its CP932 form is wider than the field.
    Record& text(int offset, int width, std::string_view utf8);
    Record& text(int offset, int width, std::u8string_view utf8);
    // A number as digits, right-aligned and '0'-padded; throws when it does
    // not fit.
    Record& number(int offset, int width, long long value);
    // Bytes as they stand (CP932, broken line ends, anything).
    Record& bytes(int offset, std::string_view raw);

    // By the layout's field name: a text, or a number for number fields.
    // Throws std::invalid_argument for a name the layout does not have.
    Record& set(std::string_view field, std::string_view utf8);
    Record& set(std::string_view field, std::u8string_view utf8);
    Record& set(std::string_view field, long long value);
    // A field of copy index of a block of the layout (past runs, ancestors).
    Record& set(std::string_view block, int index, std::string_view field, std::string_view utf8);
    Record& set(std::string_view block, int index, std::string_view field, std::u8string_view utf8);
    Record& set(std::string_view block, int index, std::string_view field, long long value);

    const std::string& str() const { return data_; }
    int length() const { return static_cast<int>(data_.size()); }

private:
    const tfstore::Field& field(const tfstore::RecordLayout& l, std::string_view name) const;
    int block_base(std::string_view block, int index, const tfstore::RecordLayout** inner) const;
    std::string data_;
    const tfstore::RecordLayout* layout_ = nullptr;
};

// A record of the given length with the fields put in.
std::string make_record(int length, std::initializer_list<FieldValue> fields);
// Records one after another.
std::string join(const std::vector<Record>& records);
// Writes bytes to a file (replacing it); throws on failure.
void write_file(const std::filesystem::path& path, std::string_view data);

}  // namespace recwriter
