#!/bin/sh
# doc_names_check.sh CHECK SCRATCH: runs the documents' name check on a small
# repository made in SCRATCH: it must name exactly the names the tree lost
# (a class, a function, a member of a class, a target of a foreach) and
# pass the kept ones, the texts and the names the tree makes.
set -eu
check=$1
dir=$2
rm -rf "$dir"
mkdir -p "$dir/docs" "$dir/src"
cd "$dir"
git init -q .
cat > src/kept.cpp <<'SRC'
struct KeptClass { void kept_member(); int m_count; int rows_; };
void kept_function();
const char* key = "tickets_kind";  // + a number
const char* sql = "UCASE";
SRC
cat > CMakeLists.txt <<'SRC'
foreach(suite alpha beta)
  add_test(NAME kept_${suite}_tests COMMAND true)
endforeach()
SRC
cat > docs/a.md <<'DOC'
Kept: `KeptClass`, `KeptClass::kept_member()`, `kept_function(a, b)`,
`m_count`, `rows_`, `kept_alpha_tests`, `tickets_kind0` to `tickets_kind7`,
`UCase`. Not names: `OPTION`, `"テキスト"`, `a.cpp`, `src/kept.cpp`,
`select * from t`, `--flag`, `tools`.

Lost: `GoneClass` and `KeptClass::gone_member` and `gone_function()`
and `kept_gamma_tests`.

```
`InsideAFence` is not read.
```
DOC
cat > CONTRIBUTING.md <<'DOC'
Kept: `KeptClass`. Lost: `GoneFromThePage`.
DOC
git add -A
set +e
out=$(python3 "$check" "$dir")
rc=$?
set -e
printf '%s\n' "$out"
want='docs/a.md:6: `GoneClass` is named in the documents but not in the tree
docs/a.md:6: `gone_member` is named in the documents but not in the tree
docs/a.md:6: `gone_function` is named in the documents but not in the tree
docs/a.md:7: `kept_gamma_tests` is named in the documents but not in the tree
CONTRIBUTING.md:1: `GoneFromThePage` is named in the documents but not in the tree'
got=$(printf '%s\n' "$out" | grep -v '^doc-names:')
[ "$rc" = 1 ] || { echo "expected a failure, got $rc"; exit 1; }
[ "$got" = "$want" ] || { echo "expected:"; printf '%s\n' "$want"; exit 1; }
# Mended, the same documents pass.
sed -i 's/`GoneClass` and `KeptClass::gone_member` and `gone_function()`/`KeptClass`/; s/and `kept_gamma_tests`/and `kept_beta_tests`/' docs/a.md
sed -i 's/`GoneFromThePage`/`kept_function()`/' CONTRIBUTING.md
python3 "$check" "$dir"
cd /
rm -rf "$dir"
