#!/bin/sh
# Renders a model written by strandor to a PNG, headless, with PyMOL:
#   docs/render.sh MODEL.pdb [OUT.png]      (OUT defaults to docs/bdna.png)
# Bases as sticks without hydrogens, carbon coloured by strand; each strand's
# C1' atoms joined in residue order as a thin trace (the model holds no sugar
# or phosphate atoms); white background, ray-traced at 1000 x 800.
set -eu
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 MODEL.pdb [OUT.png]" >&2
  exit 2
fi
model=$1
out=${2:-$(dirname "$0")/bdna.png}
[ -r "$model" ] || { echo "$0: cannot read $model" >&2; exit 1; }
command -v pymol >/dev/null 2>&1 || { echo "$0: pymol not found (Debian package pymol)" >&2; exit 1; }

# Residues are 1 ... 2N: the first strand 1 ... N, the second N+1 ... 2N.
residues=$(awk 'substr($0, 1, 4) == "ATOM" { r = substr($0, 23, 4) + 0; if (r > max) max = r } END { print max + 0 }' "$model")
n=$((residues / 2))
[ "$n" -ge 1 ] || { echo "$0: $model holds no base pair" >&2; exit 1; }

script=$(mktemp --suffix=.pml)
trap 'rm -f "$script"' EXIT
{
  echo "load $model, helix"
  echo "hide everything"
  echo "bg_color white"
  echo "set ray_opaque_background, 1"
  echo "show sticks, helix and not hydro"
  echo "set stick_radius, 0.22"
  echo "color grey50, helix"
  echo "color lightblue, helix and resi 1-$n and elem C"
  echo "color wheat, helix and resi $((n + 1))-$residues and elem C"
  echo "color tv_blue, helix and elem N"
  echo "color tv_red, helix and elem O"
  i=1
  while [ "$i" -lt "$residues" ]; do
    if [ "$i" -ne "$n" ]; then
      echo "bond helix and resi $i and name C1', helix and resi $((i + 1)) and name C1'"
    fi
    i=$((i + 1))
  done
  echo "set_bond stick_radius, 0.35, helix and name C1'"
  echo "set_bond stick_color, skyblue, helix and resi 1-$n and name C1'"
  echo "set_bond stick_color, orange, helix and resi $((n + 1))-$residues and name C1'"
  # The helix axis is the model's z axis: lay it across the picture, and
  # tilt it a little so that the bases show their faces.
  echo "reset"
  echo "turn x, -90"
  echo "turn z, 90"
  echo "turn y, 12"
  echo "set orthoscopic, 1"
  echo "zoom helix, 1"
  echo "set antialias, 2"
  echo "set ray_shadows, 0"
  echo "set ambient, 0.35"
  echo "ray 1000, 800"
  echo "png $out"
} > "$script"
# Debian's pymol runs the python3 first on PATH; its modules are the system python's.
PATH="/usr/bin:$PATH" pymol -cq "$script" >/dev/null
echo "wrote $out ($n pairs)"
