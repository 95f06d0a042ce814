#!/bin/sh
# Draws docs/speed.png, wall time against image height, from the table
# that "bench/run.py --heights docs/speed.tsv" writes. Needs gnuplot
# (Debian's gnuplot-nox). Usage: docs/make-plot.sh   (from the repository)
set -eu
gnuplot <<'PLOT'
set terminal pngcairo size 800,480 font "sans,11"
set output "docs/speed.png"
set title "Width 9999, every row random: the whole image is the kept band"
set xlabel "image height (rows)"
set ylabel "wall time per run (ms, median)"
set key top left
set grid
set logscale y
set xrange [0:10500]
plot "docs/speed.tsv" using 1:2 with linespoints lw 2 pt 7 title "pelcrop", \
     "" using 1:4 with linespoints lw 2 pt 5 title "cp", \
     "" using 1:3 with linespoints lw 2 pt 9 title "pnmcrop -white -top -bottom"
PLOT
