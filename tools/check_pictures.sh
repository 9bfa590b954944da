#!/usr/bin/env bash
# Draws the pictures of theme_shots and widget_gallery and compares their pixels with the list in
# tests/fixtures/pictures.sums, so that a changed colour, font or layout fails:
#   tools/check_pictures.sh BUILD_DIR
# Exit status 1 when a picture differs from the list, or one is missing or new. The test suite runs
# it (offscreen, inside the loopback-only jail, with the suite's environment). After a deliberate
# change of the look, write the list anew from the same run and commit it with the change:
#   PICTURES_UPDATE=1 ctest --test-dir BUILD_DIR -R theme/pictures
# To see what changed, keep the pictures (PICTURES_KEEP=DIR) of a build before and after the
# change and compare them: BUILD_DIR/tools/compare_shots BEFORE AFTER DIFF_DIR.
set -euo pipefail
build=${1:?usage: check_pictures.sh BUILD_DIR}
root=$(cd "$(dirname "$0")/.." && pwd)
sums="$root/tests/fixtures/pictures.sums"
out=${PICTURES_KEEP:-}
if [ -z "$out" ]; then
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
fi
mkdir -p "$out"
# Pixels are only comparable when drawn by the same Qt, font engine and fonts: the list names the
# stack it was drawn with, and a machine with another stack skips the comparison (status 77).
stack=$( { dpkg-query -W -f '${Package} ${Version}\n' libqt6gui6 libqt6widgets6 libfreetype6 \
             libharfbuzz0b libfontconfig1 2>/dev/null || true
           find /usr/share/fonts /usr/local/share/fonts -type f 2>/dev/null | LC_ALL=C sort; } |
         sha256sum | cut -c1-16)
if [ -z "${PICTURES_UPDATE:-}" ] && ! grep -qx "# stack: $stack" "$sums"; then
  echo "pictures.sums was drawn with another Qt, font engine or font set (this machine: $stack); not compared"
  exit 77
fi
# theme_shots works in one fixed folder (its paths show in the pictures): one run at a time.
exec 9>"${TMPDIR:-/tmp}/reefcanvas_theme_shots.lock"
flock 9
"$build/tools/theme_shots" "$out" >/dev/null
"$build/tools/widget_gallery" "$out" >/dev/null
flock -u 9
if [ -n "${PICTURES_UPDATE:-}" ]; then
  {
    echo "# Pixels (SHA-256 of 32-bit ARGB rows), size and name of every picture of theme_shots and"
    echo "# widget_gallery; written by tools/check_pictures.sh with PICTURES_UPDATE=1."
    echo "# stack: $stack"
    "$build/tools/compare_shots" --sums "$out"
  } >"$sums"
  echo "wrote $sums"
  exit 0
fi
"$build/tools/compare_shots" --check "$sums" "$out"
