// The one instance of each shared state block, with the initial values the kernel
// starts from at program load (all other fields zero).
#include "state/blocks.h"
#include "data/media.h"
#include "io/fio.h"

Stack STACK{};
Bounds BOUNDS = [] {
    Bounds b{};
    b.VACSTP = 1.0E8f;
    return b;
}();
Epcont EPCONT = [] {
    Epcont e{};
    e.DENSF = 1.0f;
    // The index is the event code plus one, so k = 5 enables code 4, which PHOTO raises; codes
    // from 5 up stay off until set elsewhere.
    for (int k = 1; k <= 5; ++k) e.IAUSON[k] = 1; // codes 0 to 4 reach AUSGAB
    return e;
}();
Misc MISC = [] {
    Misc m{};
    m.KDATA = 12;
    m.KECHO = 8;
    m.DUNIT = 1.0f;
    for (int r = 1; r <= MXREG; ++r) m.MEDREG[r] = 1;
    return m;
}();
// DRMASS and DRMAS2 start at zero; HATCH must widen RMASS into DRMASS before a sampler uses it.
Useful USEFUL = [] {
    Useful u{};
    u.RMASS = 0.5110034f;
    return u;
}();
// Both derive from RMASS = 0.5110034 (twice it, and its square), so the three must change
// together.
Thresh THRESH = [] {
    Thresh t{};
    t.RMASS2 = 1.022007f;
    t.RMASSQ = 0.2611245f;
    return t;
}();
Random RANDOM{};
Uphiot UPHIOT = [] {
    Uphiot a{};
    a.PI = 3.141593f;
    a.TWOPI = 6.283185f;
    a.FIVPI2 = 7.853982f;
    return a;
}();
Uphiin UPHIIN{};
Pathcm PATHCM = [] {
    Pathcm p{};
    p.PTHI0 = 2.0f;
    p.PTHI1 = 18.182f;
    const float a[6] = {1.0f, 1.0f, 1.006f, 1.0657f, 1.6971f, 1.6971f};
    const float b[6] = {0.98875f, 0.98875f, 0.78657f, -0.25051f, -7.56f, -7.56f};
    const float c[6] = {2.5026f, 2.5026f, 4.2387f, 8.7681f, 29.946f, 29.946f};
    // The local arrays count from 0, the block's from 1, hence the shift.
    for (int i = 0; i < 6; ++i) {
        p.PTHA[i + 1] = a[i];
        p.PTHB[i + 1] = b[i];
        p.PTHC[i + 1] = c[i];
    }
    p.NPTH = 6;
    return p;
}();
Usersc USERSC{};
// Only the first four fields are given; HARD to MPOS take the defaults in the struct.
Estopt ESTOPT{ESALG_CLASSIC, 0.0f, 1000.0f, 1};
Uservr USERVR{};
Edge EDGE{};
Userxt USERXT{};
Etaly1 ETALY1{};
Ntaly1 NTALY1{};

Media MEDIA = [] {
    Media m{};
    m.NMED = 1;
    return m;
}();
Mediac MEDIAC = [] {
    Mediac c{};
    // Blanks fill all 24 places first, so medium 1 reads NAI and 21 blanks.
    for (int m = 1; m <= MXMED; ++m)
        for (int k = 1; k <= 24; ++k) c.MEDNAM[m][k] = ' ';
    c.MEDNAM[1][1] = 'N';
    c.MEDNAM[1][2] = 'A';
    c.MEDNAM[1][3] = 'I';
    return c;
}();
Elecin ELECIN{};
Photin PHOTIN{};
Brempr BREMPR{};

Runcnt RUNCNT{};

void IERCHK(int64_t N) {
    // Exactly 1000 is still tolerated; 1001 stops the run.
    if (N > 1000) fio::fatal("(/,/,/,'0CALLED EXIT, TOO MANY USTEP ERRORS',/,/,/)");
}
