#!/bin/sh
# Renders a full-nucleotide model file written by strandor --model to a PNG,
# headless, with PyMOL:
#   docs/render_full.sh MODEL.pdb|MODEL.cif [OUT.png]   (OUT defaults to docs/noncanonical-full.png)
# Each strand as a cartoon backbone with its bases as sticks (no hydrogens),
# carbon coloured by chain; white background, ray-traced at 1000 x 800.
set -eu
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 MODEL [OUT.png]" >&2
  exit 2
fi
model=$1
out=${2:-$(dirname "$0")/noncanonical-full.png}
[ -r "$model" ] || { echo "$0: cannot read $model" >&2; exit 1; }
command -v pymol >/dev/null 2>&1 || { echo "$0: pymol not found (Debian package pymol)" >&2; exit 1; }
script=$(mktemp --suffix=.pml)
trap 'rm -f "$script"' EXIT
cat > "$script" <<PML
load $model, helix
hide everything
bg_color white
set ray_opaque_background, 1
set cartoon_ring_mode, 3
set cartoon_ladder_mode, 0
set cartoon_tube_radius, 0.6
show cartoon, helix
show sticks, helix and not hydro
set stick_radius, 0.18
color grey50, helix
color lightblue, helix and chain A and elem C
color wheat, helix and chain B and elem C
set cartoon_color, skyblue, helix and chain A
set cartoon_color, orange, helix and chain B
color tv_blue, helix and elem N
color tv_red, helix and elem O
color tv_orange, helix and elem P
reset
turn x, -90
turn z, 90
turn y, 12
set orthoscopic, 1
zoom helix, 1
set antialias, 2
set ray_shadows, 0
set ambient, 0.35
ray 1000, 800
png $out
PML
PATH=/usr/bin:$PATH pymol -cq "$script"
