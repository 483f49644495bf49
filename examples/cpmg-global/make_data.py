#!/usr/bin/env python3
"""Writes cpmg-global.in: synthetic two-field 15N CPMG data of four residues
that exchange with one shared kex and papb (two-state Carver-Richards
expression, Gaussian noise of 2 % of R2eff, fixed seed)."""
import math
import random

KEX = 1500.0            # s^-1
PB = 0.04               # minor population
PAPB = (1.0 - PB) * PB
RESIDUES = [            # dw (ppm), R20 at 500 MHz, R20 at 800 MHz
    (1.2, 9.0, 11.0),
    (2.5, 7.5, 9.5),
    (4.0, 12.0, 15.0),
    (0.8, 8.0, 10.0),
]
FIELDS = [(500, 1), (800, 2)]   # 1H MHz, index digit of the field
NU_CPMG = [n / 0.03 for n in range(2, 31, 2)]   # 30 ms constant time


def field_factor(mhz):
    """rad/s per ppm of 15N at a 1H frequency of mhz."""
    return 2.0 * math.pi * 0.101329118 * mhz


def r2eff(nu, w, kex, papb, r20):
    """Carver-Richards R2eff at the pulse rate nu = 1/tcp."""
    psi = kex * kex - w * w
    zeta = 2.0 * w * kex * math.sqrt(1.0 - 4.0 * papb)
    norm = math.hypot(psi, zeta)
    dp = ((w * w + kex * kex) / norm + 1.0) * 0.5
    dm = dp - 1.0
    eta_p = math.sqrt((psi + norm) * 0.5) / nu
    eta_m = math.sqrt((norm - psi) * 0.5) / nu
    a = dp * math.cosh(eta_p) - dm * math.cos(eta_m)
    return (kex - nu * math.acosh(a)) * 0.5 + r20


def main():
    rng = random.Random(20080605)
    lines = [
        "# Global fit of synthetic two-field 15N CPMG data (written by make_data.py):",
        "# four residues share kex and papb (GPAR), each has its own dw and one R20",
        "# per field. Generated with kex = %g s^-1, papb = %.4f (pB = %g)," % (KEX, PAPB, PB),
        "# dw = %s ppm, R20 (500, 800 MHz) = %s s^-1;"
        % (", ".join("%g" % r[0] for r in RESIDUES),
           ", ".join("(%g, %g)" % (r[1], r[2]) for r in RESIDUES)),
        "# noise: 2 % of R2eff, Gaussian.",
        "# The report's standard deviations of kex and papb include their",
        "# correlation with the per-residue dw and R20; the Monte Carlo analysis",
        "# (MONTE1: refits of 200 simulated data sets) checks them in the",
        "# output file's -monte-final.out.",
        "# DATA columns: 1/tcp (s^-1), temperature (unused, *), field factor",
        "# (rad/s per ppm of 15N), index digits (0, then 1 = 500 MHz, 2 = 800 MHz),",
        "# R2eff (s^-1), error.",
        "FUNCTION CPMG_Richards",
        "METHOD GRID",
        "METHOD ONEEX",
        "MONTE1 200",
        "GPAR kex 500 4000 6",
        "GPAR papb 0.005 0.08 4",
    ]
    for number, (dw, r20a, r20b) in enumerate(RESIDUES, start=1):
        lines += ["", "SET res%d" % number, "PAR kex kex", "PAR papb papb",
                  "REST dw 0.2 8 5", "PAR R20_0_1 10", "PAR R20_0_2 10"]
        for (mhz, digit), r20 in zip(FIELDS, (r20a, r20b)):
            f = field_factor(mhz)
            for nu_cpmg in NU_CPMG:
                rate = 2.0 * nu_cpmg
                value = r2eff(rate, f * dw, KEX, PAPB, r20)
                error = 0.02 * value
                lines.append("DATA %.2f * %.4f 0%d %.4f %.4f"
                             % (rate, f, digit, value + rng.gauss(0.0, error), error))
    with open("cpmg-global.in", "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
