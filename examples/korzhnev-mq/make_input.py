#!/usr/bin/env python3
"""Writes korzhnev-mq.in from r2eff.tsv: the six CPMG experiments of one
amide at three fields, fitted globally with MQCPMG_Matrix2_p."""
import math

CODES = {"ns": 0, "hs": 1, "zq": 2, "dq": 3, "nm": 4, "hm": 5}   # coherence codes
FIELDS = {500: 1, 600: 2, 800: 3}                                  # index digit of a field
NAMES = {"ns": "15N SQ", "hs": "1H SQ", "zq": "ZQ", "dq": "DQ",
         "nm": "15N MQ (15N pulses)", "hm": "1H MQ (1H pulses)"}

HEADER = """\
# Six-coherence CPMG relaxation dispersion of Asp 9 of a Fyn SH3 domain
# mutant at 500, 600 and 800 MHz (Korzhnev et al. 2005; see README.md),
# fitted globally with the two-state propagator model: one pb, one kex, one
# 15N and one 1H shift difference for all 18 curves, one R20 per experiment
# and field. Written by make_input.py from r2eff.tsv.
#
# DATA columns: 1/tcp (s^-1) = pulses/T, T (s), * (T of MQCPMG_Richards,
# not read here), field factor 2*pi*B0 (B0 the 1H frequency in MHz: rad/s
# per ppm of 1H), coherence code, index digits (0, code, field 1/2/3 for
# 500/600/800 MHz), R2eff (s^-1), error.
# Shift differences are in ppm of 1H frequency: dwH is the 1H shift
# difference, dwN the 15N one times gammaN/gammaH = -0.10133 (a 15N shift
# difference of +4 ppm is dwN = -0.405). Both signs flipped together give
# the same data; the grid keeps dwN negative and tries both signs of dwH.
FUNCTION MQCPMG_Matrix2_p
METHOD GRID
METHOD ONEEX
MONTE1 50
"""


def main():
    rows = []
    with open("r2eff.tsv") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            exp, mhz, T, nu_cpmg, r2, err = line.split()
            rows.append((exp, int(mhz), float(T), float(nu_cpmg), float(r2), float(err)))

    out = [HEADER, "SET asp9\n",
           "PAR dwN -0.6 -0.2 2\n", "PAR dwH -0.4 0.4 2\n",
           "PAR kex_0 200 1500 2\n", "PAR pb_0 0.02 0.1 2\n"]
    seen = []
    for exp, mhz, *_ in rows:
        if (exp, mhz) not in seen:
            seen.append((exp, mhz))
    for exp, mhz in seen:
        out.append("PAR R20_0_%d_%d 10\n" % (CODES[exp], FIELDS[mhz]))
    # One plotted curve per experiment and field, at every even pulse count
    # from 2 to the largest of its data: npts points from 2/T to 2M/T.
    for exp, mhz in seen:
        curve = [r for r in rows if r[0] == exp and r[1] == mhz]
        T = curve[0][2]
        top = max(round(2.0 * r[3] * T) for r in curve)
        out.append("PLOT %s-%d 0 %g * %.4f %d 0%d%d %.6f %.6f %d\n"
                   % (exp, mhz, T, 2.0 * math.pi * mhz, CODES[exp], CODES[exp], FIELDS[mhz],
                      2.0 / T, top / T, top // 2))
    current = None
    for exp, mhz, T, nu_cpmg, r2, err in rows:
        if (exp, mhz) != current:
            current = (exp, mhz)
            out.append("# %s, %d MHz, T = %g s\n" % (NAMES[exp], mhz, T))
        # The table's nu_CPMG = 1/(2 tcp) is rounded to whole Hz; the pulse
        # count 2*nu_CPMG*T is an integer, and 1/tcp = count/T.
        pulses = round(2.0 * nu_cpmg * T)
        out.append("DATA %.6f %g * %.4f %d 0%d%d %.5f %.5f\n"
                   % (pulses / T, T, 2.0 * math.pi * mhz, CODES[exp], CODES[exp], FIELDS[mhz], r2, err))
    with open("korzhnev-mq.in", "w") as f:
        f.write("".join(out))


if __name__ == "__main__":
    main()
