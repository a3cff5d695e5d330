// ANNIH: two-photon annihilation in flight of the positron on top of the stack with an
// atomic electron at rest; the photon of lower energy goes on top.
#include "kernel.h"
#include <cmath>

// The share EP of the available energy E+ + m carried by one photon is sampled from Heitler's
// two-photon cross section (W. Heitler, The Quantum Theory of Radiation, 3rd ed. (1954),
// section 26), with A = (E+ + m)/m and gamma = A - 1:
//   dsigma/dEP ~ S(EP) + S(1 - EP),  S(x) = -A^2 + (gamma^2 + 4 gamma + 1)/x - 1/x^2,
// on [EP0, 1 - EP0], EP0 = 1/(A + sqrt(A(A - 2))): ln EP is drawn uniformly and S(EP)/A^2 * EP
// accepted with REJF <= 1; by the symmetry the larger share is then given to the first photon.
// Photon angles from two-body kinematics: cos theta = (k - m) p / (k (E+ - m)), k the photon's
// energy, p = sqrt(A(A - 2)) m, i.e. the positron's momentum.
void ANNIH() {
    static double PAVIP, PESG1, PESG2;
    static float AVIP, A, AI, G, T, P, POT, EP0, EP, REJF, ESG1, ESG2;

    const float RMASS = USEFUL.RMASS;

    // Step 1.
    PAVIP = STACK.E[STACK.NSTK] + USEFUL.DRMASS;
    AVIP = float(PAVIP);
    A = float(double(AVIP) / double(RMASS));
    AI = float(1.0 / double(A));
    G = float(double(A) - 1.0);
    T = float(double(G) - 1.0);
    P = float(::sqrt(double(A) * double(T)));
    POT = float(double(P) / double(T));
    EP0 = float(1.0 / (double(A) + double(P)));

sample: // step 2: ln EP uniform between ln EP0 and ln(1 - EP0)
    EP = float(double(EP0) * ::exp(double(RNDM()) * ::log((1.0 - double(EP0)) / double(EP0))));

    // Step 3.
    {
        const float r2 = RNDM();
        REJF = float(1.0 - double(EP) + double(AI) * double(AI) * (2.0 * double(G) - 1.0 / double(EP)));
        if (r2 > REJF) goto sample;
    }

    // Step 4: the first photon takes the larger share.
    {
        const float EPC = float(1.0 - double(EP));
        if (EPC > EP) EP = EPC;
    }

    // Step 5: energies; the second photon takes the remainder in double precision.
    PUSHCK();
    ESG1 = float(double(AVIP) * double(EP));
    PESG1 = double(ESG1);
    STACK.E[STACK.NSTK] = PESG1;
    PESG2 = PAVIP - PESG1;
    STACK.E[STACK.NSTK + 1] = PESG2;
    ESG2 = float(PESG2);

    // Step 6: the first photon, in the positron's slot. The cosine is clamped to [-1, 1]:
    // rounding can push it just outside at the extreme shares.
    STACK.IQ[STACK.NSTK] = 0;
    UPHIOT.COSTH =
        float(std::fmin(1.0, std::fmax(-1.0, (double(ESG1) - double(RMASS)) * double(POT) / double(ESG1))));
    UPHIOT.SINTH = float(::sqrt(1.0 - double(UPHIOT.COSTH) * double(UPHIOT.COSTH)));
    UPHI(2, 1);

    // Step 7: the second photon on top, at the opposite azimuth.
    STACK.NSTK = STACK.NSTK + 1;
    STACK.IQ[STACK.NSTK] = 0;
    UPHIOT.COSTH =
        float(std::fmin(1.0, std::fmax(-1.0, (double(ESG2) - double(RMASS)) * double(POT) / double(ESG2))));
    UPHIOT.SINTH = float(-::sqrt(1.0 - double(UPHIOT.COSTH) * double(UPHIOT.COSTH)));
    UPHI(3, 2);
}
