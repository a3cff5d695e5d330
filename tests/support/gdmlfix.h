// GDML fixtures for the tests of gdmldet, written into the scratch folder: a file of the
// given solids and structure, with the materials the tests use (NaI, aluminium, water and a
// vacuum by its density) and the world named World.
#pragma once

#include <string>

namespace testsupport {

// The GDML text of SOLIDS (the world's solid WorldBox included) and the logical volumes of
// STRUCTURE (the world volume named World last), lengths in cm.
inline std::string gdml_text(const std::string &solids, const std::string &structure) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<gdml>
  <materials>
    <element name="Na_e" formula="Na" Z="11"><atom value="22.99"/></element>
    <element name="I_e" formula="I" Z="53"><atom value="126.9"/></element>
    <element name="Al_e" formula="Al" Z="13"><atom value="26.98"/></element>
    <element name="H_e" formula="H" Z="1"><atom value="1.008"/></element>
    <element name="O_e" formula="O" Z="8"><atom value="16.0"/></element>
    <material name="NaI" state="solid"><D value="3.667"/><composite n="1" ref="Na_e"/><composite n="1" ref="I_e"/></material>
    <material name="G4_Al" state="solid"><D value="2.699"/><fraction n="1" ref="Al_e"/></material>
    <material name="G4_WATER" state="liquid"><D value="1.0"/><composite n="2" ref="H_e"/><composite n="1" ref="O_e"/></material>
    <material name="Space" state="gas"><D value="1e-20"/><fraction n="1" ref="H_e"/></material>
  </materials>
  <solids>
)" + solids +
           R"(
  </solids>
  <structure>
)" + structure +
           R"(
  </structure>
  <setup name="Default" version="1.0"><world ref="World"/></setup>
</gdml>
)";
}

// A run description of gdmldet for the GDML file FILE, detector volumes VOLUMES (a TOML
// array), the [source] lines SOURCE, and the rest as given.
inline std::string gdml_run(const std::string &file, const std::string &volumes, const std::string &source,
                            long histories,
                            const std::string &scoring = "bin_width = 0.001\nlist_up_to = 0.8\n") {
    return "[geometry]\ngdml = \"" + file + "\"\n\n[source]\n" + source +
           "\n[detector]\nvolumes = " + volumes + "\n\n[scoring]\n" + scoring +
           "\n[run]\nhistories = " + std::to_string(histories) + "\ngenerator = \"philox\"\n";
}

} // namespace testsupport
