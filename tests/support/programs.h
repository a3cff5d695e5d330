// Where the program tests find the programs and the data: the source and build folders of
// this checkout.
#pragma once

#include <string>

namespace testsupport::paths {

inline const std::string ROOT = SOURCE_DIR;
inline const std::string SLABDET = std::string(BINARY_DIR) + "/slab/slabdet";
inline const std::string CYLDET = std::string(BINARY_DIR) + "/cylinder/cyldet";
inline const std::string GDMLDET = std::string(BINARY_DIR) + "/gdml/gdmldet";
inline const std::string KIRO = std::string(BINARY_DIR) + "/kiro/kiro";
// The fixture data file (its cross sections are made up: fast runs, no physics) and the
// bundled one.
inline const std::string FIXDATA = ROOT + "/tests/fixtures/twelve.xse";
inline const std::string DATA = ROOT + "/data/vaskjob.xse";

} // namespace testsupport::paths
