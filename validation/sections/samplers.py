"""The interaction samplers against the cross sections they sample: the chi-square tests of the
unit and physics tiers, each run in a process of its own with SHOWER_CHI2_DIR set, so that every
test writes its bins (tests/support/stats.h, record_chi2); the report plots them and takes each
test's chi-square against its own bound. The tests use fixed seeds and their own sample sizes
(not scaled)."""
import concurrent.futures as cf
import glob
import os
import subprocess

import vlib

# GoogleTest cases that hold the samplers' chi-square tests, and what each samples.
CASES = [
    ("unit", "Compt.ScatteredPhotonEnergyFollowsKleinNishina", "Compton, free electron: k'/k against Klein-Nishina"),
    ("unit", "ComptBound.AnglesFollowKleinNishinaTimesSoverZ", "Compton, bound: angle against Klein-Nishina x S(x,Z)/Z"),
    ("unit", "ComptBound.DopplerEnergyAtFixedAngleFollowsImpulseApproximation",
     "Compton, Doppler: photon energy at a fixed angle against the impulse approximation"),
    ("unit", "Pair.EnergySharingFollowsScreenedBetheHeitler", "pair: energy sharing against screened Bethe-Heitler"),
    ("unit", "Brems.PhotonSpectrumFollowsTheScreenedBetheHeitlerSpectrum",
     "bremsstrahlung: photon spectrum against screened Bethe-Heitler"),
    ("unit", "Brems.SampledPhotonAnglesFollowTheirDistribution", "bremsstrahlung: photon angles"),
    ("unit", "Moller.KnockOnSpectrumFollowsTheMollerCrossSection", "Moller: knock-on spectrum"),
    ("unit", "Bhabha.EnergyTransferFollowsTheBhabhaCrossSection", "Bhabha: energy transfer"),
    ("unit", "Annih.PhotonEnergiesFollowHeitlersCrossSection", "annihilation in flight: photon energies (Heitler)"),
    ("unit", "Photo.SampledElectronAngleFollowsSauter", "photoelectron angle against Sauter's K-shell distribution"),
    ("physics", "Samplers/Validation.BremsstrahlungSpectrumWithKiroParameters/*",
     "bremsstrahlung spectrum with the data-preparation program's parameters"),
    ("physics", "Samplers/Validation.PairSharingWithKiroParameters/*",
     "pair energy sharing with the data-preparation program's parameters"),
    ("physics", "RayleighValidation.AngleAndShareAgainstCrossSection", "Rayleigh: angle against the form factors"),
    ("physics", "RayleighValidation.AngleAtOneMeVBelowTheLastInterval", "Rayleigh: angle at 1 MeV"),
]


def read_record(path):
    head, bins = {}, []
    for line in open(path):
        if line.startswith("#"):
            t = line[1:].split()
            if t[0] == "test":
                head["test"] = t[1]
            elif t[0] == "chi2":
                head.update(chi2=float(t[1]), ndf=int(t[3]), bound=float(t[5]))
            elif t[0] == "variable":
                head["variable"] = " ".join(t[1:])
        elif line.strip():
            bins.append(tuple(float(x) for x in line.split()))
    return head, bins


class Samplers:
    key = "samplers"
    title = "Samplers against their cross sections"

    def __init__(self, ctx):
        self.ctx = ctx
        self.dir = os.path.join(ctx.work, "chi2")
        self.status = {}

    def plan(self):
        return []

    def external(self):
        os.makedirs(self.dir, exist_ok=True)
        for f in glob.glob(os.path.join(self.dir, "*")):
            os.remove(f)
        env = dict(os.environ, SHOWER_CHI2_DIR=self.dir)
        jobs = []
        for tier, pattern, _ in CASES:
            exe = os.path.join(self.ctx.build, "tests", f"{tier}_tests")
            names = subprocess.run([exe, f"--gtest_filter={pattern}", "--gtest_list_tests"], capture_output=True,
                                   text=True).stdout
            suite = None
            for line in names.splitlines():
                if not line.startswith(" "):
                    suite = line.strip()
                else:
                    jobs.append((tier, pattern, exe, suite + line.split()[0]))

        def one(j):
            tier, pattern, exe, name = j
            r = subprocess.run([exe, f"--gtest_filter={name}"], env=env, capture_output=True, text=True,
                               stdin=subprocess.DEVNULL)
            return j, r.returncode

        with cf.ThreadPoolExecutor(self.ctx.procs) as ex:
            for (tier, pattern, exe, name), rc in ex.map(one, jobs):
                self.status[name] = (pattern, rc)

    def evaluate(self):
        s = vlib.Section(self.key, self.title,
                         "the distribution each sampler draws from, integrated over each bin (the formulas and their "
                         "sources are given at each test in tests/unit and tests/physics)",
                         "Klein and Nishina (Z. Phys. 52 (1929) 853); S(x,Z) and Compton profiles of the X-ray library "
                         "(xraylib); screened Bethe-Heitler (Rev. Mod. Phys. 31 (1959) 920); Moller, Bhabha and "
                         "Heitler's annihilation cross sections; Sauter (Ann. Phys. 11 (1931) 454); Rayleigh form "
                         "factors of the X-ray library",
                         "each test's own bound: the chi-square's 1E-4 upper quantile, or its mean + 5 standard "
                         "deviations where the test says so; the test itself must pass")
        desc = {p: d for _, p, d in CASES}
        recs = sorted(glob.glob(os.path.join(self.dir, "*.tsv")))
        by_test = {}
        for path in recs:
            head, bins = read_record(path)
            by_test.setdefault(head.get("test", ""), []).append((path, head, bins))
        for name, (pattern, rc) in sorted(self.status.items()):
            key = name.replace("/", "_")
            records = by_test.get(key, [])
            if rc != 0:
                s.check(f"{name}", f"the test failed (status {rc})", desc[pattern], "", False)
            if not records:
                s.check(f"{name}", "no chi-square recorded", desc[pattern], "", False)
            for path, head, bins in records:
                tag = os.path.basename(path)[:-4]
                ok = head["chi2"] <= head["bound"]
                s.check(f"{desc[pattern]} ({tag})", f"chi2 = {head['chi2']:.1f}, ndf {head['ndf']}", "the cross section",
                        f"≤ {head['bound']:.1f}", ok)
                self.plot(s, tag, head, bins, desc[pattern])
        return s

    def plot(self, s, tag, head, bins, what):
        dat = f"chi2_{tag}.dat"
        with open(os.path.join(self.ctx.plots, dat), "w") as f:
            for lo, hi, o, e in bins:
                f.write(f"{(lo + hi) / 2:.9g} {o:.9g} {max(o, 1.0) ** 0.5:.9g} {e:.9g}\n")
        png = f"chi2_{tag}.png"
        g = vlib.png_head(png, tag, head.get("variable", "bin"), "samples per bin", size="720,420")
        g += (f"plot '{dat}' using 1:4 with histeps lc rgb 'black' title 'expected', "
              f"'{dat}' using 1:2:3 with yerrorbars pt 7 ps 0.4 title 'sampled'\n")
        if vlib.gnuplot(g, self.ctx.plots):
            s.plots.append((png, f"{what} ({tag}): chi2 = {head['chi2']:.1f} for {head['ndf']} degrees of freedom"))
