// Photon cross sections of the elements from the NIST XCOM element files (MDATX3.zzz), with
// log-log interpolation that keeps each absorption edge as a step, and mixtures by mass fraction.
#pragma once

#include <string>
#include <vector>

namespace kiro {

// One process of the XCOM tables.
enum class Process { Coherent = 0, Incoherent = 1, Photo = 2, PairNuclear = 3, PairElectron = 4 };

// The XCOM data of one element (M. J. Berger and J. H. Hubbell, NBSIR 87-3597, XCOM v3.1,
// NIST Standard Reference Database 8). Energies in MeV, cross sections in cm2/g.
class XcomElement {
  public:
    // Reads dir/MDATX3.zzz; throws std::runtime_error naming the file on a fault.
    XcomElement(const std::string& dir, int Z);
    int Z() const { return Z_; }
    double A() const { return A_; }
    // Edge energies (MeV) and their labels, as the file lists them.
    const std::vector<double>& edges() const { return edge_e_; }
    const std::vector<std::string>& edge_labels() const { return edge_label_; }
    double k_edge() const; // MeV; 0 when the file lists no K edge
    // Cross section of process p at energy E (MeV), cm2/g. At an energy at an edge (between
    // its two listed points), side > 0 takes the value just above the edge, side < 0 just below.
    double sigma(Process p, double E, int side = 0) const;

  private:
    int Z_ = 0;
    double A_ = 0;
    std::vector<double> e_;                // MeV, ascending; an edge appears twice
    std::vector<double> s_[5];             // cm2/g
    std::vector<double> edge_e_;           // MeV
    std::vector<int> edge_idx_;            // index in e_ of the point just above each edge
    std::vector<std::string> edge_label_;
};

// The elements of a medium with their mass fractions.
struct XcomMixture {
    std::vector<const XcomElement*> el;
    std::vector<double> w;
    double sigma(Process p, double E, int side = 0) const;
    // mu/rho without and with coherent scattering, cm2/g
    double nocoh(double E, int side = 0) const;
    double total(double E, int side = 0) const { return nocoh(E, side) + sigma(Process::Coherent, E, side); }
    // every edge of every element, MeV
    std::vector<double> edges() const;
};

// Loads (once) and returns the element Z from the first XCOM folder of dirs (one folder or
// several separated by ':') that holds its file; throws, naming the folders, when none does.
const XcomElement& xcom_element(const std::string& dirs, int Z);

} // namespace kiro
