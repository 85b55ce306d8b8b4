#!/usr/bin/python3
"""The measuring half of the fitting tool, checked on its own: the example tests measure
every model with it."""

import os
import sys
import unittest

sys.path.insert(0, sys.argv.pop(1))
import numpy as np  # noqa: E402
import strandor_fit as fit  # noqa: E402

REFERENCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "reference",
                         "fiber-bdna-12-base.pdb")


def rotation(axis, degrees):
    axis = np.asarray(axis, dtype=float) / np.linalg.norm(axis)
    a = np.radians(degrees)
    k = np.array([[0, -axis[2], axis[1]], [axis[2], 0, -axis[0]], [-axis[1], axis[0], 0]])
    return np.eye(3) + np.sin(a) * k + (1 - np.cos(a)) * (k @ k)


class Superposition(unittest.TestCase):
    def setUp(self):
        atoms, _ = fit.read_atoms(REFERENCE)
        self.atoms = atoms
        self.p, self.q, _ = fit.matched(atoms, atoms, fit.duplex_map(12))

    def test_a_rigid_motion_superposes_exactly(self):
        for axis, angle, shift in (((0, 0, 1), 90, (5, 0, 0)), ((1, 2, 3), 171, (-3, 8, 1)),
                                   ((1, 0, 0), 180, (0, 0, 0))):
            moved = self.p @ rotation(axis, angle).T + np.array(shift)
            self.assertLess(fit.superposed_rmsd(moved, self.q), 1e-5)

    def test_a_mirror_image_does_not(self):
        mirrored = self.p * np.array([1, 1, -1])
        self.assertGreater(fit.superposed_rmsd(mirrored, self.q), 1.0)

    def test_a_uniform_stretch_shows_in_the_figure(self):
        # Scaling about the centre by 1 + e moves each atom by e times its
        # distance from the centre; no rotation can undo it.
        centre = self.q.mean(axis=0)
        scaled = centre + 1.01 * (self.q - centre)
        expected = 0.01 * np.sqrt(((self.q - centre) ** 2).sum(axis=1).mean())
        self.assertAlmostEqual(fit.superposed_rmsd(scaled, self.q), expected, places=6)


class ComparedAtoms(unittest.TestCase):
    def test_base_heavy_atoms_and_c1_prime_only(self):
        cases = [("C1'", True), ("N9", True), ("C7", True), ("O6", True), ("H61", False),
                 ("H1'", False), ("C2'", False), ("O4'", False), ("P", True)]
        for name, expected in cases:
            with self.subTest(name=name):
                self.assertEqual(fit.is_compared(name), expected)

    def test_the_dodecamer_has_every_base_atom(self):
        p, _, names = fit.matched(*[fit.read_atoms(REFERENCE)[0]] * 2, fit.duplex_map(12))
        self.assertEqual(len(p), 252)
        self.assertEqual(sum(1 for _, n in names if n == "C1'"), 24)

    def test_names_with_a_star_match_primes(self):
        self.assertEqual(fit.normalise_name(" C1*"), "C1'")


class Fields(unittest.TestCase):
    def test_eight_columns_without_minus_zero(self):
        for value, decimals, text in ((-0.001, 2, "    0.00"), (36.0, 2, "   36.00"),
                                      (-10.12345, 4, "-10.1235"), (3.375, 2, "    3.38")):
            with self.subTest(value=value):
                self.assertEqual(fit.field(value, decimals), text)
        with self.assertRaises(ValueError):
            fit.field(-100.0, 4)


if __name__ == "__main__":
    unittest.main()
