#!/bin/sh
# The standard reference frame on a pair, rendered headless with PyMOL:
#   docs/render_frame.sh STRANDOR TEMPLATE-FILE [OUT.png]   (OUT defaults to docs/standard-frame.png)
# Builds the first pair of fibre B-DNA, C-G, from its standard pair
# parameters with `STRANDOR --steps` (bases only), its pair frame at the
# model's origin with the model's axes, and draws that frame's axes on it:
# x red, y green, z blue. The template file is copied in as ./DataSet.dat,
# which a program built to read it there (the tests' build) takes.
set -eu
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: $0 STRANDOR TEMPLATE-FILE [OUT.png]" >&2
  exit 2
fi
program=$(realpath "$1")
templates=$(realpath "$2")
out=$(realpath -m "${3:-$(dirname "$0")/standard-frame.png}")
command -v pymol >/dev/null 2>&1 || { echo "$0: pymol not found (Debian package pymol)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$templates" "$work/DataSet.dat"
cat > "$work/pair.par" <<'PAR'
1 base-pair
0  ***local base-pair & step parameters***
      Shear  Stretch  Stagger Buckle Prop-Tw Opening   Shift  Slide    Rise    Tilt    Roll   Twist
C-G     0.14   -0.18    0.10   -0.26  -15.15   -1.31    0.00    0.00    0.00    0.00    0.00    0.00
PAR
(cd "$work" && "$program" --steps pair.par --model pair.pdb --bases-only)

cat > "$work/frame.pml" <<PML
load $work/pair.pdb, pair
hide everything
bg_color white
set ray_opaque_background, 1
show sticks, pair and not hydro
set stick_radius, 0.16
color grey50, pair
color lightblue, pair and chain A and elem C
color wheat, pair and chain B and elem C
color tv_blue, pair and elem N
color tv_red, pair and elem O
show spheres, pair and name C1'
set sphere_scale, 0.35
python
from pymol import cmd
from pymol.cgo import CYLINDER, CONE
def arrow(name, tip, color):
    shaft = [0.8 * t for t in tip]
    cmd.load_cgo([CYLINDER, 0.0, 0.0, 0.0, *shaft, 0.12, *color, *color,
                  CONE, *shaft, *tip, 0.32, 0.0, *color, *color, 1.0, 0.0], name)
arrow("x_axis", (3.2, 0.0, 0.0), (0.85, 0.1, 0.1))
arrow("y_axis", (0.0, 3.2, 0.0), (0.1, 0.6, 0.1))
arrow("z_axis", (0.0, 0.0, 3.2), (0.1, 0.2, 0.9))
python end
pseudoatom x_label, pos=[3.8, -0.9, 0.0], label="x: to the major groove"
pseudoatom y_label, pos=[3.6, 2.4, 0.0], label="y: to strand I"
pseudoatom z_label, pos=[-3.5, 0.5, 4.0], label="z: strand I 5' to 3'"
pseudoatom c_label, pos=[-6.0, 5.6, 0.0], label="C, strand I"
pseudoatom g_label, pos=[-6.0, -5.6, 0.0], label="G, strand II"
hide nonbonded
set depth_cue, 0
set label_size, 18
set label_color, black
set label_font_id, 7
reset
turn y, -28
turn x, -22
set orthoscopic, 1
zoom pair, 3.5
set antialias, 2
set ray_shadows, 0
set ambient, 0.4
ray 1000, 800
png $out
PML
# Debian's pymol runs the python3 first on PATH; its modules are the system python's.
PATH="/usr/bin:$PATH" pymol -cq "$work/frame.pml" >/dev/null
echo "wrote $out"
