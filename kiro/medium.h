// A medium as the data-preparation program sees it: its description (from the medium
// description file) and the element data it is made of.
#pragma once

#include <string>
#include <vector>

namespace kiro {

struct Element {
    int Z = 0;
    double A = 0;     // atomic weight, g/mol
    double atoms = 0; // relative number of atoms in the medium (PZ of the data file)
    double w = 0;     // mass fraction
};

struct Medium {
    std::string name; // as the programs' medium table spells it, at most 24 characters
    double rho = 0;   // g/cm3
    std::vector<Element> el;
    double AE = 0, AP = 0, UE = 0, UP = 0; // MeV; AE, UE total energies of electrons
    bool rayleigh = true;
    double I_eV = 0; // mean excitation energy; 0 = from the elements by the ICRU 37 rule
    int line = 0;    // line of the description file where the block starts (for messages)
    std::string source; // where composition and density come from (the 'source' line), if given
};

} // namespace kiro
