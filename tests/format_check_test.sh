#!/usr/bin/env bash
# The format check (scripts/check_format) on a small throwaway repository with the tree's
# .clang-format: a branch that adds badly formatted lines fails, naming the file and the fix, and
# not the untouched badly formatted file beside it; a branch that touches an old badly formatted
# file only with good lines passes; --fix makes a failing branch pass and leaves untouched lines
# alone; an untracked new file counts; a fresh clone of main checks its last commit.
# Usage: tests/format_check_test.sh SOURCE_DIR
# The checks below are functions run through expect (shellcheck cannot see them called).
# shellcheck disable=SC2317
set -uo pipefail
src=$(cd "${1:?source dir}" && pwd)
check="$src/scripts/check_format"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
out=""
rc=0
# expect WHAT COMMAND...: the command must succeed.
expect() {
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what (exit $rc)"; echo "$out"; failed=1; fi
}
has() { grep -q -- "$1" <<<"$out"; }
lacks() { ! has "$1"; }
passed() { [ "$rc" -eq 0 ]; }
# The check failed and listed the file.
failed_on() { [ "$rc" -ne 0 ] && has "^  $1\$"; }

# Runs the check in repository $1 (extra arguments passed on); sets out and rc.
run() {
  local dir=$1
  shift
  out=$(TB_FORMAT_DIR="$dir" bash "$check" "$@" 2>&1)
  rc=$?
}

repo="$work/repo"
git init -q -b main "$repo"
cd "$repo" || exit 1
git config user.email t@example.com
git config user.name Test
git config commit.gpgsign false
cp "$src/.clang-format" .
# Formatted as the tree's style says.
cat >good.cpp <<'EOF'
// A file formatted as the tree's style says.
int Add(int a, int b) { return a + b; }
EOF
# Never formatted: the check must leave it alone while its own lines stay untouched.
cat >old.cpp <<'EOF'
// An older file that was never formatted.
int   Mul( int a,int b ) {
    return a*b;
}

int Neg(int a) { return -a; }
EOF
git add -A && git commit -q -m "start"

# 1. New badly formatted lines in a formatted file fail, naming the file and the fix.
git checkout -q -b bad
printf 'int   Sub( int a,int b ) { return a-b; }\n' >>good.cpp
git commit -q -am "badly formatted"
run "$repo"
expect "badly formatted change fails, naming good.cpp" failed_on good.cpp
expect "the untouched old.cpp is not named" lacks old.cpp
expect "names the fix command" has "check_format --fix"
expect "names the file's command" has "clang-format -i --lines=3:3 good.cpp"

# 2. --fix formats the changed lines only; the check then passes.
run "$repo" --fix
expect "--fix succeeds" passed
expect "--fix formats the changed line" grep -q '^int Sub(int a, int b) { return a - b; }$' good.cpp
expect "--fix leaves old.cpp" grep -q '^int   Mul( int a,int b ) {$' old.cpp
run "$repo"
expect "passes once fixed" passed
git commit -q -am "fixed"

# 3. A good line in an old badly formatted file passes (its untouched lines are not checked).
git checkout -q main
git checkout -q -b touch-old
printf '\nint Inc(int a) { return a + 1; }\n' >>old.cpp
git commit -q -am "good line in old file"
run "$repo"
expect "a good line in an old badly formatted file passes" passed

# 4. An untracked new file counts; a file of another language does not.
printf 'int   Dec( int a ) { return a-1; }\n' >new.h
printf 'not   C++ ( at all )\n' >notes.txt
run "$repo"
expect "an untracked badly formatted new.h fails" failed_on new.h
rm new.h
run "$repo"
expect "a text file is not checked" passed
rm notes.txt

# 5. A fresh clone of main: the last commit is checked, not the whole tree.
git checkout -q main
git merge -q --ff-only touch-old
run_clone() {
  rm -rf "$work/clone"
  git clone -q "$repo" "$work/clone"
  run "$work/clone"
}
run_clone
expect "a fresh clone whose last commit is formatted passes" passed
printf 'int   Twice( int a ) { return 2*a; }\n' >>good.cpp
git commit -q -am "badly formatted on main"
run_clone
expect "a fresh clone whose last commit is not formatted fails" failed_on good.cpp

# 6. A merge: what it brings over its first parent is checked.
git reset -q --hard HEAD^
git checkout -q -b side
printf 'int   Half( int a ) { return a/2; }\n' >>good.cpp
git commit -q -am "badly formatted on a side branch"
git checkout -q main
printf '\nint Zero() { return 0; }\n' >>old.cpp
git commit -q -am "good line on main"
git merge -q --no-edit side
run_clone
expect "a merge of a badly formatted branch fails" failed_on good.cpp

exit "$failed"
