"""Small records a model hands out."""
from collections import namedtuple

Chain = namedtuple("Chain", "id kind sequence residue_names residues")
Chain.__doc__ = """A chain of a model, 5' to 3': its id ("A" strand I, "B"
strand II), its kind ("dna" or "rna"), its base letters as built, its
residue names and its number of residues."""

OpenStep = namedtuple("OpenStep", "chain step distance contact")
OpenStep.__doc__ = """A step left open: the chain, the residue number of the
step's 5' nucleotide, the O3'-P distance left (angstrom), and, where the
link closes but a contact keeps the step open, the closest non-bonded
contact (angstrom; None otherwise)."""

ReleasedNucleotide = namedtuple("ReleasedNucleotide", "chain residue alpha gamma phase")
ReleasedNucleotide.__doc__ = """A nucleotide of A-form DNA whose alpha, gamma and pucker
were let out of the A classes to close a step next to it (the step closed):
the chain, its residue number, and its alpha (None for the 5' residue),
gamma and sugar phase as built (degrees)."""
