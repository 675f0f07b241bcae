#pragma once
// Counted record arrays: the one container in which results cross library
// boundaries. A block is a 16-byte header {mark 256, width, capacity, used}
// followed by width x capacity record bytes; the handle is the address of
// record 0 and the header sits just in front of it. Every block comes from
// this library's heap, so whoever receives one frees it with release_data.

// New zero-filled array of count records of width bytes; null when memory
// runs out or width x count does not fit in a block.
void* alloc_data(int width, int count);
// Zero-filled byte buffer (width 1) of size bytes.
void* alloc_data_m(int size);

// Resizes the block to count records of width bytes. A null handle makes a new
// array; a pointer without the mark gives null and is left alone. On success
// the old handle is finished and the used count is cut to count; records
// added by growing are zero. On failure null comes back and the caller still
// owns the old block.
void* realloc_data(void* handle, int width, int count);
void* realloc_data_m(void* handle, int size);

// Frees the block; null or a pointer without the mark is ignored.
void release_data(void* handle);

// Capacity in records; 0 for null or a pointer without the mark.
int get_rec_size(const void* handle);
// Records appended with set_recat; -1 for null or a pointer without the mark.
int get_rec_datasize(const void* handle);
// Address of record index (no bounds check); null for null, the pointer
// itself for a pointer without the mark.
void* get_recat(void* handle, int index);

// Appends count records from source (count -1: the length of source as a
// NUL-terminated text; with width 1 the text without its terminator, with a
// wider record only the text's bytes are copied and the rest of the records is
// zero). Grows the array to exactly what is needed and stores the new handle
// through the pointer. Returns the new used count, or -1 on a bad handle, a
// bad count or when memory runs out (the handle variable is then unchanged).
int set_recat(void** handle, const void* source, int count);

// For callers that hold a typed record pointer.
template <class T>
int set_recat(T** handle, const void* source, int count) {
    if (!handle) return -1;
    void* h = *handle;
    int n = set_recat(&h, source, count);
    *handle = static_cast<T*>(h);
    return n;
}

// Copy of the whole block, header included; null for null, a pointer without
// the mark or when memory runs out.
void* dup_data(const void* handle);

// Bytes held by all live blocks (headers included), and the peak of it.
int get_alloc_memory_size();
int get_max_allocated_memory_size();
