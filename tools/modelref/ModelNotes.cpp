// The hand-written part of the model reference, one entry per model name.
#include "ModelNotes.h"

namespace {

using Columns = std::vector<ColumnNote>;
using Parameters = std::vector<ParameterNote>;

// A column the model ignores, with no unit. It keeps the columns the model does read at fixed
// indices. In the three-state matrix entry, for example, the third column is this one, so the
// field factor stays at x[3].
const ColumnNote notRead{"not read (`*` or `0` will do)", ""};

// --- columns shared by families -----------------------------------------------

const ColumnNote pulseRate{"pulse rate 1/τcp = 2·νCPMG (at least 10)", "s⁻¹"};
// The field factor is the third column of cpmgColumns and the fourth of rddColumns. In every CPMG
// layout built by cpmgColumns it is therefore x[2], whether or not a fourth column follows.
const ColumnNote fieldFactor{"field factor f: the shift difference is w = f·dw", "rad/s per ppm"};
// Only the Eyring entries use this label, where T = x[1]. The other CPMG entries put
// temperatureNotRead in the same slot, so the field factor keeps its index.
const ColumnNote temperature{"temperature (Eyring rates)", "K"};
const ColumnNote temperatureNotRead{"temperature (not read; `*` will do)", "K"};
// This is the second column of two three-state entries. The model does not read its value, but the
// examples still give it a real delay (0.04 s) rather than the `*` that notRead columns get.
const ColumnNote ctDelayNoise{
    "constant-time delay T_ct (not read by the value; Monte Carlo noise is drawn through it)", "s"};
// The y column shared by the two-state, three-state and MQ CPMG entries.
const ColumnNote r2eff{"R2eff", "s⁻¹"};

// The first of the five MQ columns. In mqPropagation the pulse count is n = round(T·ν). With the
// example T = 0.02 s and 400 s⁻¹ that is 8 pulses, so N = 4 and h = 2: the even branch.
const ColumnNote mqRate{"pulse rate 1/τcp (its integer part at least 10)", "s⁻¹"};
const ColumnNote mqField{"field factor f = 2π·B0 (B0 the ¹H frequency in MHz): ωN = f·dwN, ωH = f·dwH",
                         "rad/s per ppm"};
// The last MQ column. Its value picks the branch in mqClosed and mqPropagation. The MQ examples
// use code 4, which in the closed form takes the complex-arithmetic path rather than the
// single-quantum equation.
const ColumnNote mqCode{"coherence code: 0 ¹⁵N SQ, 1 ¹H SQ, 2 ZQ, 3 DQ, 4 ¹⁵N MQ, 5 ¹H MQ", ""};
// The closed form uses T only in its −ln(Q)/T term, and only for codes 4 and 5. The argument order
// of mqColumns decides where T sits: x[2] in the papb entry, x[1] in the pb and rate entries.
const ColumnNote mqDelayClosed{"constant-time delay T (read for the codes 4 and 5 only)", "s"};
// The matrix models derive the pulse count n from T times the rate. The lower bound of 2 keeps N =
// ⌊n/2⌋ at 1 or more.
const ColumnNote mqDelayPropagated{
    "constant-time delay T: T·(1/τcp) refocusing pulses, at least 2", "s"};

// The second column of the standard off-resonance entries. Like ctDelayNoise, its example value
// (0.05 s) is a real delay even though the value is not read.
const ColumnNote r1rhoDelay{
    "relaxation delay (not read by the value; Monte Carlo noise is drawn through it)", "s"};

// These four, with notRead third, make up titrColumns in that order. So the titrant is x[0], the
// concentration of A is x[1] and the spectrometer frequency is x[3], which titrOrder turns into ω
// = 2π·x[3].
const ColumnNote titrant{"titrant concentration B, as put into the tube", "M"};
const ColumnNote observed{"concentration of the observed species A, as put into the tube", "M"};
const ColumnNote spectrometer{"spectrometer frequency (turns ppm into rad/s)", "MHz"};
const ColumnNote shiftChange{"shift change of A", "ppm"};

// The chain-model columns from modelColumns: t = x[0], N = x[1] and n = x[2]. The binding variants
// add c3 and c4 as x[3] and x[4].
const ColumnNote chainTime{"time t", "inverse unit of the rates"};
const ColumnNote chainLength{"chain length N", ""};
const ColumnNote chainPosition{"position n of the site (1 to N)", ""};

// The default pair of digit labels for CPMG and several other entries. Each entry's digit string
// has one character per label, e.g. "01" for these two and "011" when cpmgDigits adds a third.
const std::vector<std::string> conditionField{"condition (temperature, sample)", "static field"};

// --- parameters shared by families ----------------------------------------------

const std::string perSecond = "s⁻¹";
// Unit strings shared by the parameter lists. titrRates hands ppm to every parameter whose name
// starts with Dd.
const std::string ppm = "ppm";
const std::string kcal = "kcal/mol";
const std::string kcalPerK = "kcal/(mol·K)";
const std::string molar = "M";

// Builds a CPMG column layout: rate, then x1, then the field factor, then an optional fourth
// column. A ColumnNote with empty meaning (passed as {}) is dropped, giving three columns that
// match the three-value example x. A probe or code column makes four.
Columns cpmgColumns(const ColumnNote& x1, const ColumnNote& x3)
{
    Columns c{pulseRate, x1, fieldFactor};
    // The test is on the meaning text only. A fourth column with an empty meaning but a unit would
    // also be dropped.
    if (!x3.meaning.empty()) c.push_back(x3);
    return c;
}

// Returns conditionField, plus third when third is non-empty. cpmgDigits("probe") gives three
// labels, which the entries pair with the digit string "011".
std::vector<std::string> cpmgDigits(const std::string& third)
{
    // Copied by value, so the shared conditionField keeps its two labels for the entries that use
    // it directly.
    std::vector<std::string> d = conditionField;
    if (!third.empty()) d.push_back(third);
    return d;
}

// The two-state equation that the Carver-Richards models share.
const std::string carverRichards =
    "With ν = x[0] = 1/τcp, the shift difference w = f·dw in rad/s and pA − pB (the models say how "
    "they form it): ψ = kex² − w², ζ = 2·w·kex·(pA − pB), N = √(ψ² + ζ²), D± = ((kex² + w²)/N ± 1)/2, "
    "η± = √((N ± ψ)/2)/ν and R2eff = R20 + (kex − ν·acosh(D+·cosh η+ − D−·cos η−))/2. Where "
    "η+ reaches 710.48 the acosh is taken in its limit ln(D+) + η+.";

// R2eff as in the entry of model, with how its quantities are formed.
std::string asIn(const std::string& model, const std::string& how)
{
    // Forms a cross-reference to another entry's anchor, "#kivar-" followed by the model name. For
    // example, asIn("X", "kex = kab + kba") gives "R2eff as in [X](#kivar-X) with kex = kab +
    // kba.". The result already ends in a period, so callers join further text with a leading
    // space.
    return "R2eff as in [" + model + "](#kivar-" + model + ") with " + how + ".";
}

// The three-state propagation that the three-state CPMG models share.
const std::string threeStateEcho =
    "The states A, B and C exchange with the rates kXY (X → Y) and precess at ωB and ωC relative to A "
    "(rad/s). With ν = x[0] = 1/τcp a half echo propagates the magnetisation (A, B, C) by P = exp(−R/(2·ν)), "
    "`R = [[kAB + kAC, −kBA, −kCA], [−kAB, kBA + kBC − i·ωB, −kCB], [−kAC, −kBC, kCA + kCB − i·ωC]]` "
    "(rows listed in turn, columns the source states); the refocusing pulse conjugates the second half, so "
    "one echo is E = P·P̄ (P̄ the complex conjugate). With the populations of the exchange, pA ∝ kBC·kCA + "
    "kBA·(kCA + kCB), pB ∝ kAC·kCB + kAB·(kCA + kCB), pC ∝ kAB·kBC + kAC·(kBA + kBC), summing to 1, H is "
    "the Hermitian matrix with H_XX = Re E_XX, H_XY = E_XY·√(pY/pX) and H_YX = conj(H_XY) for X before Y in "
    "the order A, B, C; μ is the largest eigenvalue of H·H̄ and R2eff = R20 − (ν/2)·ln μ, the rate of an "
    "infinite train of echoes. Where the rates obey detailed balance (kAB·kBC·kCA = kBA·kCB·kAC), H·H̄ has "
    "the eigenvalues of E·Ē, the propagator of two echoes. The constant-time delay does not enter the value.";

// The binding schemes leave states empty when nothing binds, and cut them
// off when nothing binds or leaves.
const std::string emptyStates =
    " A state that no rate enters, while a rate leaves it, is empty and keeps only its own decay, the sum of "
    "the rates that leave it (the limit of a vanishing rate into it): R2eff − R20 is the smaller of that decay "
    "and what the exchange of the two populated states gives alone, so the empty state sets R2eff where it "
    "decays the slowest. With a single populated state R2eff = R20. Where the states fall into two groups that "
    "no rate leaves, the shares of the groups are not defined and the model has no value.";

// Worked number with the temperature-dependent example: dHab = 14.7, dSab = 0.001 and T = 298 give
// (kB/h)·T ≈ 6.21e12 times exp(−24.34), i.e. kab ≈ 170 s⁻¹. dHba = 13.3 gives kba ≈ 1780 s⁻¹. kex
// is therefore about 1950 s⁻¹.
const std::string eyringNote =
    "k(dH, dS) = (kB/h)·T·exp((−dH/T + dS)/R) is the Eyring rate at T = x[1], with kB/h = 2.0836644e10 "
    "s⁻¹K⁻¹, R = 0.001985878 kcal/(mol·K), dH in kcal/mol and dS in kcal/(mol·K).";

// The MQ layout: rate, x1, x2, field, code. The closed papb entry passes (notRead, delay), putting
// T at x[2]. The other MQ entries pass (delay, notRead), putting T at x[1]. This matches the T =
// x[...] their notes state.
Columns mqColumns(const ColumnNote& x1, const ColumnNote& x2)
{
    return {mqRate, x1, x2, mqField, mqCode};
}

// Three labels, paired with the MQ digit string "041". The middle label says the experiment digit
// follows the coherence code.
const std::vector<std::string> mqDigits{"condition", "experiment (its coherence code)", "static field"};

// The closed forms of the two-state MQ-CPMG models.
const std::string mqClosed =
    "With ν = x[0] = 1/τcp, ωN = f·dwN and ωH = f·dwH (f = x[3]) and the exchange given by kex, papb = pA·pB "
    "and pA − pB (the models say how they form them): for the codes 0 to 3 R2eff is the equation of "
    "[CPMG_Richards](#kivar-CPMG_Richards) with w = ωN, ωH, ωH − ωN or ωN + ωH. For the codes 4 and 5, with "
    "(ω1, ω2) = (ωN, ωH) for code 4 and (ωH, ωN) for code 5, τ = 1/ν and complex arithmetic (principal "
    "square roots and acosh): z1 = kex·(pA − pB) + i·ω2, ψ = z1² − ω1² + 4·papb·kex², ζ = −2·ω1·z1, "
    "N = √(ψ² + ζ²), D± = ((ψ + 2·ω1²)/N ± 1)/2, η± = τ·√((N ± ψ)/2), R = (kex − ν·Re acosh(D+·cosh η+ − "
    "D−·cos η−))/2 (Re ln D+ + Re η+ for the acosh where Re η+ reaches 710.48); d = ω1 + ω2 + i·kex, "
    "z = ω2 − ω1 + i·kex, mZ = i·kex·√papb/(d·z)·(z + 2·ω1·sin(z·τ/2)/sin((d + z)·τ/2)), mD = "
    "−i·kex·√papb/(d̄·z̄)·(d̄ − 2·ω1·sin(d̄·τ/2)/sin((d̄ + z̄)·τ/2)) (d̄, z̄ the complex conjugates), "
    "Q = Re(1 − mZ² + mZ·mD − mD²) + Re(mZ + mD)·√(pB/pA)/2 and R2eff = R20 + R − ln(Q)/T.";

// The propagation of the MQ-CPMG matrix models.
const std::string mqPropagation =
    "For the code, each state's frequency in the two kinds of half echo is ω1 = ω2 = ωN, ωH, ωH − ωN or ωN + ωH "
    "for the codes 0 to 3; ω1 = ωN + ωH and ω2 = ωN − ωH for code 4; ω1 = ωN + ωH and ω2 = ωH − ωN for code 5 "
    "(ωN = f·dwN, ωH = f·dwH, f = x[3]). M1 and M2 are the exchange matrix with the frequencies ω1 and ω2; "
    "P1 = exp(−M1/(2·ν)) and P2 = exp(−M2/(2·ν)) propagate half echoes (ν = x[0]); P̄ is the complex "
    "conjugate. Z1 = P1·P̄2, Z2 = P2·P̄1 and X = Z1·Z̄2. The constant-time delay T = x[1] holds "
    "n = round(T·ν) refocusing pulses (at least 2); N = ⌊n/2⌋ and h = ⌊N/2⌋. For N odd, C1 = X^h·Z1 and "
    "C2 = Z2·X̄^h, I1 = Re(C1·C̄1·m0)_k and I2 = Re(C2·C̄2·m0)_k; for N even, A = X^h and B = Z2·X̄^(h−1)·Z̄1, "
    "I1 = Re(A·B·m0)_k and I2 = Re(B·A·m0)_k. m0 holds the populations, k is the most populated state (the "
    "first of equals) and R2eff = R20 + ln(2·m0_k/(I1 + I2))/T. The matrices hold no relaxation: R20 is added. "
    "A point whose I1 + I2 is not positive has no value: strong exchange over few echoes can leave the summed "
    "intensity at or below zero, in exact propagators too (MQCPMG_Matrix2_k with dwN = 0, dwH = 2.5, kab = kba = "
    "3300, code 2, f = 3141.59, T = 0.02 s and 1/τcp = 400). A decay beyond the range of doubles keeps its value: "
    "where (R2eff − R20)·T exceeds about 709, (I1 + I2)/(2·m0_k) = e^(−(R2eff − R20)·T) would underflow, and the "
    "propagators are rescaled by factors that enter R2eff exactly.\n\n";

// The exchange matrix text for the two-state propagated entry. Its note appends the rates and m0,
// then mqPropagation. The rate-based entry refers back to it through asIn.
const std::string mqTwoStateMatrix =
    "The exchange matrix of the states A and B, with B precessing at ω relative to A, is "
    "`M = [[kAB, −kBA], [−kAB, kBA − i·ω]]` (rows listed in turn, columns the source states; the "
    "magnetisation m evolves as dm/dt = −M·m).";

// Used only by the population-based three-state MQ entry. The rate-based one describes its matrix
// by referring to that entry's anchor.
const std::string mqThreeStateMatrix =
    "The exchange matrix of the states A, B and C, with B and C precessing at ωB and ωC relative to A, is "
    "`M = [[kAB + kAC, −kBA, −kCA], [−kAB, kBA + kBC − i·ωB, −kCB], [−kAC, −kBC, kCA + kCB − i·ωC]]` (rows "
    "listed in turn, columns the source states, kXY the rate X → Y); ωB comes from dwabN and dwabH, ωC from "
    "dwacN and dwacH, each by the code rule below.";

const std::string mqShiftNote =
    "dwN is the ¹⁵N shift difference in ppm times γN/γH = −0.10133 and dwH the ¹H shift "
    "difference in ppm; flipping the signs of both gives the same data.";

// Parameter list of the two-state MQ entries, in a fixed order: the shifts dwN and dwH first, the
// two exchange parameters given as arguments next, R20 last. mqTwoState("kab", perSecond, "75",
// "kba", perSecond, "1425") yields dwN, dwH, kab, kba, R20.
Parameters mqTwoState(const std::string& third, const std::string& thirdUnit, const std::string& thirdValue,
                      const std::string& fourth, const std::string& fourthUnit,
                      const std::string& fourthValue)
{
    return {{"dwN", "ppm·γN/γH", "-0.405"},
            {"dwH", ppm, "0.12"},
            {third, thirdUnit, thirdValue},
            {fourth, fourthUnit, fourthValue},
            {"R20", perSecond, "15"}};
}

// Column of the first standard off-resonance entry: the model forms ωe = 2π·x[0] from it.
const ColumnNote effectiveFieldHz{"effective field νe = ωe/2π", "Hz"};
// Trace: 2π·2000 = 12566 rad/s, whose square is 1.5791e8. In units of 1e8 this is stored as
// 1.5791. The entries using this column take ωe² = 1e8·x[0] and so describe the same 2000 Hz field
// as the example of the column above.
const ColumnNote effectiveFieldSquared{"ωe² in units of 1e8 (ωe = 2π·2000 Hz is 1.5791)", "1e8 (rad/s)²"};
// phi is in ppm², so it is scaled by f² into (rad/s)², just as dw is scaled by f into rad/s.
const ColumnNote r1rhoFieldFactor{"field factor f: w = f·dw, phi enters as phi·f²", "rad/s per ppm"};
// The note of the two standard entries whose y is a tilt-corrected R2eff. The tilted-frame entries
// fit R1rho directly and carry R1 and B1 instead.
const std::string tiltCorrected =
    "y is R2eff corrected for the tilt of the effective field, (R1rho − R1·cos²θ)/sin²θ: the model "
    "has no R1 and no tilt.";
// Appended to the tilted-frame and exchange-beyond-fast-exchange off-resonance entries, whose kex
// range ends at 12000 s⁻¹.
const std::string kexCeiling =
    "kex is legal up to 12000 s⁻¹ only: a fast-exchange fit that ends on 12000 has found a lower "
    "limit; `REST kex 1 1e6 ...` widens the range.";

// Columns of the titration entries that solve an exchange matrix: titrant x[0], A x[1], an unread
// x[2] and the spectrometer frequency x[3].
Columns titrColumns() { return {titrant, observed, notRead, spectrometer}; }

// Two digit labels, paired with the digit string "00" in every titration entry that uses them.
const std::vector<std::string> titrDigits{"observed nucleus or residue", "static field"};
// The titration entries' example point with its titrant set to 0, i.e. the kind of point without
// titrant that titrOrder says each series starts from. The shift is 0 there and the rate R20.
const std::vector<std::string> titrStart{"0", "2e-4", "0", "800"};
// Why the first point after the start takes the eigenvalue nearest the free state: with S = 0, G =
// R20 and σ = ρ = 0, the score |σk − σ| + |ρk − ρ| becomes (|Sk| + |Gk − R20|)/ΔB. All candidates
// share the same ΔB, so the ranking is by |Sk| + |Gk − R20|.
const std::string titrOrder =
    "The model follows one peak along the titration: list every series from its point without "
    "titrant (x[0] = 0) by increasing titrant. The value is the shift Im(λ)/ω in ppm (ω = 2π·x[3]) of one "
    "eigenvalue λ of the exchange matrix M, whose rate is −Re(λ). The points are evaluated in the order of "
    "the DATA lines. A point without titrant has the value 0 and starts the branch at the shift S = 0 and "
    "the rate G = R20, with the slopes σ = ρ = 0. At a later point whose titrant B differs by ΔB from that "
    "of the point before, each eigenvalue λk gives the slopes σk = (Sk − S)/ΔB and ρk = (Gk − G)/ΔB of its "
    "shift Sk and rate Gk (ppm, s⁻¹ and M as they stand); the one with the smallest |σk − σ| + |ρk − ρ| is "
    "followed (of equals, the first in the eigen-solver's order) and its Sk, Gk, σk and ρk become S, G, σ "
    "and ρ. So the first point after the start follows the eigenvalue nearest the free state (smallest "
    "|Sk| + |Gk − R20|). A point with the titrant of the point before takes the eigenvalue at the same "
    "position of the solver's order; a series that does not start at titrant 0 continues the branch of "
    "the point before.";

// The exchange matrix of a titration model: its states and elements.
std::string titrMatrix(const std::string& states, const std::string& rows)
{
    // Returns text that starts with a space, so it can follow a sentence ending in a period.
    // titrMatrix("free A and bound A", "[[a, b], [c, d]]") names the states and ends with "`M =
    // [[a, b], [c, d]]`.".
    return " M is listed row by row, the element in row r and column c being the rate from state c to state "
           "r; the states are " + states + ": `M = " + rows + "`.";
}

// Begins with a blank line to open a new paragraph after titrOrder. The two-path entries use
// twoPathSpecies in its place, which assigns the factors the other way (B = fA0·x[0], A =
// fB0·x[1]).
const std::string titrScaling = "\n\nHere A = fA0·x[1] and B = fB0·x[0] (M).";
// With n = 1 and Ke = Kd this is the expression for free sites given in the simplest binding entry
// below. For other n, u is divided by 2·n.
const std::string freeSitesOf =
    "Δ = A + Ke − n·B and the free binding sites u = (√(Δ² + 4·n·Ke·B) − Δ)/(2·n)";
// The state list for flMatrix. The fourth state's shift is passed separately: Ddfi in one entry,
// Ddfo in the other.
const std::string fourStates =
    "free A, the first-path complex (Ddfi), its isomer (Ddfb) and the second-path complex";

// Builds titration parameters from parallel lists: values[k] belongs to names[k], so values must
// be at least as long as names. The unit comes from the name.
Parameters titrRates(const std::vector<std::string>& names, const std::vector<std::string>& values)
{
    Parameters p;
    // The output keeps the order of names, which is the order the note lists them in.
    for (size_t k = 0; k < names.size(); ++k) {
        const std::string& n = names[k];
        // Default unit for any name not matched below, e.g. koff1, k12 and R20.
        std::string unit = perSecond;
        // rfind with start 0 is a starts-with test: "kon1" matches and gets a second-order unit.
        // "koff1" does not match, since its third letter is not n.
        if (n.rfind("kon", 0) == 0) unit = "M⁻¹ s⁻¹";
        if (n.rfind("Dd", 0) == 0) unit = ppm;
        // The stoichiometry weights, which the text uses as bmol and imol (or m and n).
        if (n == "bmol" || n == "imol") unit = "sites per titrant";
        // fA0 and fB0 scale the concentration columns in the titration notes: titrScaling, or
        // twoPathSpecies for the two-path entries.
        if (n == "fA0" || n == "fB0") unit = "correction factor";
        p.push_back({n, unit, values[k]});
    }
    return p;
}

// The 13 parameter names of the two-path entries. Index 9 is bmol, where fl2 inserts Ddfo.
const std::vector<std::string> twoPath{"kon1", "koff1", "kon2", "koff2", "k12", "k21", "R20",
                                       "Ddfb", "Ddfi", "bmol", "imol", "fA0", "fB0"};
// Aligned by index with twoPath, e.g. kon1 = 1e9 and koff1 = 1e4. The names and values must stay
// the same length for titrRates.
const std::vector<std::string> twoPathValues{"1e9", "1e4", "1e8", "5e3", "2000", "1000", "10",
                                             "-0.5", "-0.2", "1", "1", "1", "1"};

// Columns of the intensity-difference entries: ν1 = x[0], ν2 = x[1], T = x[2] and f = x[3].
Columns rddColumns()
{
    return {{"first pulse rate ν1 = 1/τcp (at least 10)", "s⁻¹"},
            {"second pulse rate ν2 (at least 10)", "s⁻¹"},
            {"constant-time delay T", "s"},
            fieldFactor};
}

// Paired with the digit string "01" in the intensity-difference entries.
const std::vector<std::string> rddDigits{"free label", "static field"};
// The difference is positive exactly when R2eff(ν2) is below R2eff(ν1). The example has ν1 = 1000
// and ν2 = 100.
const ColumnNote rddY{"intensity difference I0·(exp(−T·R2eff(ν2)) − exp(−T·R2eff(ν1)))",
                      "intensity units"};

// The chain-model layout. binding adds two concentration columns, so the binding variants'
// examples have five values instead of three.
Columns modelColumns(bool binding)
{
    Columns c{chainTime, chainLength, chainPosition};
    if (binding) {
        c.push_back({"concentration c3", "unit of kd"});
        c.push_back({"concentration c4", "unit of kd"});
    }
    return c;
}

// The digit labels of the chain models, paired with the digit string "11".
const std::vector<std::string> modelDigits{"condition", "site"};
// The y column of the exponential and chain models: any unit.
const ColumnNote intensity{"intensity", "any"};

// Columns of the alternative-build off-resonance R1rho entries. offsetFirst swaps the spin-lock
// field and the offset, so the plot can run over the offset. The third column is never read and
// the field factor stays at x[3].
Columns altR1rhoColumns(bool offsetFirst, bool offsetRead)
{
    ColumnNote field{"spin-lock field ν1", "Hz"};
    // offsetRead is false for on-resonance entries. The offset column then keeps its place but is
    // labelled as not read.
    ColumnNote offset{offsetRead ? "offset νo of the spin-lock carrier" : "offset (not read)", "Hz"};
    ColumnNote factor{"field factor f: w = f·dw (phi, in the models that have it, enters as phi·f²)", "rad/s per ppm"};
    // The same two quantities in the other order. altR1rhoNote swaps the example values to match,
    // so the field is always 1000 Hz and the offset 500 Hz.
    if (offsetFirst) return {offset, field, notRead, factor};
    return {field, offset, notRead, factor};
}

// The three labels paired with the digit string "110" in altR1rhoNote.
const std::vector<std::string> altR1rhoDigits{"condition", "static field", "free label"};

// Returns the parameters named in names, in that order, with fixed units and example values. Each
// name matches at most one test. A name matching none is dropped, and a repeated name is repeated.
Parameters altR1rho(const std::vector<std::string>& names)
{
    Parameters p;
    for (const std::string& n : names) {
        if (n == "phi") p.push_back({n, "ppm² (phi·f² in (rad/s)²)", "0.2"});
        if (n == "dw") p.push_back({n, ppm, "2"});
        if (n == "kex") p.push_back({n, perSecond, "3000"});
        if (n == "pB") p.push_back({n, "population of B", "0.05"});
        if (n == "R20") p.push_back({n, perSecond, "10"});
        if (n == "R1") p.push_back({n, perSecond, "1.5"});
    }
    return p;
}

// Builds one alternative-build R1rho entry. It fixes the empty second string, the R1rho y column,
// the digit labels, the digit string "110" and the example x, whose third value is `*` for the
// unread column. onResonance is inverted into offsetRead for altR1rhoColumns.
ModelNote altR1rhoNote(const std::string& name, const std::string& summary,
                       const std::vector<std::string>& parameters, bool offsetFirst, bool onResonance,
                       const std::string& notes)
{
    return {name,
            "",
            summary,
            altR1rhoColumns(offsetFirst, !onResonance),
            altR1rhoDigits,
            {"R1rho", perSecond},
            altR1rho(parameters),
            offsetFirst ? std::vector<std::string>{"500", "1000", "*", "318.3348"}
                        : std::vector<std::string>{"1000", "500", "*", "318.3348"},
            "110",
            notes};
}

// Builds the full list in one pass. The push_back order is the list order, grouped by family.
// Later entries refer to earlier ones by name and anchor through asIn. modelNotes calls this once.
std::vector<ModelNote> buildNotes()
{
    std::vector<ModelNote> n;

    // --- constant, line, exponentials and Gaussians -----------------------------
    const ColumnNote anyX{"x", "any"};
    // Shared x column of the exponential entries, in seconds.
    const ColumnNote delay{"delay t", "s"};
    const ColumnNote anyY{"y", "any"};
    // The only column is labelled not read, and the example x is a single placeholder value.
    n.push_back({"Constant", "", "A constant: f = c.", {{"x (not read)", "any"}}, {}, anyY,
                 {{"c", "unit of y", "5"}}, {"1"}, "", ""});
    n.push_back({"Linear", "", "A straight line: f = a + b·x.", {anyX}, {}, anyY,
                 {{"a", "unit of y", "1"}, {"b", "unit of y per unit of x", "0.5"}}, {"2"}, "", ""});
    n.push_back({"Exp2", "", "A single exponential: f = a·exp(b·x); b = −R for a decay.", {delay}, {},
                 intensity, {{"a", "unit of y", "1000"}, {"b", "s⁻¹", "-5"}}, {"0.1"}, "", ""});
    n.push_back({"Exp3", "", "A single exponential with offset: f = a·exp(b·x) + c.", {delay}, {},
                 intensity, {{"a", "unit of y", "1000"}, {"b", "s⁻¹", "-5"}, {"c", "unit of y", "20"}},
                 {"0.1"}, "", ""});
    // Two entries share the name Gauss and differ in their second string and in the offset
    // parameter c. The name alone does not tell them apart.
    n.push_back({"Gauss", "f(x) = Aexp(-Bx^2)", "A Gaussian: f = a·exp(−b·x²).", {anyX}, {}, anyY,
                 {{"a", "unit of y", "100"}, {"b", "unit of x⁻²", "0.5"}}, {"1.2"}, "", ""});
    n.push_back({"Gauss", "f(x) = Aexp(-Bx^2) + C", "A Gaussian with offset: f = a·exp(−b·x²) + c.", {anyX},
                 {}, anyY, {{"a", "unit of y", "100"}, {"b", "unit of x⁻²", "0.5"}, {"c", "unit of y", "5"}},
                 {"1.2"}, "", ""});
    // The two Gaussians share x. The example has a + c = 1 and widths 2 and 0.2.
    n.push_back({"Gauss2", "", "Two Gaussians: f = a·exp(−b·x²) + c·exp(−d·x²).", {anyX}, {}, anyY,
                 {{"a", "unit of y", "0.3"},
                  {"b", "unit of x⁻²", "2"},
                  {"c", "unit of y", "0.7"},
                  {"d", "unit of x⁻²", "0.2"}},
                 {"1.2"}, "", ""});

    // --- two-state CPMG ----------------------------------------------------------
    const Parameters richards{{"dw", ppm, "2.5"}, {"kex", perSecond, "1500"}, {"papb", "pA·pB", "0.05"},
                              {"R20", perSecond, "12"}};
    // The example x of the three-column CPMG entries. The `*` fills the unread temperature column.
    const std::vector<std::string> cpmgX{"500", "*", "318.3348"};
    // Appended to the two-state CPMG and intensity-difference entries that fit dw. It is not
    // appended to the entries with pdw or no exchange.
    const std::string smallShift =
        "dw is legal from 1 on: for a smaller shift difference give a REST line (`REST dw 0.1 5 ...`).";
    // Worked number: papb = 0.05 gives √(1 − 0.2) = √0.8 ≈ 0.894. papb up to 0.25 keeps the root
    // real.
    const std::string fromPapb = "pA − pB = √(1 − 4·papb)";
    // The only parameter is R20, so every pulse rate gives the same value.
    n.push_back({"CPMG_const", "", "No exchange: R2eff = R20 at every pulse rate.",
                 cpmgColumns(temperatureNotRead, {}), conditionField, r2eff, {{"R20", perSecond, "12"}},
                 cpmgX, "01", ""});
    // Example trace: X = 3000/(2·500) = 3 and tanh(3)/3 ≈ 0.332. pdw·f² = 0.3·318.3348² ≈ 30401,
    // divided by kex gives 10.13. R2eff ≈ 12 + 10.13·0.668 ≈ 18.8 s⁻¹.
    n.push_back({"CPMG_Meiboom", "",
                 "Fast exchange (Luz–Meiboom): R2eff = R20 + pdw·f²/kex·(1 − tanh(X)/X), X = kex/(2·ν), ν = x[0] = 1/τcp.",
                 {pulseRate, temperatureNotRead, {"field factor f: pdw enters as pdw·f²", "rad/s per ppm"}},
                 conditionField, r2eff,
                 {{"kex", perSecond, "3000"}, {"pdw", "ppm² (pA·pB·dw²)", "0.3"}, {"R20", perSecond, "12"}},
                 cpmgX, "01", "The equation text lists the same parameters in another order."});
    // With the example papb = 0.05, pA = (1 + 0.894)/2 ≈ 0.947.
    n.push_back({"CPMG_Torchia", "",
                 "Two-state exchange after Ishima and Torchia, with papb = pA·pB: R2eff = R20 + papb·w²·kex/(kex² + "
                 "√(144·ν⁴ + (pA·w²)²)), w = f·dw, ν = x[0] = 1/τcp, pA = (1 + √(1 − 4·papb))/2.",
                 cpmgColumns(temperatureNotRead, {}), conditionField, r2eff,
                 {{"dw", ppm, "2.5"}, {"kex", perSecond, "1500"}, {"papb", "pA·pB", "0.05"},
                  {"R20", perSecond, "12"}},
                 cpmgX, "01", smallShift});
    // The base two-state entry. Its note holds the full equation, which several later notes
    // reference through asIn.
    n.push_back({"CPMG_Richards", "", "Two-state exchange, Carver–Richards equation, with papb = pA·pB (at most 0.25).",
                 cpmgColumns(temperatureNotRead, {}), conditionField, r2eff, richards, cpmgX, "01",
                 carverRichards + " Here " + fromPapb + ". " + smallShift});
    // pb = 0.05 gives pA − pB = 0.9. This is not the same population as papb = 0.05 in the entry
    // above.
    n.push_back({"CPMG_Richards_p", "", "Two-state exchange, Carver–Richards equation, with the minor population pb.",
                 cpmgColumns(temperatureNotRead, {}), conditionField, r2eff,
                 {{"dw", ppm, "2.5"}, {"kex", perSecond, "1500"}, {"pb", "population of B", "0.05"},
                  {"R20", perSecond, "12"}},
                 cpmgX, "01", asIn("CPMG_Richards", "pA − pB = 1 − 2·pb") + " " + smallShift});
    // Trace: kex = 75 + 1425 = 1500 and pA − pB = (1425 − 75)/1500 = 0.9. This is the same
    // exchange as the pb example above.
    n.push_back({"CPMG_Richards_k", "", "Two-state exchange, Carver–Richards equation, with the rates kab (A→B) and kba (B→A).",
                 cpmgColumns(temperatureNotRead, {}), conditionField, r2eff,
                 {{"dw", ppm, "2.5"}, {"kab", perSecond, "75"}, {"kba", perSecond, "1425"},
                  {"R20", perSecond, "12"}},
                 cpmgX, "01", asIn("CPMG_Richards", "kex = kab + kba and pA − pB = (kba − kab)/kex") + " " + smallShift});
    // The fourth column is labelled not read. It is the third digit that chooses which dw applies,
    // so the example adds "1" and the digit string "011".
    n.push_back({"CPMG_Richards_probes", "", "CPMG_Richards with one dw per probe (third digit).",
                 cpmgColumns(temperatureNotRead, {"probe (not read; the third digit selects dw)", ""}),
                 cpmgDigits("probe"), r2eff, richards, {"500", "*", "318.3348", "1"}, "011",
                 asIn("CPMG_Richards", fromPapb + ", dw being the probe's") + " " + smallShift});
    // Worked number: code x[3] = 1 gives c = −π. With dJ = 10 Hz, w is lowered by 10π ≈ 31.4
    // rad/s.
    n.push_back({"CPMG_RDC", "",
                 "CPMG_Richards with a coupling dJ that changes the frequency difference by pulse sequence.",
                 cpmgColumns(temperatureNotRead,
                             {"pulse-sequence code: 1 lowers w by π·dJ, 2 raises it, any other code leaves it", ""}),
                 cpmgDigits("pulse sequence"), r2eff,
                 {{"dw", ppm, "2.5"}, {"dJ", "Hz", "10"}, {"kex", perSecond, "1500"}, {"papb", "pA·pB", "0.05"},
                  {"R20", perSecond, "12"}},
                 {"500", "*", "318.3348", "1"}, "011",
                 asIn("CPMG_Richards", fromPapb + " and w = f·dw + c·dJ: c = −π for a code x[3] from 1 up to 2, +π from 2 up "
                                       "to 3, 0 otherwise") + " " + smallShift});
    // The only two-state CPMG entry whose second column is read, as the temperature T of
    // eyringNote.
    n.push_back({"CPMG_TEMP2", "",
                 "Two-state exchange, Carver–Richards equation, with Eyring rates over the temperature.",
                 cpmgColumns(temperature, {}), conditionField, r2eff,
                 {{"dw", ppm, "2.5"}, {"dHab", kcal, "14.7"}, {"dHba", kcal, "13.3"}, {"dSab", kcalPerK, "0.001"},
                  {"dSba", kcalPerK, "0.001"}, {"R20", perSecond, "12"}},
                 {"500", "298", "318.3348"}, "01",
                 asIn("CPMG_Richards", "kab = k(dHab, dSab) (A → B), kba = k(dHba, dSba), kex = kab + kba and pA − pB = "
                            "(kba − kab)/kex") + " " + eyringNote + " " + smallShift});
    // Trace: kex = 200 + 1000 = 1200 and pA − pB = 800/1200 ≈ 0.667.
    n.push_back({"CPMG_Bind2", "",
                 "Two-state binding, Carver–Richards equation, with the pseudo-first-order rate Bkon = kon·[L] per concentration.",
                 cpmgColumns(temperatureNotRead,
                             {"ligand concentration (not read; each concentration takes its own third digit, on which Bkon depends)", ""}),
                 cpmgDigits("ligand concentration"), r2eff,
                 {{"dw", ppm, "2.5"}, {"Bkon", perSecond, "200"}, {"koff", perSecond, "1000"}, {"R20", perSecond, "12"}},
                 {"500", "*", "318.3348", "1"}, "011",
                 asIn("CPMG_Richards", "kex = Bkon + koff and pA − pB = (koff − Bkon)/kex (A free, B bound)") +
                     " The equation text writes Bkon as [B]kon. " + smallShift});
    // Trace with the example: Kd = 1000/(10⁶·10) = 1e-4 M, L0 = 1.5·5e-4 = 7.5e-4 M, g = 1.5e-4, F
    // = (1.5e-4 + √3.225e-7)/2 ≈ 3.59e-4 M and kab ≈ 3590 s⁻¹.
    n.push_back({"CPMG_Bind2c", "",
                 "Two-state binding, Carver–Richards equation, with the free ligand solved from the totals A0 and c·B0.",
                 cpmgColumns(temperatureNotRead, {"concentration factor c: the point's total ligand is c·B0", ""}),
                 cpmgDigits("ligand concentration"), r2eff,
                 {{"dw", ppm, "2.5"}, {"kon", "µM⁻¹ s⁻¹", "10"}, {"koff", perSecond, "1000"}, {"A0", molar, "5e-4"},
                  {"B0", molar, "5e-4"}, {"R20", perSecond, "12"}},
                 {"500", "*", "318.3348", "1.5"}, "011",
                 asIn("CPMG_Richards", "Kd = koff/(10⁶·kon) in M, the total ligand L0 = c·B0, g = L0 − A0 − Kd, the free "
                            "ligand F = (g + √(g² + 4·L0·Kd))/2, kab = 10⁶·kon·F, kex = kab + koff and pA − pB = "
                            "(koff − kab)/kex") + " " + smallShift});

    // --- three-state CPMG ----------------------------------------------------------
    const Parameters temps3{{"dwab", ppm, "2"},    {"dwac", ppm, "-1.5"},  {"dHab", kcal, "15"},
                            {"dHba", kcal, "13.3"}, {"dHbc", kcal, "14.5"}, {"dHcb", kcal, "13.6"},
                            {"dHca", kcal, "14"},   {"dHac", kcal, "15.5"}, {"dSab", kcalPerK, "0.001"},
                            {"dSba", kcalPerK, "0.001"}, {"dSbc", kcalPerK, "0.001"}, {"dScb", kcalPerK, "0.001"},
                            {"dSca", kcalPerK, "0.001"}, {"dSac", kcalPerK, "0.001"}, {"R20", perSecond, "12"}};
    // Picks from all the parameters named in names. The result follows the order of names. A name
    // missing from all is dropped, and a name appearing twice in all is taken twice.
    auto subset = [](const Parameters& all, const std::vector<std::string>& names) {
        Parameters p;
        for (const std::string& name : names)
            for (const ParameterNote& q : all)
                if (q.name == name) p.push_back(q);
        return p;
    };
    // Layout of the Eyring three-state entries: T = x[1], f = x[2] and an unread fourth column.
    const Columns temp3Columns{pulseRate, temperature, fieldFactor, notRead};
    // Worked number: kCB = 200·300·100/(2000·50) = 60 s⁻¹. In this layout f is x[3], since the
    // third column is unread.
    n.push_back({"CPMG_matrix3", "",
                 "Three-state exchange A ⇄ B ⇄ C ⇄ A from the six rates; kcb follows from detailed balance.",
                 {pulseRate, ctDelayNoise, notRead, fieldFactor}, conditionField, r2eff,
                 {{"dwab", ppm, "2"}, {"dwac", ppm, "-1.5"}, {"kab", perSecond, "200"}, {"kba", perSecond, "2000"},
                  {"kbc", perSecond, "300"}, {"kca", perSecond, "100"}, {"kac", perSecond, "50"},
                  {"R20", perSecond, "12"}},
                 {"500", "0.04", "*", "318.3348"}, "01",
                 threeStateEcho + "\n\nHere kAB = kab, kBA = kba, kBC = kbc, kCA = kca, kAC = kac and kCB = "
                                  "kab·kbc·kca/(kba·kac) (detailed balance); ωB = f·dwab and ωC = f·dwac with "
                                  "f = x[3]."});
    // Here all six rates are independent, so detailed balance need not hold. In that case
    // threeStateEcho takes the largest eigenvalue of H·H̄, not that of E·Ē.
    n.push_back({"CPMG_temp3", "", "Three-state exchange with six independent Eyring rates.", temp3Columns,
                 conditionField, r2eff, temps3, {"500", "298", "318.3348", "*"}, "01",
                 asIn("CPMG_matrix3", "the six independent rates kXY = k(dHxy, dSxy) (kAB = k(dHab, dSab), and so on), "
                              "ωB = f·dwab and ωC = f·dwac, f = x[2]") + " " + eyringNote});
    // Keeps 11 of the 15 temps3 parameters: no A ⇄ C rates.
    n.push_back({"CPMG_temp3linear", "", "Three-state chain A ⇄ B ⇄ C with Eyring rates.", temp3Columns,
                 conditionField, r2eff,
                 subset(temps3, {"dwab", "dwac", "dHab", "dHba", "dHbc", "dHcb", "dSab", "dSba", "dSbc", "dScb", "R20"}),
                 {"500", "298", "318.3348", "*"}, "01",
                 asIn("CPMG_matrix3", "kAB = k(dHab, dSab), kBA = k(dHba, dSba), kBC = k(dHbc, dSbc), kCB = k(dHcb, dScb), "
                              "kCA = kAC = 0, ωB = f·dwab and ωC = f·dwac, f = x[2]") + " " + eyringNote});
    // Keeps 11 of the 15 temps3 parameters: no B ⇄ C rates.
    n.push_back({"CPMG_temp3folked", "", "Three-state chain B ⇄ A ⇄ C with Eyring rates.", temp3Columns,
                 conditionField, r2eff,
                 subset(temps3, {"dwab", "dwac", "dHab", "dHba", "dHca", "dHac", "dSab", "dSba", "dSca", "dSac", "R20"}),
                 {"500", "298", "318.3348", "*"}, "01",
                 asIn("CPMG_matrix3", "kAB = k(dHab, dSab), kBA = k(dHba, dSba), kCA = k(dHca, dSca), kAC = k(dHac, dSac), "
                              "kBC = kCB = 0, ωB = f·dwab and ωC = f·dwac, f = x[2]") + " " + eyringNote});
    // Three digit labels with the concentration as the third, shared by all five binding entries
    // below.
    const std::vector<std::string> bindDigits = cpmgDigits("ligand concentration");
    // Five columns with f at x[2]. The second column is the delay that is not read by value, and
    // the last two are not read.
    n.push_back({"CPMG_bind3a", "",
                 "Free A binding to two bound forms B and C (pseudo-first-order rates Bkon1, Bkon2), B ⇄ C by k12, k21.",
                 {pulseRate, ctDelayNoise, fieldFactor, notRead, notRead}, bindDigits, r2eff,
                 {{"dwfb1", ppm, "2"}, {"dwfb2", ppm, "-1.5"}, {"Bkon1", perSecond, "200"}, {"koff1", perSecond, "2000"},
                  {"Bkon2", perSecond, "50"}, {"koff2", perSecond, "100"}, {"k12", perSecond, "300"},
                  {"k21", perSecond, "200"}, {"R20", perSecond, "12"}},
                 {"500", "0.04", "318.3348", "*", "*"}, "011",
                 asIn("CPMG_matrix3", "A free and B, C bound: kAB = Bkon1, kBA = koff1, kAC = Bkon2, kCA = koff2, kBC = k12, "
                              "kCB = k21, ωB = f·dwfb1 and ωC = f·dwfb2, f = x[2]") + emptyStates +
                     " With Bkon2 = k12 = 0, C is empty and decays at koff2 + k21 (B likewise at koff1 + k12 with "
                     "Bkon1 = k21 = 0). With all four binding rates 0 (Bkon1 = koff1 = Bkon2 = koff2 = 0: A apart), or "
                     "with Bkon2 = koff2 = k12 = k21 = 0 (C apart), the model has no value."});
    // Like the entry above, but with unread columns in place of the delay. Its example therefore
    // has `*` there instead of 0.04.
    n.push_back({"CPMG_bind3b", "", "Chain free ⇄ intermediate ⇄ bound (kfi, kif, then Bkon = kon·[L], koff).",
                 {pulseRate, notRead, fieldFactor, notRead, notRead}, bindDigits, r2eff,
                 {{"dwfi", ppm, "1"}, {"dwfb", ppm, "2.5"}, {"kfi", perSecond, "100"}, {"kif", perSecond, "1000"},
                  {"Bkon", perSecond, "300"}, {"koff", perSecond, "500"}, {"R20", perSecond, "12"}},
                 {"500", "*", "318.3348", "*", "*"}, "011",
                 asIn("CPMG_matrix3", "A free, B intermediate and C bound: kAB = kfi, kBA = kif, kBC = Bkon, kCB = koff, "
                              "kCA = kAC = 0, ωB = f·dwfi and ωC = f·dwfb, f = x[2]") + emptyStates +
                     " With Bkon = 0, C is empty and decays at koff; with kif = 0, A is empty and decays at kfi. With "
                     "Bkon = koff = 0 (C apart) or kfi = kif = 0 (A apart) the model has no value."});
    // Five columns with f at x[3] and the concentration factor c at x[4]. The example c = 1.5
    // makes the total partner 7.5e-4 M.
    const Columns bind3cColumns{pulseRate, notRead, notRead, fieldFactor,
                                {"concentration factor c: the point's total partner is c·B0", ""}};
    // The shared tail of the two entries below. Each prepends its own pair of shifts.
    const Parameters bind3c{{"kon1", "µM⁻¹ s⁻¹", "10"}, {"koff1", perSecond, "1000"}, {"kon2", "µM⁻¹ s⁻¹", "5"},
                            {"koff2", perSecond, "200"},  {"k12", perSecond, "100"},    {"k21", perSecond, "50"},
                            {"A0", molar, "5e-4"},         {"B0", molar, "5e-4"},        {"R20", perSecond, "12"}};
    // Shifts first, then the shared rates, totals and R20.
    Parameters bind3c1 = {{"dwfb1", ppm, "2"}, {"dwfb2", ppm, "-1.5"}};
    bind3c1.insert(bind3c1.end(), bind3c.begin(), bind3c.end());
    Parameters bind3c2 = {{"dwf1f2", ppm, "1"}, {"dwf1b", ppm, "2.5"}};
    bind3c2.insert(bind3c2.end(), bind3c.begin(), bind3c.end());
    // Trace with the example: K = 270000/(1e6·9250) ≈ 2.92e-5 M, g ≈ 2.21e-4, L ≈ 2.95e-4 M. That
    // gives kAB = 10⁶·10·L ≈ 2950 s⁻¹ and kAC ≈ 1475 s⁻¹.
    n.push_back({"CPMG_bind3c_1F2B", "",
                 "Free A binding to two bound forms B and C, with the free partner solved from the totals A0 and c·B0.",
                 bind3cColumns, bindDigits, r2eff, bind3c1, {"500", "*", "*", "318.3348", "1.5"}, "011",
                 asIn("CPMG_matrix3", "A free and B, C bound: kAB = 10⁶·kon1·L, kBA = koff1, kAC = 10⁶·kon2·L, kCA = koff2, "
                              "kBC = k12, kCB = k21, ωB = f·dwfb1 and ωC = f·dwfb2, f = x[3]") +
                     " L is the free partner (M): with L0 = c·B0, K = (koff1·koff2 + koff1·k21 + koff2·k12)/(10⁶·"
                     "(kon1·(koff2 + k12 + k21) + kon2·(koff1 + k12 + k21))) and g = L0 − K − A0, L = (g + √(g² + "
                     "4·L0·K))/2." + emptyStates +
                     " With kon2 = k12 = 0, C is empty and decays at koff2 + k21 (B likewise at koff1 + k12 with "
                     "kon1 = k21 = 0); at c = 0, or with kon1 = kon2 = 0, while koff1 and koff2 are above 0, only A is "
                     "populated and R2eff = R20. With all four binding rates 0 (kon1 = koff1 = kon2 = koff2 = 0: A "
                     "apart, the bound share not defined), or with kon2 = koff2 = k12 = k21 = 0 (C apart), the model "
                     "has no value. The equation text omits kon2 and koff2, which the model has."});
    // When α3 = 0 the cubic drops to the quadratic given in the note. The note's example with kon1
    // = kon2 = 0 shows the empty-state rule: the empty-state decay koff1 + koff2 = 10 is below the
    // A ⇄ B contribution 43.95, so it sets R2eff.
    n.push_back({"CPMG_bind3c_2F1B", "",
                 "Two free forms A ⇄ B (k12, k21), each binding to the bound form C, with the free partner solved from the totals.",
                 bind3cColumns, bindDigits, r2eff, bind3c2, {"500", "*", "*", "318.3348", "1.5"}, "011",
                 asIn("CPMG_matrix3", "A and B free and C bound: kAB = k12, kBA = k21, kAC = 10⁶·kon1·L, kCA = koff1, "
                              "kBC = 10⁶·kon2·L, kCB = koff2, ωB = f·dwf1f2 and ωC = f·dwf1b, f = x[3]") +
                     " L is the free partner (M), the largest real root of α3·L³ + α2·L² + α1·L + α0 = 0 with "
                     "K1 = 10⁶·kon1, K2 = 10⁶·kon2, L0 = c·B0, α3 = K1·K2, α2 = K1·K2·(A0 − L0) + (koff1 + k12)·K2 + "
                     "(koff2 + k21)·K1, α1 = (k12·K2 + k21·K1)·(A0 − L0) − (koff1·K2 + koff2·K1)·L0 + (k12 + k21)·"
                     "(koff1 + koff2) and α0 = −(k12 + k21)·(koff1 + koff2)·L0; when kon1 or kon2 is 0 (α3 = 0), L = "
                     "(√(α1² − 4·α2·α0) − α1)/(2·α2)." + emptyStates +
                     " With kon1 = kon2 = 0, or at c = 0, and koff1 + koff2 above 0, the bound state C is empty and "
                     "decays at koff1 + koff2: the example below with kon1 = kon2 = 0, koff1 = 4 and koff2 = 6 gives "
                     "R2eff = 22 = R20 + 10 at 1/τcp = 50, where the exchange of A and B alone gives 55.95 (R20 + "
                     "43.95). With all four binding rates 0 (kon1 = koff1 = kon2 = koff2 = 0: C apart, the bound share "
                     "not defined), or with kon1 = kon2 = 0 and k12 = k21 = 0 (A and B apart), the model has no value. "
                     "One exception: without free partner (L = 0: at c = 0, or with koff1 = koff2 = 0 and c·B0 at most "
                     "A0, where all of it binds) and with (k12 + k21)·(koff1 + koff2) = 0, R2eff = R20 (all bound for "
                     "good, or A and B apart with C emptied). The equation text omits kon2 and koff2, which the model "
                     "has."});

    // --- MQ-CPMG -----------------------------------------------------------------------
    const std::vector<std::string> mqX{"400", "0.02", "0.02", "3141.5927", "4"};
    // The closed papb entry, with T at x[2] by its column order.
    n.push_back({"MQCPMG_Richards", "", "Two-state exchange on the six coherences of a ¹⁵N–¹H pair (closed form), with papb = pA·pB.",
                 mqColumns(notRead, mqDelayClosed), mqDigits, r2eff,
                 mqTwoState("kex", perSecond, "1500", "papb", "pA·pB", "0.05"), mqX, "041",
                 mqClosed + "\n\nHere pA − pB = √(1 − 4·papb) and T = x[2]. " + mqShiftNote});
    // Trace: pb = 0.05 gives pA − pB = 0.9 and papb = 0.0475.
    n.push_back({"MQCPMG_Richards_p", "", "Two-state exchange on the six coherences (closed form), with the minor population pb.",
                 mqColumns(mqDelayClosed, notRead), mqDigits, r2eff,
                 mqTwoState("kex", perSecond, "1500", "pb", "population of B", "0.05"), mqX, "041",
                 asIn("MQCPMG_Richards", "pA − pB = 1 − 2·pb, papb = pb·(1 − pb) and T = x[1]") + " " + mqShiftNote});
    // Trace: kex = 1500 and pb = 75/1500 = 0.05, the same exchange as the pb entry above.
    n.push_back({"MQCPMG_Richards_k", "", "Two-state exchange on the six coherences (closed form), with the rates kab and kba.",
                 mqColumns(mqDelayClosed, notRead), mqDigits, r2eff,
                 mqTwoState("kab", perSecond, "75", "kba", perSecond, "1425"), mqX, "041",
                 asIn("MQCPMG_Richards", "kex = kab + kba, pb = kab/kex, pA − pB = 1 − 2·pb, papb = pb·(1 − pb) and T = x[1]") +
                     " " + mqShiftNote});
    // Trace: kAB = 0.05·1500 = 75, kBA = 1425 and m0 = (0.95, 0.05). These are the rates of the
    // example of the next entry.
    n.push_back({"MQCPMG_Matrix2_p", "", "Two-state exchange on the six coherences, propagated through the constant-time period, with pb.",
                 mqColumns(mqDelayPropagated, notRead), mqDigits, r2eff,
                 mqTwoState("kex", perSecond, "1500", "pb", "population of B", "0.05"), mqX, "041",
                 mqTwoStateMatrix + " Here kAB = pb·kex, kBA = (1 − pb)·kex and m0 = (1 − pb, pb).\n\n" +
                     mqPropagation + mqShiftNote});
    // pA = 1425/1500 = 0.95, which makes m0 the same as in the entry above.
    n.push_back({"MQCPMG_Matrix2_k", "", "Two-state exchange on the six coherences, propagated, with the rates kab and kba.",
                 mqColumns(mqDelayPropagated, notRead), mqDigits, r2eff,
                 mqTwoState("kab", perSecond, "75", "kba", perSecond, "1425"), mqX, "041",
                 asIn("MQCPMG_Matrix2_p", "kAB = kab, kBA = kba and m0 = (pA, 1 − pA), pA = kba/(kab + kba)") + " " + mqShiftNote});
    // The shifts of B and C relative to A, shared by both three-state MQ entries.
    const Parameters mqShifts3{{"dwabN", "ppm·γN/γH", "-0.405"}, {"dwabH", ppm, "0.12"},
                               {"dwacN", "ppm·γN/γH", "0.2"}, {"dwacH", ppm, "-0.05"}};
    // The shifts, then populations, exchange rates and R20.
    Parameters mq3p = mqShifts3;
    mq3p.insert(mq3p.end(), {{"pb", "population of B", "0.05"}, {"pc", "population of C", "0.03"},
                             {"kex1", "s⁻¹ (A ⇄ B, kab + kba)", "1500"}, {"kex2", "s⁻¹ (B ⇄ C)", "800"},
                             {"kex3", "s⁻¹ (A ⇄ C)", "500"}, {"R20", perSecond, "15"}});
    // The unit labels follow the note's mapping: the parameter named kac acts as kBC and the one
    // named kbc as kAC.
    Parameters mq3k = mqShifts3;
    mq3k.insert(mq3k.end(), {{"kab", perSecond, "75"}, {"kba", perSecond, "1425"}, {"kac", "s⁻¹ (B → C)", "300"},
                             {"kca", "s⁻¹ (C → A)", "400"}, {"kbc", "s⁻¹ (A → C)", "20"}, {"R20", perSecond, "15"}});
    // Trace: pA = 0.92, kAB ≈ 77.3 and kBA ≈ 1422.7 (summing to kex1 = 1500), kBC = 300, kCB =
    // 500, kAC ≈ 15.8 and kCA ≈ 484.2.
    n.push_back({"MQCPMG_Matrix3_p", "", "Three-state exchange on the six coherences, propagated, with populations and exchange rates.",
                 mqColumns(mqDelayPropagated, notRead), mqDigits, r2eff, mq3p, mqX, "041",
                 mqThreeStateMatrix + " Here pA = 1 − pb − pc, kAB = kex1·pb/(1 − pc), kBA = kex1·pA/(1 − pc), "
                                      "kBC = kex2·pc/(pb + pc), kCB = kex2·pb/(pb + pc), kAC = kex3·pc/(1 − pb), "
                                      "kCA = kex3·pA/(1 − pb) and m0 = (pA, pb, pc). R2eff follows as in "
                                      "[MQCPMG_Matrix2_p](#kivar-MQCPMG_Matrix2_p), with ω1 and ω2 formed for B and "
                                      "for C. " + mqShiftNote});
    // Worked number: kCB = 75·300·400/(1425·20) ≈ 316 s⁻¹, with kBC taken from the parameter named
    // kac (300) and kAC from the one named kbc (20).
    n.push_back({"MQCPMG_Matrix3_k", "", "Three-state exchange on the six coherences, propagated, with five rates.",
                 mqColumns(mqDelayPropagated, notRead), mqDigits, r2eff, mq3k, mqX, "041",
                 "The matrix of [MQCPMG_Matrix3_p](#kivar-MQCPMG_Matrix3_p) with kAB = kab, kBA = kba, kBC = the "
                 "parameter named kac, kCA = kca, kAC = the parameter named kbc and kCB = kAB·kBC·kCA/(kBA·kAC) "
                 "(the cycle condition); m0 holds the populations pA ∝ kBC·kCA + kBA·(kCA + kCB), pB ∝ kAC·kCB + "
                 "kAB·(kCA + kCB), pC ∝ kAB·kBC + kAC·(kBA + kBC), summing to 1. Like "
                 "[CPMG_matrix3](#kivar-CPMG_matrix3), the model has no value with kba = 0 or kbc = 0, which kCB "
                 "divides by. Every positive kba and kbc, down to the smallest doubles, has its value: as either "
                 "goes to 0, kCB grows past every other rate (C empties into B at once; beyond 1e200 s⁻¹ it is held "
                 "there) and R2eff goes to its limit, R20 as kba → 0 and, as kbc → 0, the A ⇄ B exchange of "
                 "[MQCPMG_Matrix2_k](#kivar-MQCPMG_Matrix2_k) with kab, kba and the shifts dwabN, dwabH. The "
                 "equation text lists kca before kac. " + mqShiftNote});

    // --- R1rho off resonance (standard) -----------------------------------------------
    const std::vector<std::string> r1rhoDigits{"condition", "spin-lock field"};
    // Trace: ωe² ≈ 1.579e8, kex² = 2.5e7 and phi·f²·kex ≈ 1.52e8, so R2eff ≈ 12 + 0.83 = 12.83
    // s⁻¹.
    n.push_back({"R1RHO_OFF", "", "Fast exchange in the effective field: R2eff = R20 + phi·f²·kex/(ωe² + kex²), ωe = 2π·x[0].",
                 {effectiveFieldHz, r1rhoDelay, r1rhoFieldFactor}, {"condition", "static field"},
                 {"R2eff, tilt-corrected", perSecond},
                 {{"phi", "ppm² (pA·pB·dw²)", "0.3"}, {"kex", perSecond, "5000"}, {"R20", perSecond, "12"}},
                 {"2000", "0.05", "318.3348"}, "01", tiltCorrected});
    // Takes ωe² = 1e8·x[0] directly. The example 1.5791 is the same field as the 2000 Hz of the
    // entry above.
    n.push_back({"R1RHO_OFF_0", "",
                 "Fast exchange in the effective field, which is given as ωe²: R2eff = R20 + phi·f²·kex/(ωe² + kex²), ωe² = 1e8·x[0].",
                 {effectiveFieldSquared, r1rhoDelay, notRead, r1rhoFieldFactor}, {"condition", "static field"},
                 {"R2eff, tilt-corrected", perSecond},
                 {{"phi", "ppm² (pA·pB·dw²)", "0.3"}, {"kex", perSecond, "5000"}, {"R20", perSecond, "12"}},
                 {"1.5791", "0.05", "*", "318.3348"}, "01", tiltCorrected});
    // Starts with a space and is appended to the summary of both tilted-frame entries.
    const std::string tiltedFrame =
        " with ωe² = 1e8·x[0], sin²θ = (2π·B1)²/ωe² and cos²θ = 1 − sin²θ.";
    // Trace: B1 = 1000 Hz against ωe = 2π·2000 gives sin²θ = 0.25 and cos²θ = 0.75.
    n.push_back({"R1RHO_OFF_1", "",
                 "Fast exchange in the tilted frame: R1rho = (R20 + Rex)·sin²θ + R1·cos²θ, Rex = phi·f²·kex/(ωe² + kex²)" +
                     tiltedFrame,
                 {effectiveFieldSquared, r1rhoDelay, notRead, r1rhoFieldFactor}, r1rhoDigits, {"R1rho", perSecond},
                 {{"phi", "ppm² (pA·pB·dw²)", "0.3"}, {"kex", perSecond, "5000"}, {"R20", perSecond, "12"},
                  {"R1", perSecond, "1.5"}, {"B1", "Hz", "1000"}},
                 {"1.5791", "0.05", "*", "318.3348"}, "01",
                 "B1 is the spin-lock field, usually FIXED at its calibrated value. The equation text leaves out R1 "
                 "and B1. " + kexCeiling});
    // The example papb·dw² = 0.05·6.25 = 0.3125, close to the phi = 0.3 of the entries above.
    n.push_back({"R1RHO_OFF_2", "",
                 "Fast exchange in the tilted frame: R1rho = (R20 + Rex)·sin²θ + R1·cos²θ, Rex = papb·(f·dw)²·kex/(ωe² + kex²)" +
                     tiltedFrame,
                 {effectiveFieldSquared, r1rhoDelay, notRead, r1rhoFieldFactor}, {"condition", "static field", "spin-lock field"},
                 {"R1rho", perSecond},
                 {{"dw", ppm, "2.5"}, {"kex", perSecond, "5000"}, {"papb", "pA·pB", "0.05"}, {"R20", perSecond, "12"},
                  {"R1", perSecond, "1.5"}, {"B1", "Hz", "1000"}},
                 {"1.5791", "0.05", "*", "318.3348"}, "011",
                 "The model sees dw and papb only as papb·dw²: fix one of them. B1 is the spin-lock field, usually FIXED. "
                 "The equation text leaves out R1 and B1. " + kexCeiling});
    // Trace: O = 3000 and ω1 = 6283.19 give E ≈ 4.85e7, so sin²θ ≈ 0.81.
    n.push_back({"R1RHO_MILOUSHEV", "", "Two-site exchange beyond fast exchange (Miloushev and Palmer), with the tilt of the average field.",
                 {{"offset O of the population-average resonance from the carrier", "rad/s"}, r1rhoDelay,
                  {"spin-lock field ω1", "rad/s"}, r1rhoFieldFactor},
                 {"condition", "free label", "static field"}, {"R1rho", perSecond},
                 {{"dw", ppm, "2.5"}, {"kex", perSecond, "5000"}, {"pb", "population of B", "0.05"},
                  {"R20", perSecond, "12"}, {"R1", perSecond, "1.5"}},
                 {"3000", "0.05", "6283.19", "318.3348"}, "101",
                 "With w = f·dw, pa = 1 − pb, O = x[0] and ω1 = x[2], the major site resonates at ΩA = O + pb·w and "
                 "the minor one at ΩB = O − pa·w; E = O² + ω1², EA = ΩA² + ω1², EB = ΩB² + ω1², sin²θ = ω1²/E, "
                 "cos²θ = O²/E and Q = pa·pb·w²·sin²θ. Rex = kex·Q/(EA·EB/E + kex² − Q·(1 + 2·kex²·(pa·EA + pb·EB)/"
                 "(EA·EB + E·kex²))) and R1rho = R1·cos²θ + R20·sin²θ + Rex. The equation text names pb papb and "
                 "leaves out R1. " + kexCeiling});

    // --- CLEANEX ------------------------------------------------------------------------
    n.push_back({"CLEANEX", "",
                 "Build-up by exchange with water: I(t)/I0 = k·(exp(−R1b·t) − exp(−(R1a + k)·t))/(R1a + k − R1b).",
                 {{"mixing time t", "s"}, notRead}, {"relaxation condition"}, {"I(t)/I0", ""},
                 {{"k", perSecond, "10"}, {"R1a", perSecond, "1.5"}, {"R1b", perSecond, "0.5"}}, {"0.02", "0"}, "1",
                 ""});

    // --- titration -----------------------------------------------------------------------
    n.push_back({"TITR_classic2", "",
                 "Closed 1:1 binding isotherm of A0 with bmol sites per titrant: f = Dd·(u − √(u² − 4·r))/2, "
                 "r = bmol·x[0]/A0, u = 1 + r + Kd/A0, A0 = x[1].",
                 {titrant, {"total concentration A0 (positive)", molar}, notRead, notRead}, titrDigits, shiftChange,
                 {{"Dd", ppm, "-0.5"}, {"Kd", molar, "1e-5"}, {"bmol", "sites per titrant", "1"}},
                 {"1e-4", "2e-4", "0", "800"}, "00",
                 "(u − √(u² − 4·r))/2 is the bound fraction of A with bmol·x[0] sites of dissociation constant Kd, "
                 "and Dd the shift change of bound A. The equation text `f(dd, Kd)` writes Dd as dd and leaves out "
                 "bmol: the parameters are Dd, Kd and bmol."});
    // Trace: A0 = 2e-4 and Kd = 1e-4 give u = 2.5, s = 1.5 and a dimer fraction of 0.5. f = (−0.4
    // − 0.1)·0.5 = −0.25 ppm.
    n.push_back({"TITR_classicself", "", "Monomer–dimer equilibrium of the total A0: f = (dd − dm)·(u − s)/2, u = Kd/A0 + 2, s = √(u² − 4).",
                 {{"total concentration A0 (positive)", molar}, notRead}, {"observed nucleus or residue"}, shiftChange,
                 {{"dm", ppm, "0.1"}, {"dd", ppm, "-0.4"}, {"Kd", molar, "1e-4"}}, {"2e-4", "0"}, "0",
                 "A0 = x[0]; (u − s)/2 is the fraction of A in dimers. dm is the shift of the monomer and dd that of "
                 "the dimer; only dd − dm enters the value. With the monomer M = A0·(1 − (u − s)/2) and the dimer "
                 "D = A0·(u − s)/4 (A0 = M + 2·D), Kd = M²/(2·D): the usual constant M²/D is 2·Kd."});
    // With the example rates, Kd = 1e4/1e9 = 1e-5 M.
    n.push_back({"TITR_Bind2", "", "Exchange between free A and the complex (2 × 2 exchange matrix).", titrColumns(),
                 titrDigits, shiftChange,
                 titrRates({"kon", "koff", "R20", "Ddfb", "bmol", "fA0", "fB0"}, {"1e9", "1e4", "10", "-0.5", "1", "1", "1"}),
                 {"1e-4", "2e-4", "0", "800"}, "00",
                 titrOrder + titrScaling + " Kd = koff/kon, Δ = Kd + A − bmol·B, the free binding sites u = "
                             "(√(Δ² + 4·bmol·B·Kd) − Δ)/2 and k' = kon·u." +
                     titrMatrix("free A and bound A", "[[−R20 − k', koff], [k', −R20 − koff + i·ω·Ddfb]]") +
                     " The equation text names Ddfb Dd.",
                 titrStart, "0.005"});
    // The parameter list has no bmol, since the titrant has a fixed two sites. With the example, K
    // = 1e5 M⁻¹.
    n.push_back({"TITR_Bind2l", "", "Exchange of A between free and bound to a titrant with two sites for A (3 × 3 exchange matrix).", titrColumns(),
                 titrDigits, shiftChange,
                 titrRates({"kon", "koff", "R20", "Ddfb", "fA0", "fB0"}, {"1e9", "1e4", "10", "-0.5", "1", "1"}),
                 {"1e-4", "2e-4", "0", "800"}, "00",
                 titrOrder + titrScaling + " K = kon/koff; the free A, F, is the root in [0, A] of (F − A)·(K²·F² + "
                             "K·F + 1) + B·F·(2·K²·F + K) = 0 (no value without one), and L = B/(K²·F² + K·F + 1) "
                             "is the free titrant." +
                     titrMatrix("free A, A on a singly bound titrant and A on a doubly bound titrant",
                                "[[−R20 − kon·L − kon·K·L·F, koff, koff/2], [kon·L, −R20 − koff − kon·F + i·ω·Ddfb, "
                                "koff/2], [kon·K·L·F, kon·F, −R20 − koff + i·ω·Ddfb]]") +
                     " The equation text names Ddfb Dd and lists bmol, which the model does not have.",
                 titrStart, "0.005"});
    // With the example, K' = 1e-5·1000/3000 ≈ 3.3e-6 M.
    n.push_back({"TITR_Bind3l", "", "Binding followed by an isomerisation of the complex (free ⇄ intermediate ⇄ bound).",
                 titrColumns(), titrDigits, shiftChange,
                 titrRates({"kon", "koff", "k12", "k21", "R20", "Ddfb", "Ddfi", "bmol", "fA0", "fB0"},
                           {"1e9", "1e4", "2000", "1000", "10", "-0.5", "-0.2", "1", "1", "1"}),
                 {"1e-4", "2e-4", "0", "800"}, "00",
                 titrOrder + titrScaling + " K' = (koff/kon)·k21/(k12 + k21), Δ = K' + A − bmol·B, the free "
                             "binding sites u = (√(Δ² + 4·bmol·B·K') − Δ)/2 and k' = kon·u." +
                     titrMatrix("free A, the intermediate (Ddfi) and the bound form (Ddfb)",
                                "[[−R20 − k', koff, 0], [k', −R20 − koff − k12 + i·ω·Ddfi, k21], [0, k12, −R20 − k21 + "
                                "i·ω·Ddfb]]") +
                     " The equation text lists the parameters in another order.",
                 titrStart, "0.005"});
    // With the example: Ke = 1/(1e5 + 2e4) ≈ 8.3e-6 M, and with bmol = imol = 1 the value is n =
    // 1.
    n.push_back({"TITR_Bind3f", "", "Two competing binding modes of A (two complexes).", titrColumns(), titrDigits,
                 shiftChange,
                 titrRates({"kon1", "koff1", "kon2", "koff2", "R20", "Ddfb", "Ddfi", "bmol", "imol", "fA0", "fB0"},
                           {"1e9", "1e4", "1e8", "5e3", "10", "-0.5", "-0.2", "1", "1", "1", "1"}),
                 {"1e-4", "2e-4", "0", "800"}, "00",
                 titrOrder + titrScaling + " Ke = 1/(kon1/koff1 + kon2/koff2), n = (bmol·kon1/koff1 + imol·kon2/koff2)·"
                             "Ke, " + freeSitesOf + "." +
                     titrMatrix("free A, A bound in the first mode (Ddfb) and A bound in the second (Ddfi)",
                                "[[−R20 − (bmol·kon1 + imol·kon2)·u, koff1, koff2], [bmol·kon1·u, −R20 − koff1 + "
                                "i·ω·Ddfb, 0], [imol·kon2·u, 0, −R20 − koff2 + i·ω·Ddfi]]") +
                     " The equation text lists the parameters in another order.",
                 titrStart, "0.005"});
    // Holds exactly two "%s" placeholders, which rootNote fills with the weights of Sa and Sb.
    const std::string twoPathRoot =
        " The free A, F, is the root of the balance of the model's own species, A = F + %s·Sa + %s·Sb + (imol + bmol)·Sc"
        " (Sa, Sb the two singly bound complexes, Sc the doubly bound one), at which no species and no free titrant is"
        " negative; where several such roots exist, the one nearest the free fraction F/A of the point before"
        " (all A free after a point without titrant). With koff2 = k21 = 0 (no way back) and titrant to spare, every A"
        " is bound: F = 0 with the species of the limit koff2, k21 → 0. Without a physical root the value is +∞.";
    // Replaces the first "%s", then the next. The first argument always weights Sa, matching m in
    // the matrix text: imol for the 4 × 4 entry, bmol for the 3 × 3 entry.
    auto rootNote = [&](const char* first, const char* second) {
        std::string t = twoPathRoot;
        t.replace(t.find("%s"), 2, first);
        t.replace(t.find("%s"), 2, second);
        return t;
    };
    // Shared by both two-path entries and used in place of titrScaling. It opens a new paragraph.
    const std::string twoPathSpecies =
        "\n\nHere B = fA0·x[0] (the titrant) and A = fB0·x[1] (M). With the weights m and n (below), the species are"
        " Sa = B·F·(Na0 + Na1·F)/Q, Sb = B·F·(Nb0 + Nb1·F)/Q and Sc = B·F²·(Nc0 + Nc1·F)/Q, with"
        " Q = Q0 + Q1·F + Q2·F² + Q3·F³ and"
        " Q0 = (k12·n² + koff1·m·n)·koff2² + (koff1²·m·n + (k21·m² + k12·n²)·koff1)·koff2 + koff1²·k21·m²;"
        " Q1 = ((k12·m·n + k21·m²)·koff1 + m·n·koff2² + (2·m·n·koff1 + k21·m² + k12·n²)·koff2)·kon1"
        " + ((k21·m·n + 2·m·n·koff1 + k12·n²)·koff2 + koff1²·m·n + (k21·m² + k12·n²)·koff1)·kon2;"
        " Q2 = (2·m·n·(koff1 + koff2) + k21·m² + k12·n²)·kon1·kon2 + (koff1 + k21)·m·n·kon2² + (koff2 + k12)·m·n·kon1²;"
        " Q3 = m·n·kon1·kon2·(kon1 + kon2);"
        " Na0 = (m·n·koff2² + (m·n·koff1 + m²·k21)·koff2 + m²·k21·koff1)·kon1 + m·n·k21·(koff1 + koff2)·kon2;"
        " Na1 = m·n·koff2·kon1·(kon1 + kon2);"
        " Nb0 = m·n·k12·(koff1 + koff2)·kon1 + ((m·n·koff1 + n²·k12)·koff2 + m·n·koff1² + n²·k12·koff1)·kon2;"
        " Nb1 = m·n·koff1·kon2·(kon1 + kon2);"
        " Nc0 = m·n·k21·kon2² + (m·n·(koff1 + koff2) + m²·k21 + n²·k12)·kon1·kon2 + m·n·k12·kon1²;"
        " Nc1 = m·n·kon1·kon2·(kon1 + kon2)."
        " With kon2 = koff2 = 0 the common factor m is cancelled: Q = kon1²·k12·n·F² + (k12·n + m·k21)·koff1·kon1·F"
        " + m·k21·koff1², Sa = m·B·k21·koff1·kon1·F/Q, Sb = n·B·k12·koff1·kon1·F/Q, Sc = n·B·k12·kon1²·F²/Q."
        " The free titrant is L = B − Sa − Sb − Sc.";
    // The 4 × 4 matrix with m = imol and n = bmol, paired with rootNote("imol", "bmol").
    const std::string bind4dMatrix =
        " The weights are m = imol and n = bmol." +
        titrMatrix("free A, the first-path complex (Ddfi), the second-path complex (Ddfb) and the doubly bound form",
                   "[[−R20 − m·L·kon1 − n·L·kon2 − m·kon1·Sb − n·kon2·Sa, koff1, koff2, (n·koff2 + m·koff1)/(m + n)], "
                   "[m·L·kon1, −R20 − koff1 − (n/m)·k12 − kon2·F + i·ω·Ddfi, (m/n)·k21, m·koff2/(m + n)], "
                   "[n·L·kon2, (n/m)·k12, −R20 − koff2 − (m/n)·k21 − kon1·F + i·ω·Ddfb, n·koff1/(m + n)], "
                   "[m·kon1·Sb + n·kon2·Sa, kon2·F, kon1·F, −R20 − koff1 − koff2 + i·ω·(n·Ddfb + m·Ddfi)/(m + n)]]");
    // The 3 × 3 matrix with the weights exchanged, paired with rootNote("bmol", "imol"). It closes
    // with the note's worked case of an empty second bound form.
    const std::string bind4d3Matrix =
        " The weights are exchanged: m = bmol and n = imol. The doubly bound form is shared between the two bound"
        " forms: φ1 = bmol·Sa/(bmol·Sa + bmol·Sc/(bmol + imol)), ψ1 = 1 − φ1, φ2 = imol·Sb/(imol·Sb + imol·Sc/(bmol +"
        " imol)), ψ2 = 1 − φ2." +
        titrMatrix("free A, the first bound form (Ddfi) and the second (Ddfb)",
                   "[[−R20 − bmol·kon1·(L + Sb) − imol·kon2·(L + Sa), (φ1 + ψ1)·koff1, (φ2 + ψ2)·koff2], "
                   "[bmol·kon1·(L + Sb), −R20 − (φ1 + ψ1)·koff1 − φ1·k12 + i·ω·Ddfi, φ2·k21], "
                   "[imol·kon2·(L + Sa), φ1·k12, −R20 − (φ2 + ψ2)·koff2 − φ2·k21 + i·ω·Ddfb]]") +
        "\n\nWith kon2 = 0 and k12 = 0 the second bound form is empty (Sb = Sc = 0) and nothing enters it: its row"
        " of M holds only its diagonal, so −R20 − koff2 − φ2·k21 + i·ω·Ddfb is an eigenvalue, and the form's shares"
        " set only its rate. With koff2 > 0 they are φ2 = 0 and ψ2 = 1 (the rate R20 + koff2); with koff2 = 0 they"
        " are the limit k12 → 0 of the scheme without a second path, φ2 = koff1/(koff1 + kon1·F/(bmol + imol)) (the"
        " rate R20 + φ2·k21). The tracking may follow that eigenvalue, at the empty form's shift Ddfb: at the first"
        " point with titrant it does when the eigenvalue lies nearest the free state. With the example's rates and"
        " kon2 = k12 = 0, its second point has the value −0.5 (Ddfb) with koff2 = 1e-10 and −0.0915446 with"
        " koff2 = 0, 0.41 ppm apart; there k12 = 0 is not the limit of a vanishing k12, which gives −0.0915446"
        " with koff2 = 1e-10 too. With kon2 = koff2 = k12 = k21 = 0 the amount of the second form is not defined"
        " (Q vanishes for every F) and the model has no value (+∞) at any point with titrant.";
    // Same parameters and example as the next entry. Only the root weights and the matrix text
    // differ.
    n.push_back({"TITR_Bind4d", "", "Two binding paths that meet in a doubly bound state (4 × 4 exchange matrix).",
                 titrColumns(), titrDigits, shiftChange, titrRates(twoPath, twoPathValues), {"1e-4", "2e-4", "0", "800"},
                 "00", titrOrder + twoPathSpecies + rootNote("imol", "bmol") + bind4dMatrix, titrStart, "0.005"});
    // The 3 × 3 variant of the entry above, with the same parameters and example values.
    n.push_back({"TITR_Bind4d3", "", "The two binding paths of TITR_Bind4d seen through a 3 × 3 exchange matrix.",
                 titrColumns(), titrDigits, shiftChange, titrRates(twoPath, twoPathValues), {"1e-4", "2e-4", "0", "800"},
                 "00", titrOrder + twoPathSpecies + rootNote("bmol", "imol") + bind4d3Matrix, titrStart, "0.005"});
    // Trace: K1 = 1e-5·1000/3000 ≈ 3.33e-6 M and K2 = 5e-5 M, so Ke ≈ 3.13e-6 M. With bmol = imol
    // = 1, n = 1.
    const std::string flSites =
        " K1 = (koff1/kon1)·k21/(k12 + k21), K2 = koff2/kon2, Ke = K1·K2/(K1 + K2), n = (K2·bmol + K1·imol)/"
        "(K1 + K2) (Ke = K1 and n = bmol when kon2 = 0), " + freeSitesOf + ".";
    // The only difference between the two entries below is the shift of the fourth state, given as
    // otherShift.
    auto flMatrix = [&](const std::string& otherShift) {
        return titrMatrix(fourStates + " (" + otherShift + ")",
                          "[[−R20 − (bmol·kon1 + imol·kon2)·u, koff1, 0, koff2], [bmol·kon1·u, −R20 − koff1 − k12 + "
                          "i·ω·Ddfi, k21, 0], [0, k12, −R20 − k21 + i·ω·Ddfb, 0], [imol·kon2·u, 0, 0, −R20 − koff2 + "
                          "i·ω·" + otherShift + "]]");
    };
    // Shared tail of the three entries below.
    const std::string flText = " The equation text lists the parameters in another order and leaves out fA0 and fB0.";
    // The fourth state reuses Ddfi, the shift of the first-path complex.
    n.push_back({"TITR_Bind4fl", "", "Binding with isomerisation on one path and a second, direct binding path.",
                 titrColumns(), titrDigits, shiftChange, titrRates(twoPath, twoPathValues), {"1e-4", "2e-4", "0", "800"},
                 "00", titrOrder + titrScaling + flSites + flMatrix("Ddfi") + flText, titrStart, "0.005"});
    // Copies of the shared lists, so twoPath keeps its 13 names for the other entries.
    std::vector<std::string> fl2 = twoPath, fl2Values = twoPathValues;
    // Inserts Ddfo at index 9, between Ddfi and bmol, and its value at the same index, keeping
    // names and values aligned. titrRates gives Ddfo ppm by its Dd prefix.
    fl2.insert(fl2.begin() + 9, "Ddfo");
    fl2Values.insert(fl2Values.begin() + 9, "-0.3");
    n.push_back({"TITR_Bind4fl2", "", "TITR_Bind4fl with a shift Ddfo of its own for the second complex.", titrColumns(),
                 titrDigits, shiftChange, titrRates(fl2, fl2Values), {"1e-4", "2e-4", "0", "800"}, "00",
                 titrOrder + titrScaling + flSites + flMatrix("Ddfo") + flText + " It leaves out Ddfo too.", titrStart,
                 "0.005"});
    // The same matrix with shared kon and koff. The names here come from their own list, not from
    // twoPath.
    n.push_back({"TITR_Bind4fl3", "", "TITR_Bind4fl with one kon and one koff for both paths.", titrColumns(),
                 titrDigits, shiftChange,
                 titrRates({"kon", "koff", "k12", "k21", "R20", "Ddfb", "Ddfi", "bmol", "imol", "fA0", "fB0"},
                           {"1e9", "1e4", "2000", "1000", "10", "-0.5", "-0.2", "1", "1", "1", "1"}),
                 {"1e-4", "2e-4", "0", "800"}, "00",
                 titrOrder + titrScaling + " The matrix of [TITR_Bind4fl](#kivar-TITR_Bind4fl) with kon1 = kon2 = kon "
                             "and koff1 = koff2 = koff: K = koff/kon, K' = K·k21/(k12 + k21), Ke = K·K'/(K + K'), "
                             "n = (K'·imol + K·bmol)/(K + K'), " + freeSitesOf + ". k21 above k12 gives no value." +
                     flText,
                 titrStart, "0.005"});

    // --- intensity differences ---------------------------------------------------------------
    const std::vector<std::string> rddX{"1000", "100", "0.04", "318.3348"};
    // None of the four columns is read, so the value is I0 for every x.
    n.push_back({"RDD_const", "", "No exchange: the difference is I0 itself.",
                 {{"first pulse rate (not read)", "s⁻¹"}, {"second pulse rate (not read)", "s⁻¹"},
                  {"constant-time delay (not read)", "s"}, {"field factor (not read)", ""}},
                 rddDigits, rddY, {{"I0", "intensity units", "1000"}}, rddX, "01", ""});
    // Trace: X = 3000/2000 = 1.5 at ν1 = 1000 and X = 15 at ν2 = 100.
    n.push_back({"RDD_Meiboom", "", "Intensity difference between two pulse rates, fast exchange (Luz–Meiboom).",
                 rddColumns(), rddDigits, rddY,
                 {{"kex", perSecond, "3000"}, {"pdw", "ppm² (pA·pB·dw²)", "0.3"}, {"R20", perSecond, "12"},
                  {"I0", "intensity units", "1e6"}},
                 rddX, "01",
                 "R2eff(ν) = R20 + pdw·f²/kex·(1 − tanh(X)/X), X = kex/(2·ν), at ν1 = x[0] and ν2 = x[1]; T = x[2] "
                 "and f = x[3]. The equation text lists the same parameters in another order."});
    // The difference of two evaluations of the base two-state equation, at x[0] and x[1], over T =
    // x[2].
    n.push_back({"RDD_Richards", "", "Intensity difference between two pulse rates, Carver–Richards equation.",
                 rddColumns(), rddDigits, rddY,
                 {{"dw", ppm, "2.5"}, {"kex", perSecond, "1500"}, {"papb", "pA·pB", "0.05"}, {"R20", perSecond, "12"},
                  {"I0", "intensity units", "1e6"}},
                 rddX, "01",
                 "R2eff(ν) is the equation of [CPMG_Richards](#kivar-CPMG_Richards) with pA − pB = √(1 − 4·papb) and "
                 "f = x[3], at ν1 = x[0] and ν2 = x[1]; T = x[2]. " + smallShift});
    // Same parameters and example as the entry above. Only I0 = 0 changes how the point is read.
    n.push_back({"RDD_RD", "", "RDD_Richards; a point whose I0 is fixed at 0 is a plain R2eff point at the first rate.",
                 rddColumns(), rddDigits, rddY,
                 {{"dw", ppm, "2.5"}, {"kex", perSecond, "1500"}, {"papb", "pA·pB", "0.05"}, {"R20", perSecond, "12"},
                  {"I0", "intensity units", "1e6"}},
                 rddX, "01",
                 "As [RDD_Richards](#kivar-RDD_Richards); where I0 is 0 the value is R2eff(ν1) itself (s⁻¹), and "
                 "x[1] and x[2] are not read. " + smallShift});

    // --- UV binding ---------------------------------------------------------------------------
    n.push_back({"UV_BIND2", "",
                 "Absorbance during the binding P + L ⇄ PL from no complex at t = 0: f = ef·(P0 − C) + eb·C + offset, C = [PL].",
                 {{"time t", "s"}, {"total concentration P0", molar}, {"total concentration L0", molar}},
                 {"series", "series"}, {"absorbance", ""},
                 {{"ef", "absorbance per M", "1e4"}, {"eb", "absorbance per M", "3e4"}, {"kon", "M⁻¹ s⁻¹", "1e4"},
                  {"koff", perSecond, "1e-3"}, {"offset", "absorbance", "0.01"}},
                 {"60", "1e-5", "2e-5"}, "00",
                 "With Kd = koff/kon, a = Kd + P0 + L0, s = √(a² − 4·P0·L0) and e = exp(−kon·s·t), the complex is "
                 "C = 2·P0·L0·(1 − e)/(a + s − (a − s)·e), which tends to (a − s)/2. The equation text also names "
                 "the x columns P0 and L0."});

    // --- ZZ exchange and kinetic models ------------------------------------------------------
    const std::string freePeak =
        "The value is the free state's auto peak only (all magnetisation free at t = 0): no cross "
        "peaks and no bound-state peak.";
    // Trace: 1·exp(−2·0.05) ≈ 0.905.
    n.push_back({"ZZ_R1", "", "Longitudinal decay: f = I0·exp(−R1·t).", {{"mixing time t", "s"}, notRead, notRead, notRead},
                 {"condition", "residue or peak", "sample"}, intensity,
                 {{"I0", "unit of y", "1"}, {"R1", perSecond, "2"}}, {"0.05", "0", "0", "0"}, "111", ""});
    // Trace: Kd = 2e-6 M, B = 2.5e-4 M, g ≈ −2.52e-4, L ≈ 1.97e-6 M, so k1 ≈ 19.7 s⁻¹.
    n.push_back({"ZZ_Bind2c", "",
                 "ZZ exchange of a free state with its complex, with the free ligand solved from the totals A0 and c·B0.",
                 {{"mixing time t", "s"}, notRead, notRead, {"concentration factor c: the point's total ligand is c·B0", ""}},
                 {"condition", "residue or peak", "sample"}, intensity,
                 {{"I0", "unit of y", "1"}, {"kon", "10⁶ M⁻¹ s⁻¹", "10"}, {"koff", perSecond, "20"},
                  {"R10f", perSecond, "1.5"}, {"R10b", perSecond, "2"}, {"A0", molar, "5e-4"}, {"B0", molar, "5e-4"}},
                 {"0.05", "0", "0", "0.5"}, "111",
                 freePeak + " Kd = koff/(10⁶·kon) in M; with B = c·B0 and g = B − A0 − Kd, the free ligand is "
                            "L = (g + √(g² + 4·Kd·B))/2 and k1 = 10⁶·kon·L. The free and bound magnetisation obey "
                            "d(Mf, Mb)/dt = −`[[R10f + k1, −koff], [−k1, R10b + koff]]`·(Mf, Mb) from (1, 0), so "
                            "f = I0·((D − δ)·exp(−λ−·t) + (D + δ)·exp(−λ+·t))/(2·D) with δ = R10f + k1 − R10b − koff, "
                            "D = √(δ² + 4·k1·koff) and λ± = (R10f + R10b + k1 + koff ± D)/2."});
    // The chain columns are present, but only t enters the value.
    n.push_back({"Model0", "", "A plain decay: f = i0·exp(−k·t).", modelColumns(false), modelDigits, intensity,
                 {{"i0", "unit of y", "1"}, {"k", "inverse unit of t", "0.002"}}, {"300", "20", "5"}, "11",
                 "Only x[0] is read: N and n do not enter the value."});
    // Trace: 0.9⁵ + 0.8¹⁶ − 2 ≈ −1.381, times 0.01·300, gives f ≈ exp(−4.14) ≈ 0.016.
    n.push_back({"Model1", "", "Decay at a chain position: f = i0·exp(k·(a^n + b^(N−n+1) − 2)·t).", modelColumns(false),
                 modelDigits, intensity,
                 {{"i0", "unit of y", "1"}, {"a", "factor per step", "0.9"}, {"b", "factor per step", "0.8"},
                  {"k", "inverse unit of t", "0.01"}},
                 {"300", "20", "5"}, "11", "a = b = 1 leaves i0."});
    // At n = 1 and n = N the two terms swap roles: a¹ − 1 and a^N − 1.
    n.push_back({"Model2", "", "Decay at a chain position: f = i0·exp(((a^n − 1)·k1 + (a^(N−n+1) − 1)·k2)·t).",
                 modelColumns(false), modelDigits, intensity,
                 {{"i0", "unit of y", "1"}, {"a", "factor per step", "0.9"}, {"k1", "inverse unit of t", "0.01"},
                  {"k2", "inverse unit of t", "0.005"}},
                 {"300", "20", "5"}, "11", ""});
    // Trace: G ≈ 8.91 and H ≈ 4.95 for a = 0.9, b = 0.8 and N = 20, so w ≈ 1/28.14 ≈ 0.0355.
    n.push_back({"Model10", "", "Model1 whose rate constant comes from the binding equilibrium of c3 and c4 (kd, kcat).",
                 modelColumns(true), modelDigits, intensity,
                 {{"i0", "unit of y", "1"}, {"a", "factor per step", "0.9"}, {"b", "factor per step", "0.8"},
                  {"kd", "unit of c3", "1e-4"}, {"kcat", "inverse unit of t", "0.05"}},
                 {"300", "20", "5", "1e-4", "2e-4"}, "11",
                 "f = i0·exp(keff·(a^n + b^(N−n+1) − 2)·t) with G = (1 − a^(N+1))/(1 − a), H = (1 − b^(N+1))/(1 − b), "
                 "w = 1/(2·N + 2 − G − H), K = w·kd, s = √((K + c4 − c3)² + 4·c3·K) and keff = "
                 "kcat·2·c3·w/(K + c3 + c4 + s) (= kcat·w·(K + c3 + c4 − s)/(2·c4)); c4 = 0 is allowed. The "
                 "equation text is that of Model1, its K being keff."});
    // Like the entry above, but with one factor a and two catalytic rates.
    n.push_back({"Model20", "", "Model2 whose rates come from the binding equilibrium of c3 and c4 (kd, kcat1, kcat2).",
                 modelColumns(true), modelDigits, intensity,
                 {{"i0", "unit of y", "1"}, {"a", "factor per step", "0.9"}, {"kd", "unit of c3", "1e-4"},
                  {"kcat1", "inverse unit of t", "0.05"}, {"kcat2", "inverse unit of t", "0.02"}},
                 {"300", "20", "5", "1e-4", "2e-4"}, "11",
                 "f = i0·exp(q·(kcat1·(a^n − 1) + kcat2·(a^(N−n+1) − 1))·t) with G' = N + 1 − (1 − a^(N+1))/(1 − a), "
                 "w = 1/(2·G'), K = w·kd, s = √((K + c4 − c3)² + 4·c3·K) and q = 2·c3·w/(K + c3 + c4 + s); c4 = 0 "
                 "is allowed. The equation text is that of Model2, its K1 and K2 being q·kcat1 and q·kcat2."});

    // --- sigmoids and two exponentials (alternative build) ------------------------------------
    n.push_back({"Sig", "",
                 "Two-state transition over the temperature: f = (bn + bd·e)/(1 + e), e = exp(dh/R·(1/tm − 1/T)), R = 1.987 cal/(mol·K).",
                 {{"temperature T", "K"}}, {}, {"signal", "any"},
                 {{"bd", "unit of y (plateau above tm)", "-0.5"}, {"bn", "unit of y (plateau below tm)", "1"},
                  {"tm", "K", "325"}, {"dh", "cal/mol", "80000"}},
                 {"330"}, "",
                 "bd is legal from −10 to 0 and bn from 0 to 10: shift or scale y so that the plateaus fit, or "
                 "widen the ranges with REST lines. The equation text's exp(dh/R*tm - dh/R*x) stands for "
                 "exp(dh/R·(1/tm − 1/T)), T = x[0]."});
    // The ranges in the note bound a1 to [0, 1] and a2 to [−1, 0], so the example keeps a1 = 0.8
    // and a2 = −0.2 inside them.
    n.push_back({"Sig_boltz", "", "Boltzmann sigmoid: f = a2 + (a1 − a2)/(1 + exp((x − tm)/m)).",
                 {{"x (temperature, denaturant, …)", "any"}}, {}, {"signal", "any"},
                 {{"a1", "unit of y (plateau below tm)", "0.8"}, {"a2", "unit of y (plateau above tm)", "-0.2"},
                  {"tm", "unit of x", "50"}, {"m", "unit of x", "3"}},
                 {"52"}, "",
                 "tm is legal up to 300 only (a melting temperature in K above 300 needs a REST line); a1 lies "
                 "in [0, 1] and a2 in [−1, 0]. The equation text's exp(x-tm/m) stands for exp((x − tm)/m)."});
    // With a = 0.6 the second amplitude is 0.4.
    n.push_back({"2Exp3", "", "Two exponentials with tied amplitudes: f = a·exp(b·x) + |1 − a|·exp(e·x) + f.", {delay},
                 {}, intensity,
                 {{"a", "unit of y", "0.6"}, {"b", "s⁻¹", "-5"}, {"e", "s⁻¹", "-0.5"}, {"f", "unit of y", "0.02"}},
                 {"0.1"}, "", "The second amplitude is |1 − a|, whatever the equation text shows."});
    // Trace: 1·(1 − 2·exp(−0.75)) ≈ 0.055 at x = 0.5.
    n.push_back({"SIRE", "", "Inversion recovery: f = a·(1 − 2·exp(b·x)), so b = −R1.", {delay}, {}, intensity,
                 {{"a", "unit of y", "1"}, {"b", "s⁻¹", "-1.5"}}, {"0.5"}, "",
                 "The equation text calls a M0."});

    // --- R1rho (alternative build) -------------------------------------------------------------
    const std::string lock =
        "ω1 = 2π·ν1 and o = 2π·νo are the spin-lock field and the carrier offset in rad/s, and d = f·dw (f = x[3]). ";
    // Trace with the example: ν1 = 1000 and νo = 500 give sin²θ = 0.8 and cos²θ = 0.2.
    const std::string plainTilt = "sin²θ = ω1²/(ω1² + o²) and cos²θ = o²/(ω1² + o²) give the tilt θ of the effective field. ";
    // The note of every on-resonance entry below. The two after the second site model append noR1.
    const std::string onForm = "The on-resonance rate without R1; the offset is not read.";
    // Appended to each offset-first entry's note.
    const std::string offForm = "The x columns of the plain form in the other order: the plot runs over the offset.";
    // Starts with a space and is appended after the tilt text of the two tilted entries of this
    // model.
    const std::string kay = " The offset is counted from the population-averaged shift.";
    // Shared by the two site models and their offset-first forms. They use these E terms instead
    // of plainTilt.
    const std::string palmerSites =
        "o is counted from the shift of site A: the sites lie at ΩA = −o and ΩB = d − o from the carrier and "
        "their population average at Ω = pB·d − o; pA = 1 − pB, sin²θ = ω1²/(ω1² + Ω²), cos²θ = 1 − sin²θ, "
        "EA = ΩA² + ω1², EB = ΩB² + ω1² and E = Ω² + ω1². ";
    // The simpler of the two site equations. The one below adds the correction term to K.
    const std::string palmer02 =
        "R1rho = R1·cos²θ + (R20 + pA·pB·d²·kex/K)·sin²θ with K = EA·EB/E + kex².";
    const std::string palmer05 =
        "R1rho = R1·cos²θ + (R20 + kex·P/K)·sin²θ with P = pA·pB·d² and K = EA·EB/E + kex² − "
        "P·sin²θ·(1 + 2·kex²·(pA·EA + pB·EB)/(kex²·E + EA·EB)).";
    // Starts with a space and is appended to onForm in the two on-resonance site entries.
    const std::string noR1 = " The equation text names R1, which the model does not have.";
    // Trace: with the example tilt, R1rho = 1.5·0.2 + 10·0.8 = 8.3 s⁻¹.
    n.push_back(altR1rhoNote("R1RHO_CONST", "No exchange: R1rho = R1·cos²θ + R20·sin²θ.", {"R20", "R1"}, false, false,
                             lock + plainTilt));
    // Only R20, so the value does not depend on x.
    n.push_back(altR1rhoNote("R1RHO_CONST_ON", "No exchange, on resonance: R1rho = R20.", {"R20"}, false, true, onForm));
    n.push_back(altR1rhoNote("R1RHO_CONST_OFF", "R1RHO_CONST with the offset first: R1rho = R1·cos²θ + R20·sin²θ.",
                             {"R20", "R1"}, true, false, lock + plainTilt + offForm));
    // Shared by the plain and offset-first entries, with the prefix added in the latter.
    const std::string london = "Fast exchange (London): R1rho = R1·cos²θ + (R20 + phi·f²·kex/(ω1² + o² + kex²))·sin²θ.";
    n.push_back(altR1rhoNote("R1RHO_LONDON", london, {"phi", "kex", "R20", "R1"}, false, false, lock + plainTilt));
    n.push_back(altR1rhoNote("R1RHO_LONDON_OFF", "R1RHO_LONDON with the offset first. " + london,
                             {"phi", "kex", "R20", "R1"}, true, false, lock + plainTilt + offForm));
    // Trace: phi·f² ≈ 20267, times kex = 3000, over ω1² + kex² ≈ 4.85e7 is 1.25, so R1rho ≈ 11.25
    // s⁻¹.
    n.push_back(altR1rhoNote("R1RHO_LONDON_ON", "Fast exchange on resonance: R1rho = R20 + phi·f²·kex/(ω1² + kex²), ω1 = 2π·ν1.",
                             {"phi", "kex", "R20"}, false, true, onForm));
    // Shared by the plain and offset-first entries.
    const std::string kayTilted =
        "Two-state exchange (after Kay): R1rho = R1·cos²θ + (R20 + pB·d²·kex/(a² + ω1² + kex²))·sin²θ, "
        "a = (1 − pB)·d − o.";
    // The note adds kay: the offset is counted from the population average, unlike in the site
    // models below.
    n.push_back(altR1rhoNote("R1RHO_KAY", kayTilted, {"dw", "kex", "pB", "R20", "R1"}, false, false,
                             lock + plainTilt + kay));
    // The tilted formula with o = 0 and no R1 term.
    n.push_back(altR1rhoNote("R1RHO_KAY_ON",
                             "R1RHO_KAY on resonance: R1rho = R20 + pB·d²·kex/(((1 − pB)·d)² + ω1² + kex²), d = f·dw, "
                             "ω1 = 2π·ν1.",
                             {"dw", "kex", "pB", "R20"}, false, true, onForm));
    n.push_back(altR1rhoNote("R1RHO_KAY_OFF", "R1RHO_KAY with the offset first. " + kayTilted,
                             {"dw", "kex", "pB", "R20", "R1"}, true, false, lock + plainTilt + offForm + kay));
    // The plain entry of the 2002 site model.
    n.push_back(altR1rhoNote("R1RHO_PALMER02", "Two-state exchange after Trott and Palmer (2002).",
                             {"dw", "kex", "pB", "R20", "R1"}, false, false, lock + palmerSites + palmer02));
    // In this entry the offset is taken as on resonance with site A, not with the population
    // average.
    n.push_back(altR1rhoNote("R1RHO_PALMER02_ON",
                             "R1RHO_PALMER02 on resonance with site A: R1rho = R20 + pA·pB·d²·kex/(kex² + "
                             "ω1²·(d² + ω1²)/((pB·d)² + ω1²)), d = f·dw, ω1 = 2π·ν1, pA = 1 − pB.",
                             {"dw", "kex", "pB", "R20"}, false, true, onForm + noR1));
    n.push_back(altR1rhoNote("R1RHO_PALMER02_OFF", "R1RHO_PALMER02 with the offset first.",
                             {"dw", "kex", "pB", "R20", "R1"}, true, false, lock + palmerSites + palmer02 + " " + offForm));
    // Like the 2002 entry, but with the correction term in K.
    n.push_back(altR1rhoNote("R1RHO_PALMER05", "Two-state exchange after Miloushev and Palmer (2005).",
                             {"dw", "kex", "pB", "R20", "R1"}, false, false, lock + palmerSites + palmer05));
    n.push_back(altR1rhoNote("R1RHO_PALMER05_ON",
                             "R1RHO_PALMER05 on resonance with site A: R1rho = R20 + kex·P/K, P = pA·pB·d², "
                             "K = EA·EB/E + kex² − P·(1 + 2·kex²·(pA·EA + pB·EB)/(E·kex² + EA·EB)), EA = ω1², "
                             "EB = d² + ω1², E = (pB·d)² + ω1², d = f·dw, ω1 = 2π·ν1, pA = 1 − pB.",
                             {"dw", "kex", "pB", "R20"}, false, true, onForm + noR1));
    n.push_back(altR1rhoNote("R1RHO_PALMER05_OFF", "R1RHO_PALMER05 with the offset first.",
                             {"dw", "kex", "pB", "R20", "R1"}, true, false, lock + palmerSites + palmer05 + " " + offForm));
    // Returned by value into the static in modelNotes.
    return n;
}

}  // namespace

// Gives every caller the same list, built on the first call.
const std::vector<ModelNote>& modelNotes()
{
    // A function-local static: built once, with thread-safe initialisation by the C++ rules. It
    // lives until the program ends, so the returned reference stays valid.
    static const std::vector<ModelNote> notes = buildNotes();
    return notes;
}
