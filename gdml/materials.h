// The compositions of a GDML file's materials, read from its <define> and <materials> entries
// (VecGeom's GDML reader keeps the elements' Z to itself): what gdmldet needs to make a medium
// of a material that matches no medium of the run and no material of the library.
//
// A material resolves to its elements, flattened through every material it is a mixture of:
//  - <material Z="..."> is one element of that Z;
//  - <composite n="..." ref="element"/> entries are atom counts (relative numbers of atoms);
//  - <fraction n="..." ref="element or material"/> entries are mass fractions, which must sum
//    to 1 within 1E-6 (relative) and are then divided by their sum; a material component is
//    replaced by its elements, each weighted by the component's fraction (a component given
//    by atom counts turned to mass fractions with the atomic weights below);
//  - an element is <element Z="...">, or <fraction n="..." ref="isotope"/> entries (relative
//    numbers of atoms, summing to 1 within 1E-6 like mass fractions, all isotopes of one Z), or
//    a Geant4 NIST element name (G4_H, G4_O, ...) that the file does not define, by its symbol;
//  - atomic weights: the X-ray library's natural ones for elements given by Z or by name; for
//    an element of isotopes, the mean of the isotopes' <atom value> weighted by their numbers;
//  - the density: <D value="..." unit="..."/> (g/cm3 when no unit; also mg/cm3, kg/m3, g/m3),
//    more than 0 and at most 30 g/cm3 (osmium, the densest element, has 22.6).
// Numbers are plain numbers or the names of <constant>/<variable> entries of <define> holding
// one; expressions are not read. The same element twice in one material is merged (amounts
// added). The elements come out in ascending Z. A reference to nothing, a cycle of materials,
// Z outside 1..99, more than 100 entries in one material, more than 64 levels of materials
// or more than 10000 entries visited in flattening one material cannot be resolved.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace gdml {

struct Composition {
    std::vector<std::pair<int, double>> parts; // (Z, mass fraction) when MASS, else (Z, atom count)
    std::vector<double> weights;               // atomic weight of each part, 0: the natural one
    bool mass = true;
    double rho = 0; // g/cm3
};

class Compositions {
  public:
    // Reads FILE's <define> and <materials> entries; throws std::runtime_error when the file
    // cannot be read as XML.
    explicit Compositions(const std::string &file);
    ~Compositions();
    bool has(const std::string &material) const;
    // The composition of MATERIAL; throws std::runtime_error with the reason it has none.
    Composition resolve(const std::string &material) const;

  private:
    struct Data;
    std::unique_ptr<Data> d_;
};

// The medium name of a GDML material (see the README, gdmldet's media): upper case, a Geant4
// address suffix ("0x...") and a leading "G4_" dropped, every character other than A-Z, 0-9,
// '-', '_', '+' and '.' made '-', at most 24 characters; when TAKEN holds it, "-2", "-3", ...
// replace its end.
std::string medium_name_of(const std::string &material, const std::vector<std::string> &taken);

} // namespace gdml
