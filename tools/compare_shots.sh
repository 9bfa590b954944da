#!/usr/bin/env bash
# Compares two folders of pictures (as theme_shots and widget_gallery write them) picture by
# picture and prints the number of differing pixels of each pair (ImageMagick's compare -metric AE;
# install the imagemagick package for it). A review aid for changes of the look:
#   tools/compare_shots.sh BEFORE_DIR AFTER_DIR [DIFF_DIR]
# With DIFF_DIR, a picture of the differences of every differing pair is written there. Exit status
# 1 when a pair differs or a picture is missing on one side.
set -uo pipefail
before=${1:?usage: compare_shots.sh BEFORE_DIR AFTER_DIR [DIFF_DIR]}
after=${2:?usage: compare_shots.sh BEFORE_DIR AFTER_DIR [DIFF_DIR]}
diffs=${3:-}
command -v compare >/dev/null || { echo "compare (ImageMagick) is not installed" >&2; exit 2; }
[ -n "$diffs" ] && mkdir -p "$diffs"
status=0
shopt -s nullglob
for b in "$before"/*.png; do
  name=$(basename "$b")
  a="$after/$name"
  if [ ! -f "$a" ]; then
    printf '%-40s missing in %s\n' "$name" "$after"
    status=1
    continue
  fi
  # compare prints the count on stderr; a size mismatch is reported as an error.
  out=null:
  [ -n "$diffs" ] && out="$diffs/$name"
  count=$(compare -metric AE "$b" "$a" "$out" 2>&1 >/dev/null)
  case "$count" in
    0) printf '%-40s 0\n' "$name" ;;
    *[!0-9.e+]*) printf '%-40s differs: %s\n' "$name" "$count"; status=1 ;;
    *) printf '%-40s %s pixels differ\n' "$name" "$count"; status=1 ;;
  esac
done
for a in "$after"/*.png; do
  [ -f "$before/$(basename "$a")" ] || { printf '%-40s missing in %s\n' "$(basename "$a")" "$before"; status=1; }
done
exit $status
