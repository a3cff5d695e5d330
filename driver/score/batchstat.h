// The batch statistics of every result: the mean of the 50 batch values and its standard error.
#pragma once

// Mean m and standard error e of the 50 batch values X[1..50] (sums in extended precision,
// m single before m^2; a negative variance from rounding gives e = 0).
void BSTAT(const float* X, float& m, float& e);
// The same from the sums of the 50 batch values and of their squares (the face spectra).
void BSTATS(long double sx, long double sxx, float& m, float& e);
