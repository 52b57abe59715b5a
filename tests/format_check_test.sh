#!/usr/bin/env bash
# The format check (scripts/check_format) on a small throwaway tree with the project's
# .clang-format: a formatted tree passes; one badly formatted file anywhere fails, naming that file
# and the fix and not the formatted file beside it, whether it is committed, only changed in the
# working tree or new and untracked; a file of another language is not checked; --fix makes the
# tree pass; and a tree that is no git checkout (a source archive) is checked the same way.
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

# Runs the check in tree $1 (extra arguments passed on); sets out and rc.
run() {
  local dir=$1
  shift
  out=$(TB_FORMAT_DIR="$dir" bash "$check" "$@" 2>&1)
  rc=$?
}

# A tree of two formatted files, committed.
repo="$work/repo"
git init -q -b main "$repo"
cd "$repo" || exit 1
git config user.email t@example.com
git config user.name Test
git config commit.gpgsign false
cp "$src/.clang-format" .
mkdir -p src/a
cat >src/a/good.cpp <<'EOF'
// A file formatted as the tree's style says.
int Add(int a, int b) { return a + b; }
EOF
cat >src/a/good.h <<'EOF'
// A header formatted as the tree's style says.
int Add(int a, int b);
EOF
git add -A && git commit -q -m "start"
run "$repo"
expect "a formatted tree passes" passed
expect "says how many files it checked" has "all 2 C++ files are formatted"

# 1. A committed badly formatted file fails the whole tree, naming it and the fixes.
cat >src/a/old.cpp <<'EOF'
// An older file that was never formatted.
int   Mul( int a,int b ) {
    return a*b;
}
EOF
git add -A && git commit -q -m "badly formatted file"
run "$repo"
expect "a committed badly formatted file fails, naming it" failed_on src/a/old.cpp
expect "the formatted file beside it is not named" lacks "^  src/a/good.cpp$"
expect "names the fix command" has "check_format --fix"
expect "names the file's command" has "clang-format -i src/a/old.cpp"
expect "shows the difference" has "+int Mul(int a, int b) { return a \* b; }"

# 2. --fix formats it; the check then passes.
run "$repo" --fix
expect "--fix succeeds" passed
expect "--fix formats the file" grep -q '^int Mul(int a, int b) { return a \* b; }$' src/a/old.cpp
run "$repo"
expect "passes once fixed" passed
git commit -q -am "formatted"

# 3. A change in the working tree only, and a new untracked file, count; another language does not.
printf 'int   Sub( int a,int b ) { return a-b; }\n' >>src/a/good.cpp
run "$repo"
expect "an uncommitted badly formatted line fails" failed_on src/a/good.cpp
git checkout -q src/a/good.cpp
printf 'int   Dec( int a ) { return a-1; }\n' >src/a/new.h
printf 'not   C++ ( at all )\n' >notes.txt
run "$repo"
expect "an untracked badly formatted new.h fails" failed_on src/a/new.h
rm src/a/new.h
run "$repo"
expect "a text file is not checked" passed
rm notes.txt

# 4. Files named on the command line: only they are checked.
printf 'int   Dec( int a ) { return a-1; }\n' >src/a/other.cpp
run "$repo" src/a/good.cpp
expect "a named formatted file passes beside an unformatted one" passed
run "$repo" src/a/other.cpp
expect "a named badly formatted file fails" failed_on src/a/other.cpp
rm src/a/other.cpp

# 5. A source archive, with no git: every C++ file below the top is checked, build folders aside.
archive="$work/archive"
mkdir -p "$archive"
git archive HEAD | tar -x -C "$archive"
mkdir -p "$archive/build"
printf 'int   Gen( ){return 0;}\n' >"$archive/build/generated.cpp"
run "$archive"
expect "a formatted source archive passes (its build folder left out)" passed
printf 'int   Twice( int a ) { return 2*a; }\n' >>"$archive/src/a/good.cpp"
run "$archive"
expect "a badly formatted file in a source archive fails" failed_on src/a/good.cpp

exit "$failed"
