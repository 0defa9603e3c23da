// Molecules: the gases the snake eats, their labels and their placement.
#ifndef DUNECOIL_MOLECULE_H
#define DUNECOIL_MOLECULE_H

#include "math/vec3.h"

struct Molecule;

enum { GAS_KINDS = 16 };

// Formulas by kind; a molecule of kind k grows the snake by k segments
// and scores k * k + 1.
extern const char *const GAS_NAMES[GAS_KINDS];

// Gives the molecule a new kind, label and position, in this order of
// rand() draws: kind, latitude, longitude. Releases the old label if it
// holds one (null at creation). Ends the process with "not enough memory"
// when the label cannot be made. Leaves text_mode at -1. An unlabelled
// molecule gets the same kind and position from the same draws, and no
// label: nothing of the library is called.
void molecule_spawn(Molecule *molecule);

// out = radius * (cos lat cos lon, cos lat sin lon, sin lat); radians.
void vec3_from_spherical(Vec3 *out, float longitude, float latitude, float radius);

#endif
