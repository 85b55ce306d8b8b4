// gemmi's writers live in its headers; their bodies (and the sprintf they
// use) are compiled once in the program, here. The format writers include
// the same headers for their declarations.
#define GEMMI_WRITE_IMPLEMENTATION
#include <gemmi/to_cif.hpp>
#include <gemmi/to_mmcif.hpp>
#include <gemmi/to_pdb.hpp>
