#!/usr/bin/env python3
"""The validation report's own logic, on a tiny scale (CTest `validation_report`):

    validation/test_validate.py BUILD_DIR

- verdicts: a section fails on one FAIL, is SKIPPED with nothing checked, INFO rows judge
  nothing; a failing section makes the exit status 1;
- the statistics: the chi-square quantiles and the spread of estimates against their errors;
- the XCOM mixture rule computed here against the one `kiro --report` prints;
- the chi-square record of a test (SHOWER_CHI2_DIR) read back with the chi-square it asserts;
- a whole report of the sections that need no program run (stopping powers, the pending ones):
  written, with its verdict table, and the same bytes when made twice.
"""
import math
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "sections"))

import vlib  # noqa: E402
import validate  # noqa: E402
from attenuation import mixture_mu, parse_report  # noqa: E402
from samplers import read_record  # noqa: E402

BUILD = None


class Verdicts(unittest.TestCase):
    def section(self, *verdicts):
        s = vlib.Section("k", "t", "r", "s", "b")
        for v in verdicts:
            s.add("what", "m", "r", "b", v)
        return s

    def test_section_verdict(self):
        P, F, S, I = vlib.PASS, vlib.FAIL, vlib.SKIPPED, vlib.INFO
        for verdicts, expected in (((), S), ((P, P), P), ((P, F, P), F), ((P, S), P), ((S,), S), ((I,), I),
                                   ((I, S), S), ((P, I), P), ((F, S), F), ((I, F), F)):
            self.assertEqual(self.section(*verdicts).verdict(), expected, verdicts)

    def test_check_and_exit_status(self):
        s = vlib.Section("k", "t", "r", "s", "b")
        s.check("a", 1, 1, "", True)
        self.assertEqual(validate.exit_status([s]), 0)
        s.check("b", 2, 1, "", False)
        self.assertEqual(s.verdict(), vlib.FAIL)
        self.assertEqual(validate.exit_status([self.section(vlib.SKIPPED), s]), 1)
        self.assertEqual(validate.exit_status([self.section(vlib.SKIPPED), self.section(vlib.INFO)]), 0)

    def test_render_lists_failures_at_the_top(self):
        s = self.section(vlib.PASS, vlib.FAIL)
        s.verdicts[1].what = "the failing check"
        text = validate.render([s], [("commit", "x")], [])
        top = text.split("<a id=")[0]
        self.assertIn("| **FAIL** | 1 | 1 | 0 | 0 |", top)
        self.assertIn("the failing check", top)


class Statistics(unittest.TestCase):
    def test_quantiles(self):
        # the upper and lower tail of the chi-square at the Wilson-Hilferty quantiles for z = +-3.719,
        # from the regularised incomplete gamma function (series): 1E-4 each, the upper within 15 %,
        # the lower (where the approximation is poorer at few degrees of freedom) within 30 %
        def cdf(k, x):
            s, a = k / 2, x / 2
            term = total = 1 / s
            n = 0
            while term > 1e-17 * total:
                n += 1
                term *= a / (s + n)
                total += term
            return math.exp(s * math.log(a) - a - math.lgamma(s)) * total

        for k in (19, 29, 39, 200):
            self.assertAlmostEqual((1 - cdf(k, vlib.chi2_quantile(k, 3.719))) / 1e-4, 1, delta=0.15, msg=k)
            self.assertAlmostEqual(cdf(k, vlib.chi2_quantile(k, -3.719)) / 1e-4, 1, delta=0.3, msg=k)

    def test_spread(self):
        mean, chi2, ndf, ratio = vlib.spread([1.0, 3.0], [1.0, 1.0])
        self.assertEqual((mean, chi2, ndf), (2.0, 2.0, 1))
        self.assertAlmostEqual(ratio, 2 ** 0.5)
        mean, chi2, ndf, _ = vlib.spread([1.0, 2.0], [1.0, 2.0])  # weighted mean 1.2
        self.assertAlmostEqual(mean, 1.2)
        self.assertAlmostEqual(chi2, 0.04 + 0.16)


class Xcom(unittest.TestCase):
    def test_mixture_rule_against_kiro(self):
        out = subprocess.run([os.path.join(BUILD, "kiro", "kiro"), "--report", os.path.join(vlib.ROOT, "data", "media.txt")],
                             capture_output=True, text=True, check=True).stdout
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
            f.write(out)
        media = parse_report(f.name)
        os.remove(f.name)
        self.assertEqual(len(media), 16)
        # kiro's table rows "E coherent incoherent photo pair_nuc pair_el total no_coherent"
        name, checked = None, 0
        for line in out.splitlines():
            if line.startswith("MEDIUM "):
                name = line.split()[1]
            t = line.split()
            if name and len(t) == 8 and t[0][0].isdigit() and float(t[0]) in (0.01, 0.03, 0.1, 1.0, 20.0):
                E = float(t[0])
                self.assertAlmostEqual(mixture_mu(media[name][1], E) / float(t[6]), 1, delta=2e-4, msg=(name, E))
                self.assertAlmostEqual(mixture_mu(media[name][1], E, coherent=False) / float(t[7]), 1, delta=2e-4)
                checked += 1
        self.assertGreaterEqual(checked, 16 * 5)


class Record(unittest.TestCase):
    def test_chi2_record_of_a_test(self):
        with tempfile.TemporaryDirectory() as d:
            r = subprocess.run([os.path.join(BUILD, "tests", "unit_tests"),
                                "--gtest_filter=Compt.ScatteredPhotonEnergyFollowsKleinNishina"],
                               env=dict(os.environ, SHOWER_CHI2_DIR=d), capture_output=True, text=True)
            self.assertEqual(r.returncode, 0, r.stdout[-2000:])
            files = sorted(os.listdir(d))
            self.assertEqual(files, ["Compt.ScatteredPhotonEnergyFollowsKleinNishina.1.tsv",
                                     "Compt.ScatteredPhotonEnergyFollowsKleinNishina.2.tsv"])
            head, bins = read_record(os.path.join(d, files[0]))
            self.assertEqual(len(bins), 40)
            self.assertEqual(head["ndf"], 39)
            self.assertEqual(sum(b[2] for b in bins), 200000)
            self.assertAlmostEqual(sum(b[3] for b in bins), 200000, delta=1e-6 * 200000)
            chi2 = sum((o - e) ** 2 / e for _, _, o, e in bins)
            self.assertAlmostEqual(chi2, head["chi2"], delta=1e-4 * chi2)
            self.assertAlmostEqual(bins[-1][1], 1.0)


class WholeReport(unittest.TestCase):
    def test_report_without_runs(self):
        texts = []
        with tempfile.TemporaryDirectory() as d:
            for k in range(2):
                out = os.path.join(d, f"r{k}")
                r = subprocess.run([sys.executable, os.path.join(HERE, "validate.py"), "--build", BUILD, "--out", out,
                                    "--only", "stopping,published", "--histories", "0.01"],
                                   capture_output=True, text=True)
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                texts.append(open(os.path.join(out, "report.md")).read())
                self.assertTrue(os.path.exists(os.path.join(out, "timing.txt")))
        self.assertEqual(texts[0], texts[1])
        t = texts[0]
        self.assertIn("| 1. [Collision stopping powers and CSDA ranges](#stopping) | **PASS** |", t)
        self.assertIn("| 2. [Published measured and benchmark values](#published) | **SKIPPED** | 0 | 0 | 1 | 0 |", t)
        self.assertIn("no published value has been traced to its table here yet", t)
        self.assertIn("sha256 " + vlib.sha256(vlib.DATA), t)


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else os.path.join(vlib.ROOT, "build")
    unittest.main(verbosity=1)
