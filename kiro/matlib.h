// Named materials and the material cache: media a run may name although its data file has no
// section for them. Their sections are made by kiro's own routines once and kept in a cache
// folder, one file a medium, named by the hash of everything the section is made from.
//
// The cache folder: $SHOWER_MATERIAL_CACHE when set, else $XDG_CACHE_HOME/showersim/media,
// else $HOME/.cache/showersim/media (created when missing). Files:
//   m-KEY.xse    the section of one medium (a data file of that medium alone);
//   run-KEY.xse  a run's data file: the run's own data file followed by the sections it lacks.
// KEY: 16 hex digits, the 64-bit FNV-1a hash of the medium's description as kiro reads it
// (name, density as the file holds it, Z, atomic weight, atom count and mass fraction of every
// element, AE, AP, UE, UP, Rayleigh data, mean excitation energy), the bytes of the XCOM files of
// its elements and of the ESTAR radiative tables, the X-ray library's version and a hash of kiro's
// sources made when the build is configured. Any change of these makes a new entry; an entry is
// never rewritten in place.
// Every file starts with the record " MATERIAL CACHE ENTRY KEY <key> BODY <n> <hash>": the byte
// count and FNV-1a hash of the rest of the file. An entry whose record does not match its
// content (cut short, damaged, another key) is never used: it is made again. Files are written
// under a temporary name in the folder and renamed when complete.
#pragma once

#include "medium.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kiro {

// The library files searched for a name, in order: data/materials.txt (named materials), then
// data/media.txt (the built-in media, for data files that lack them).
std::vector<std::string> library_files();
// The material NAME of the library (exact, case-sensitive match), or nothing.
std::optional<Medium> library_medium(const std::string& name);
// Every name of the library, in file order.
std::vector<std::string> library_names();

// The cache folder (see above); created when missing. Throws std::runtime_error when it cannot be.
std::string cache_dir();

// A medium of a composition given by the caller (a GDML material, for instance): PARTS are
// (Z, mass fraction summing to 1) when MASS, else (Z, relative number of atoms); RHO in g/cm3.
// Energy limits and Rayleigh data as the built-in media (AE 0.512, AP 0.001, UE = UP = 21 MeV);
// mean excitation energy by the ICRU Report 37 rule. NAME: at most 24 printing characters.
// WEIGHTS, when given, holds an atomic weight (g/mol) for each part, in place of the X-ray
// library's natural one where it is positive (an element made of chosen isotopes).
// Throws std::runtime_error naming what is wrong.
Medium composed_medium(const std::string& name, const std::vector<std::pair<int, double>>& parts, bool mass,
                       double rho, const std::string& source = "", const std::vector<double>& weights = {});

// The cache entry of medium M (made when missing or damaged): the path of a data file that holds
// the section of M alone, labelled M.name. Throws std::runtime_error when M cannot be made.
std::string cached_section(const Medium& m);

// A data file holding every medium of NAMES: BASE itself when it has them all; otherwise a run
// file of the cache (BASE followed by the sections of the missing media, taken from the library
// through cached_section). MADE receives the names so added. Throws std::runtime_error naming
// every medium that could not be found or made, one a line, and why.
std::string data_with_media(const std::string& base, const std::vector<std::string>& names,
                            std::vector<std::string>* made = nullptr);
// The same, with media of the caller's own composition (composed_medium): a name of NAMES that
// BASE lacks is taken from COMPOSED (by its name) before the library.
std::string data_with_media(const std::string& base, const std::vector<std::string>& names,
                            const std::vector<Medium>& composed, std::vector<std::string>* made = nullptr);

// The media labels (" MEDIUM=" lines, names without trailing blanks) of a data file, in order.
std::vector<std::string> data_file_media(const std::string& path);

} // namespace kiro
