#pragma once
// The library search paths an ELF file carries (DT_RPATH and DT_RUNPATH of
// its dynamic section), read from the file itself, and the rule every one of
// the suite's files keeps: no entry that the loader takes from the working
// folder.
#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct ElfSearchPaths {
    // Each entry of each DT_RPATH and DT_RUNPATH string, split at ':'; an
    // empty entry stays in the list as "".
    std::vector<std::string> rpath, runpath;
};

namespace elf_detail {

inline bool read_at(int fd, void* buf, size_t n, off_t at) {
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::pread(fd, static_cast<char*>(buf) + done, n - done, at + static_cast<off_t>(done));
        if (r <= 0) return false;
        done += static_cast<size_t>(r);
    }
    return true;
}

inline void split_into(const std::string& s, std::vector<std::string>& out) {
    size_t from = 0;
    for (;;) {
        size_t colon = s.find(':', from);
        out.push_back(s.substr(from, colon == std::string::npos ? std::string::npos : colon - from));
        if (colon == std::string::npos) return;
        from = colon + 1;
    }
}

}  // namespace elf_detail

// The search paths of a 64-bit little-endian ELF file; nullopt for a file
// that is no such ELF file (or whose dynamic section cannot be read).
inline std::optional<ElfSearchPaths> elf_search_paths(const std::filesystem::path& file) {
    using elf_detail::read_at;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    Elf64_Ehdr eh{};
    if (!read_at(fd, &eh, sizeof eh, 0) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_shentsize != sizeof(Elf64_Shdr))
        return std::nullopt;
    std::vector<Elf64_Shdr> sections(eh.e_shnum);
    if (eh.e_shnum == 0 ||
        !read_at(fd, sections.data(), sections.size() * sizeof(Elf64_Shdr), static_cast<off_t>(eh.e_shoff)))
        return std::nullopt;
    ElfSearchPaths out;
    for (const Elf64_Shdr& sh : sections) {
        if (sh.sh_type != SHT_DYNAMIC) continue;
        if (sh.sh_link >= sections.size()) return std::nullopt;
        const Elf64_Shdr& strtab = sections[sh.sh_link];
        std::vector<char> strings(strtab.sh_size + 1, '\0');
        std::vector<Elf64_Dyn> dyn(sh.sh_size / sizeof(Elf64_Dyn));
        if (!read_at(fd, strings.data(), strtab.sh_size, static_cast<off_t>(strtab.sh_offset)) ||
            !read_at(fd, dyn.data(), dyn.size() * sizeof(Elf64_Dyn), static_cast<off_t>(sh.sh_offset)))
            return std::nullopt;
        for (const Elf64_Dyn& d : dyn) {
            if (d.d_tag == DT_NULL) break;
            if (d.d_tag != DT_RPATH && d.d_tag != DT_RUNPATH) continue;
            if (d.d_un.d_val >= strtab.sh_size) return std::nullopt;
            elf_detail::split_into(strings.data() + d.d_un.d_val, d.d_tag == DT_RPATH ? out.rpath : out.runpath);
        }
    }
    return out;
}

// An entry the loader never takes from the working folder: an absolute
// folder, or one below the file's own folder ($ORIGIN or ${ORIGIN}).
inline bool search_entry_is_fixed(const std::string& e) {
    if (!e.empty() && e[0] == '/') return true;
    for (const char* origin : {"$ORIGIN", "${ORIGIN}"}) {
        const size_t n = std::strlen(origin);
        if (e.compare(0, n, origin) == 0 && (e.size() == n || e[n] == '/')) return true;
    }
    return false;
}

// The entries of a file that are not fixed (empty ones shown as ""), each
// with its tag; empty when every entry is fixed.
inline std::vector<std::string> loose_search_entries(const ElfSearchPaths& p) {
    std::vector<std::string> loose;
    for (const std::string& e : p.rpath)
        if (!search_entry_is_fixed(e)) loose.push_back("RPATH \"" + e + "\"");
    for (const std::string& e : p.runpath)
        if (!search_entry_is_fixed(e)) loose.push_back("RUNPATH \"" + e + "\"");
    return loose;
}

}  // namespace testsupport
