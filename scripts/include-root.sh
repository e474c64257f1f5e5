#!/usr/bin/env bash
# The include root's rewrite: every project include in the tree becomes "wyciszak/<folder>/...",
# the examples' (an author's code) <wyciszak/<folder>/...>, and a CMake include folder of the
# source root the include root. Idempotent: run it on a branch that still includes
# "support/log.h" and the like (one begun before the include root), or after a merge of one.
set -euo pipefail
cd "$(git rev-parse --show-toplevel)"
folders='protocol\|support\|testing\|platform\|plugin\|host\|tests\|fuzz\|bench'
mapfile -t files < <(git ls-files -- '*.h' '*.cpp' '*.c' '*.rc' '*.def' '*.in' | grep -v '^examples/')
sed -i "s%^\([[:space:]]*#[[:space:]]*include[[:space:]]*\)\"\(\($folders\)/[^\"]*\)\"%\1\"wyciszak/\2\"%" "${files[@]}"
sed -i 's/_include_directories(\([a-z_{}$]*\) \(PUBLIC\|PRIVATE\) ${PROJECT_SOURCE_DIR})/_include_directories(\1 \2 ${WYC_INCLUDE_ROOT})/' $(git ls-files -- '*CMakeLists.txt')
mapfile -t examples < <(git ls-files -- 'examples/*.h' 'examples/*.cpp' 'examples/*.c')
sed -i "s%^\([[:space:]]*#[[:space:]]*include[[:space:]]*\)[\"<]\(wyciszak/\)\?\(\($folders\)/[^\">]*\)[\">]%\1<wyciszak/\3>%" "${examples[@]}"
# The C header's name as the package gives it.
sed -i 's%[<"]wyciszak/protocol/protocol\.h[>"]%<wyciszak/protocol.h>%' "${examples[@]}"
sed -i 's%"wyciszak/protocol/protocol\.h"%"wyciszak/protocol.h"%' "${files[@]}"
# The guide's examples, as an author writes them.
sed -i "s%#include \"\(\($folders\)/[^\"]*\)\"%#include <wyciszak/\1>%" docs/*.md release/sdk/README.md README.md
# The includes sorted again as .clang-format wants, in the files changed.
git diff --name-only -- '*.h' '*.cpp' '*.c' | xargs -r clang-format -i
