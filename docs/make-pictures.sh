#!/bin/sh
# Remakes the README's pictures of examples/hello.bid, before and after,
# through raw PBM (the same row layout as .bid) and netpbm's pnmtopng.
# Usage: docs/make-pictures.sh [path/to/pelcrop]   (run from the repository)
set -eu
tool=${1:-build/release/pelcrop}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A .bid file as a PNG: header swapped for a PBM one, scaled up, framed in
# grey so that blank margin rows show against the page.
to_png() {
    { printf 'P4\n%d %d\n' "$(head -c 4 "$1")" "$(head -c 9 "$1" | tail -c 4)"
      tail -c +33 "$1"; } |
        pamscale 3 2>/dev/null | pnmmargin -color '#999999' 2 | pnmtopng > "$2"
}

"$tool" examples/hello.bid "$work/trimmed.bid"
"$tool" examples/hello.bid "$work/margins-w.bid" 6 W
"$tool" examples/hello.bid "$work/cut.bid" -7
to_png examples/hello.bid docs/hello.png
to_png "$work/trimmed.bid" docs/hello-trimmed.png
to_png "$work/margins-w.bid" docs/hello-margins-w.png
to_png "$work/cut.bid" docs/hello-cut.png
