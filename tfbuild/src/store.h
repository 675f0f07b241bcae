#pragma once
// The builder's theories into the theory store, each in one transaction
// (tflogic's store_theory_whole): a new theory marked as the builder's
// ("autocrat" under "最適理論"), a remade one replacing its theory, and a
// remade one kept as a new theory with the old one's row, links and tags.
#include <string>

class KTheory;

namespace tfbuild {

inline constexpr const char* builder_uid = "autocrat";
inline constexpr const char* builder_category = "最適理論";

// A new theory titled `title`, marked as the builder's: its code, or -1
// with nothing stored.
int store_builder_theory(KTheory& theory, const std::string& title);
// The theory of `code` replaced by the built one under `title` (its UID,
// category links and tags kept): the code, or -1 with nothing changed.
int store_replacing(KTheory& theory, int code, const std::string& title);
// A new theory titled `title` with the master row, category links and tags
// of the theory `old_code` (a plain new theory when that row is gone): its
// code, or -1 with nothing stored.
int store_remade_as_new(KTheory& theory, int old_code, const std::string& title);

}  // namespace tfbuild
