// The procedure that the energy tally (ECNSV1) and the event-count tally (NTALLY) share:
// the region-capacity stop, clearing, row 4 (all particles), the row, column and grand
// sums, and the layout of the printed pages. Rows are IQ + 2 (1 electron, 2 photon, 3 positron, 4 all), columns the event codes
// 0..4 (index IARG + 1).
#pragma once

#include "io/fio.h"
#include "state/capacity.h"

#include <cstdint>

template <class T> using TallyTable = T[4 + 1][MXREG + 1][5 + 1];

// The sums of a printed tally, kept from one call to the next as the routines' own values.
template <class T> struct TallySums {
    T ROWSUM[4 + 1][MXREG + 1]; // per row and region, over the five codes
    T COLSUM[4 + 1][5 + 1];     // per row and code, over the regions
    T SUMSUM[4 + 1];            // per row, over regions and codes
    T GSUM;                     // over rows 1 to 3, regions and codes
};

// The tally has room for MXREG regions: a larger geometry stops the run (status 1) with the
// message of the routine NAME (ECNSV1 or NTALLY).
inline void TALCAP(const char* FMT, int32_t NREG) {
    static const int32_t MDUMMY = MXREG;
    if (NREG > MDUMMY) fio::fatal(FMT, NREG, MDUMMY);
}

// Mode 0: clears rows 1..4 of regions 1..NREG.
template <class T> void TALCLR(TallyTable<T>& TB, int32_t NREG) {
    for (int32_t IQ = 1; IQ <= 4; ++IQ)
        for (int32_t IR = 1; IR <= NREG; ++IR)
            for (int32_t IARG = 1; IARG <= 5; ++IARG) TB[IQ][IR][IARG] = T(0);
}

// Row 4, all particles: rows 1 (electrons), 2 (photons) and 3 (positrons) added to it.
template <class T> void TALROW4(TallyTable<T>& TB, int32_t NREG) {
    for (int32_t IR = 1; IR <= NREG; ++IR)
        for (int32_t IARG = 1; IARG <= 5; ++IARG) TB[4][IR][IARG] += TB[1][IR][IARG] + TB[2][IR][IARG] + TB[3][IR][IARG];
}

// The four pages of a printed tally: the heading of each (BYCHRG for rows 1-3, with the
// charge IQ - 2 of the row; ALL for row 4), then ROW(IQ, IR) for each region and COL(IQ),
// the line of column sums.
template <class ROW, class COL>
void TALPGS(int32_t NREG, const char* BYCHRG, const char* ALL, ROW row, COL col) {
    for (int32_t IQ = 1; IQ <= 4; ++IQ) {
        if (IQ != 4) {
            const int32_t IQNOW = IQ - 2;
            fio::write(6, BYCHRG, IQNOW);
        } else {
            fio::write(6, ALL);
        }
        for (int32_t IR = 1; IR <= NREG; ++IR) row(IQ, IR);
        col(IQ);
    }
}

// The row, column and grand sums, formed in this order over rows, regions and codes.
template <class T> void TALSUM(const TallyTable<T>& TB, int32_t NREG, TallySums<T>& S) {
    S.GSUM = T(0);
    for (int32_t IQ = 1; IQ <= 4; ++IQ) {
        S.SUMSUM[IQ] = T(0);
        for (int32_t IR = 1; IR <= NREG; ++IR) S.ROWSUM[IQ][IR] = T(0);
        for (int32_t IARG = 1; IARG <= 5; ++IARG) S.COLSUM[IQ][IARG] = T(0);
    }
    for (int32_t IQ = 1; IQ <= 4; ++IQ) {
        for (int32_t IR = 1; IR <= NREG; ++IR) {
            for (int32_t IARG = 1; IARG <= 5; ++IARG) {
                S.ROWSUM[IQ][IR] += TB[IQ][IR][IARG];
                S.COLSUM[IQ][IARG] += TB[IQ][IR][IARG];
                S.SUMSUM[IQ] += TB[IQ][IR][IARG];
                if (IQ != 4) S.GSUM += TB[IQ][IR][IARG];
            }
        }
    }
}
