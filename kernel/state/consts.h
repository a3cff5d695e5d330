// Physical constants that the kernel and the data-preparation program share.
#pragma once

// The Rayleigh tables hold q = (sin(theta/2)/lambda)^2 in 1/Angstrom^2; RAYQ2 = (m c^2 /
// (2 h c))^2 in that unit, so that q / RAYQ2 = (sin(theta/2) E / (m c^2))^2 for a photon of
// energy E: 1 - cos theta = 2 q RMASS^2 / (RAYQ2 E^2). The value is the one the photon
// transport has always used; with the kernel's m c^2 = 0.5110034 MeV it stands for
// h c = m c^2 / (2 sqrt(RAYQ2)) = 12.398517 keV Angstrom (CODATA 2018: 12.398420, a relative
// difference of 7.8E-6, 1.6E-5 in q).
constexpr float RAYQ2 = 424.66663f;
