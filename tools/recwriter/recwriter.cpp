// Record writer: fixed-width CP932 records from field values.
#include "recwriter.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "win/text.h"

namespace recwriter {

// Builds fixed-width records in one space-filled buffer whose size is set at construction. Setters
// by name look up the field in the layout, or first locate the block copy, and then go through
// text() or number(). Both of these end in bytes(), the one place that checks bounds and copies.
// Text arrives as UTF-8 and is stored as CP932; wrong names, oversized values and bad positions
// throw.
Record::Record(int length, bool crlf) : data_(static_cast<size_t>(length), ' ') {
    if (crlf && length >= 2) {
        data_[data_.size() - 2] = '\r';
        data_[data_.size() - 1] = '\n';
    }
}

Record::Record(const tfstore::RecordLayout& layout) : Record(layout.length, layout.crlf) {
    // Only the address is kept, so the layout must outlive the record. Records built from a bare
    // length leave it null.
    layout_ = &layout;
}

static const tfstore::RecordLayout& must_find(std::string_view name) {
    const tfstore::RecordLayout* l = tfstore::find_layout(name);
    if (!l) throw std::invalid_argument("no record layout " + std::string(name));
    return *l;
}

Record::Record(std::string_view layout_name) : Record(must_find(layout_name)) {}

Record& Record::bytes(int offset, std::string_view raw) {
    // The sign is tested before the cast, which would turn a negative offset into a huge one. Only
    // the record's end limits the write: in a 10-byte record, two bytes at offset 8 replace the CR
    // LF.
    if (offset < 0 || static_cast<size_t>(offset) + raw.size() > data_.size())
        throw std::out_of_range("bytes beyond the record");
    std::memcpy(data_.data() + offset, raw.data(), raw.size());
    return *this;
}

Record& Record::text(int offset, int width, std::string_view utf8) {
    std::string cp = win::utf8_to_cp932(utf8);
    // Width is measured after conversion: two kanji take 6 bytes in UTF-8 but 4 in CP932, so they
    // fit a width of 4.
    if (cp.size() > static_cast<size_t>(width))
        throw std::length_error("text wider than its field: " + std::string(utf8));
    // Padding to the full width also clears what a longer earlier value left in the field.
    cp.resize(static_cast<size_t>(width), ' ');
    return bytes(offset, cp);
}

static std::string_view narrow(std::u8string_view s) {
    return {reinterpret_cast<const char*>(s.data()), s.size()};
}

Record& Record::text(int offset, int width, std::u8string_view utf8) {
    return text(offset, width, narrow(utf8));
}

Record& Record::set(std::string_view name, std::u8string_view utf8) { return set(name, narrow(utf8)); }

Record& Record::set(std::string_view block, int index, std::string_view name, std::u8string_view utf8) {
    return set(block, index, name, narrow(utf8));
}

Record& Record::number(int offset, int width, long long value) {
    char digits[32];
    int n = std::snprintf(digits, sizeof digits, "%0*lld", width, value);
    // The width given to snprintf is a minimum, so 1234 in width 3 yields n = 4 and throws. A
    // minus sign uses one position: -5 in width 3 becomes "-05".
    if (n < 0 || n > width) throw std::length_error("number wider than its field: " + std::to_string(value));
    return bytes(offset, std::string_view(digits, static_cast<size_t>(n)));
}

const tfstore::Field& Record::field(const tfstore::RecordLayout& l, std::string_view name) const {
    const tfstore::Field* f = tfstore::find_field(l, name);
    if (!f) throw std::invalid_argument(std::string(l.name) + " has no field " + std::string(name));
    return *f;
}

Record& Record::set(std::string_view name, std::string_view utf8) {
    if (!layout_) throw std::logic_error("record without layout");
    const tfstore::Field& f = field(*layout_, name);
    return text(f.offset, f.width, utf8);
}

Record& Record::set(std::string_view name, long long value) {
    if (!layout_) throw std::logic_error("record without layout");
    const tfstore::Field& f = field(*layout_, name);
    return number(f.offset, f.width, value);
}

int Record::block_base(std::string_view block, int index, const tfstore::RecordLayout** inner) const {
    if (!layout_) throw std::logic_error("record without layout");
    const tfstore::Block* b = tfstore::find_block(*layout_, block);
    if (!b) throw std::invalid_argument(std::string(layout_->name) + " has no block " + std::string(block));
    if (index < 0 || index >= b->count) throw std::out_of_range("block index");
    *inner = b->layout;
    // With offset 100 and stride 50, copy 2 starts at 200; the inner layout's field offsets count
    // from there.
    return b->offset + b->stride * index;
}

Record& Record::set(std::string_view block, int index, std::string_view name, std::string_view utf8) {
    const tfstore::RecordLayout* inner = nullptr;
    // Must run before field(), because it fills in inner.
    int base = block_base(block, index, &inner);
    const tfstore::Field& f = field(*inner, name);
    return text(base + f.offset, f.width, utf8);
}

Record& Record::set(std::string_view block, int index, std::string_view name, long long value) {
    const tfstore::RecordLayout* inner = nullptr;
    int base = block_base(block, index, &inner);
    const tfstore::Field& f = field(*inner, name);
    return number(base + f.offset, f.width, value);
}

std::string make_record(int length, std::initializer_list<FieldValue> fields) {
    Record r(length);
    // Fields are written in list order, so a later one wins where they overlap.
    for (const FieldValue& f : fields) r.text(f.offset, f.width, f.utf8);
    return r.str();
}

std::string join(const std::vector<Record>& records) {
    std::string out;
    for (const Record& r : records) out += r.str();
    return out;
}

void write_file(const std::filesystem::path& path, std::string_view data) {
    // Binary mode keeps the CR LF bytes from being translated.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace recwriter
