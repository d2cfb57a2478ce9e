#!/bin/sh
# The hooks of .pre-commit-hooks.yaml through Debian's pre-commit, offline:
# try-repo on a clone of the checkout SOURCE (its commit, with the working
# tree's changes and the files not yet added, as they stand), in a small
# Git repository with one document in order and one out of order of each
# kind.  Each hook must fail
# naming only the one out of order, and pass once PROGRAM has put it right.
set -eu
source=$1 program=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp" PRE_COMMIT_HOME="$tmp/cache" GIT_CONFIG_NOSYSTEM=1
export GIT_AUTHOR_NAME=test GIT_AUTHOR_EMAIL=test@localhost GIT_COMMITTER_NAME=test GIT_COMMITTER_EMAIL=test@localhost

git clone -q "$source" "$tmp/hooks"
git -C "$source" diff --binary HEAD | git -C "$tmp/hooks" apply --allow-empty
# Files not yet added, if there are any: a clean checkout has none.
(cd "$source" && git ls-files -z --others --exclude-standard | xargs -0 -r tar -cf - --) > "$tmp/untracked.tar"
if [ -s "$tmp/untracked.tar" ]; then tar -xf "$tmp/untracked.tar" -C "$tmp/hooks"; fi
git -C "$tmp/hooks" add -A
git -C "$tmp/hooks" commit -q --allow-empty -m 'The working tree as it stands'

mkdir "$tmp/docs"
cd "$tmp/docs"
git init -q
printf 'see [1] and [2]\n@footnote:\n[1] one\n[2] two\n' > in-order.txt
printf 'see [2] and [1]\n@footnote:\n[1] one\n[2] two\n' > out-of-order.txt
printf 'see[^1] and[^2]\n\n[^1]: one\n[^2]: two\n' > in-order.md
printf 'see[^2] and[^1]\n\n[^1]: one\n[^2]: two\n' > out-of-order.md
git add .

fail() {
  echo "pre-commit-test: $*" >&2
  echo "$out" >&2
  exit 1
}

for hook in renumber-notes renumber-notes-markdown; do
  case $hook in
    renumber-notes) bad=out-of-order.txt good=in-order.txt mode= ;;
    *) bad=out-of-order.md good=in-order.md mode=-m ;;
  esac
  if out=$(pre-commit try-repo "$tmp/hooks" "$hook" 2>&1); then fail "$hook passed with $bad out of order"; fi
  echo "$out" | grep -qx "$bad" || fail "$hook did not name $bad"
  if echo "$out" | grep -q "$good\|in-order"; then fail "$hook named a document in order"; fi
  "$program" $mode -i "$bad"
  git add "$bad"
  out=$(pre-commit try-repo "$tmp/hooks" "$hook" 2>&1) || fail "$hook failed with every document in order"
  echo "$out" | grep -q "Passed" || fail "$hook did not say Passed"
done
