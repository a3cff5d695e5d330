// How the results files write the numbers of the listing: a single-precision value as its
// shortest decimal form, a derived value to 12 significant digits.
#pragma once

// A single-precision value as the double of its shortest decimal form (0.002, not
// 0.0020000000949949026), so that the files show the value the program holds.
double results_float(float v);
// A derived value (a bin edge, counts from a single-precision mean) to 12 significant digits.
double results_round12(double v);
