// The closed formulas that docs/models.md writes, evaluated here on their own
// at each entry's example: the entry states the formula, and the formula
// gives the example's y (which kivar computed when the entry was written).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "DocExamples.h"

namespace {

using Pars = std::map<std::string, double>;
using Xs = std::vector<double>;
using cplx = std::complex<double>;

// Written out to full double precision; the conversions of frequencies to rad/s below all multiply
// by 2·pi.
const double pi = 3.14159265358979323846;

// One example of an entry: its parameters and its last DATA line.
struct Example {
    // Empty when the anchor is not found, which the test reports as a missing entry rather than
    // reading further.
    std::string text;   // the entry, from its heading to the next entry
    // Filled from every PAR line of the entry's code block; a second PAR with the same name
    // overwrites the first.
    Pars p;
    // Only the first nX values of a DATA line, where nX is read from the entry's "DATA line: "
    // text.
    Xs x;
    // NaN until a DATA line is read, so an entry without one fails the test's isnan check instead
    // of comparing against 0.
    double y = NAN;
};

// Cuts the entry out of the document, reads nX, then scans the code block line by line; because x
// is cleared and y overwritten at each DATA line, only the last DATA line is kept.
Example exampleOf(const std::string& doc, const std::string& anchor)
{
    Example e;
    // The closing quote is part of the pattern, so "kivar-CPMG_Richards" does not match the tag of
    // "kivar-CPMG_Richards_p".
    const size_t at = doc.find("<a id=\"" + anchor + "\"></a>");
    if (at == std::string::npos) return e;
    // Searching from at + 1 skips the entry's own tag, so the next "<a id=" found is where the
    // following entry begins, or npos for the last entry.
    const size_t next = doc.find("<a id=", at + 1);
    e.text = doc.substr(at, next == std::string::npos ? std::string::npos : next - at);
    const size_t count = e.text.find("DATA line: ");
    // 11 is the length of "DATA line: ", so stoi reads the integer right after it and stops at the
    // first character that is not a digit.
    const int nX = std::stoi(e.text.substr(count + 11));
    // Scanning starts at the fenced block that opens with FUNCTION, so PAR or DATA words in the
    // prose above it are not read.
    std::istringstream lines(e.text.substr(e.text.find("```\nFUNCTION")));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string key;
        in >> key;
        if (key == "PAR") {
            std::string name;
            double v;
            in >> name >> v;
            e.p[name] = v;
        } else if (key == "DATA") {
            std::vector<std::string> tokens;
            // All tokens are kept, because y is found by counting back from the end rather than
            // forward past the x values.
            for (std::string t; in >> t;) tokens.push_back(t);
            // Clearing here makes each DATA line replace the previous one instead of appending to
            // it.
            e.x.clear();
            // A "*" becomes 0; e.g. nX = 4 and "DATA 10 * 1 2 5.3 0.1" give tokens {10, *, 1, 2,
            // 5.3, 0.1} and x = {10, 0, 1, 2}.
            for (int k = 0; k < nX; ++k) e.x.push_back(tokens[k] == "*" ? 0.0 : std::stod(tokens[k]));
            // y is the second-to-last token, the one before the line's final value; in the example
            // above it is 5.3.
            e.y = std::stod(tokens[tokens.size() - 2]);
        }
    }
    return e;
}

// R2eff of two-state exchange (Carver-Richards) at pulse rate nu.
double carverRichards(double nu, double w, double kex, double dpop, double R20)
{
    // dpop is pA − pB as each caller derives it (from papb, pb, kab/kba or the binding rates).
    const double psi = kex * kex - w * w, zeta = 2 * w * kex * dpop;
    // hypot gives sqrt(psi² + zeta²) without forming the squares, so large kex or w do not
    // overflow.
    const double N = std::hypot(psi, zeta);
    // D+ − D− is exactly 1 by construction.
    const double Dp = ((kex * kex + w * w) / N + 1) / 2, Dm = ((kex * kex + w * w) / N - 1) / 2;
    // N ≥ |psi| because N is the hypotenuse with leg psi, so both square roots are of non-negative
    // numbers.
    const double etaP = std::sqrt((N + psi) / 2) / nu, etaM = std::sqrt((N - psi) / 2) / nu;
    // Worked case: w = 0 gives psi = kex², N = kex², D+ = 1, D− = 0, eta+ = kex/nu, so
    // acosh(cosh(kex/nu)) = kex/nu and the result is R20 exactly.
    return R20 + (kex - nu * std::acosh(Dp * std::cosh(etaP) - Dm * std::cos(etaM))) / 2;
}

double meiboom(double nu, double f, double kex, double pdw, double R20)
{
    // Example: kex = 2000 and nu = 1000 give X = 1 and tanh(1)/1 ≈ 0.7616.
    const double X = kex / (2 * nu);
    // With that X the exchange term is 0.2384·pdw·f²/kex; as nu grows X shrinks, tanh(X)/X tends
    // to 1 and the term vanishes.
    return R20 + pdw * f * f / kex * (1 - std::tanh(X) / X);
}

// The multiple-quantum closed form (codes 4 and 5).
double mqClosed(double nu, double w1, double w2, double kex, double papb, double dpop, double T, double R20)
{
    // Imaginary unit for the complex arithmetic below.
    const cplx i(0, 1);
    // tau is the time between pulses, the reciprocal of the rate nu.
    const double tau = 1 / nu;
    // The w2 shift enters only through this imaginary part; with w2 = 0, z1 is real.
    const cplx z1 = kex * dpop + i * w2;
    // Complex counterparts of carverRichards's psi and zeta, with w1 in place of w and an extra
    // 4·papb·kex² term.
    const cplx psi = z1 * z1 - w1 * w1 + 4 * papb * kex * kex, zeta = -2 * w1 * z1;
    // Principal complex square root, so N stays defined when psi² + zeta² is negative or complex.
    const cplx N = std::sqrt(psi * psi + zeta * zeta);
    // As in carverRichards, D+ − D− equals 1.
    const cplx Dp = ((psi + 2 * w1 * w1) / N + 1.0) / 2.0, Dm = ((psi + 2 * w1 * w1) / N - 1.0) / 2.0;
    const cplx etaP = tau * std::sqrt((N + psi) / 2.0), etaM = tau * std::sqrt((N - psi) / 2.0);
    // Only the real part of the complex acosh contributes to the rate.
    const double R = (kex - nu * std::acosh(Dp * std::cosh(etaP) - Dm * std::cos(etaM)).real()) / 2;
    // d and z pair the sum and difference of the two shifts with kex as the imaginary part; the
    // conjugates feed mD.
    const cplx d(w1 + w2, kex), z(w2 - w1, kex), dc = std::conj(d), zc = std::conj(z);
    // Complex amplitude built from z and d over half a pulse interval.
    const cplx mZ = i * kex * std::sqrt(papb) / (d * z) * (z + 2 * w1 * std::sin(z * tau / 2.0) / std::sin((d + z) * tau / 2.0));
    // Mirror of mZ on the conjugates, with the opposite sign and the w1 term subtracted.
    const cplx mD = -i * kex * std::sqrt(papb) / (dc * zc) *
                    (dc - 2 * w1 * std::sin(dc * tau / 2.0) / std::sin((dc + zc) * tau / 2.0));
    // sqrt((1 − dpop)/(1 + dpop)) equals sqrt(pB/pA) when dpop = pA − pB and pA + pB = 1, matching
    // the √(pB/pA) of the written formula.
    const double Q = (1.0 - mZ * mZ + mZ * mD - mD * mD).real() + (mZ + mD).real() * std::sqrt((1 - dpop) / (1 + dpop)) / 2;
    // The logarithm of Q is spread over the caller's time T and added to R20 + R.
    return R20 + R - std::log(Q) / T;
}

double eyring(double T, double dH, double dS)
{
    // The first constant multiplies T and the second divides the exponent, in the positions that
    // kB/h and R hold in the TEMP2 entry's written formula.
    return 2.0836644e10 * T * std::exp((-dH / T + dS) / 0.001985878);
}

// Free partner of a 1:1 balance: (g + sqrt(g^2 + 4 L0 K))/2.
double freeOf(double g, double L0K)
{
    // Positive root of F² − g·F − L0K = 0; e.g. g = 0 and L0K = 4 give F = 2.
    return (g + std::sqrt(g * g + 4 * L0K)) / 2;
}

// sin^2 of the tilt of a field w1 at offset o.
double sin2(double w1, double o)
{
    // An offset of 0 gives 1 (on resonance) and a field of 0 gives 0.
    return w1 * w1 / (w1 * w1 + o * o);
}

// Alternative R1rho models: field w1, offset o (rad/s) of a plain or _OFF form.
struct Lock {
    // w1 and o are in rad/s after the lock builders scale them; f is taken from x[3] unscaled.
    double w1, o, f;
};

// Field from x[0] and offset from x[1]; offLock below reads the same two columns the other way
// round.
Lock plainLock(const Xs& x) { return {2 * pi * x[0], 2 * pi * x[1], x[3]}; }
Lock offLock(const Xs& x) { return {2 * pi * x[1], 2 * pi * x[0], x[3]}; }

double kay(const Lock& L, Pars& p)
{
    // d is the scaled shift difference, a is pA·d − o with pA = 1 − pB, and s is sin²θ at the lock
    // offset itself.
    const double d = L.f * p["dw"], a = (1 - p["pB"]) * d - L.o, s = sin2(L.w1, L.o);
    // R1 is weighted by cos²θ = 1 − s, while R20 plus the exchange term pB·d²·kex/(a² + w1² +
    // kex²) is weighted by sin²θ.
    return p["R1"] * (1 - s) + (p["R20"] + p["pB"] * d * d * p["kex"] / (a * a + L.w1 * L.w1 + p["kex"] * p["kex"])) * s;
}

// Palmer models: the sites at -o and d - o, their average at pB d - o.
double palmer(const Lock& L, Pars& p, bool of2005)
{
    const double d = L.f * p["dw"], pB = p["pB"], pA = 1 - pB, kex = p["kex"], w2 = L.w1 * L.w1;
    // Site A sits at −o, site B at d − o, and their population-weighted average at pB·d − o.
    const double OA = -L.o, OB = d - L.o, O = pB * d - L.o;
    // Unlike kay and london, the tilt here is taken at the averaged offset O, not at L.o.
    const double s = w2 / (w2 + O * O);
    // EA, EB and E are the squared effective fields at the three offsets; P = pA·pB·d².
    const double EA = OA * OA + w2, EB = OB * OB + w2, E = O * O + w2, P = pA * pB * d * d;
    // The 2002 denominator; the 2005 form keeps it and subtracts a further term.
    double K = EA * EB / E + kex * kex;
    // The correction is scaled by P·s, so it shrinks as the field tilts away from the transverse
    // plane.
    if (of2005) K -= P * s * (1 + 2 * kex * kex * (pA * EA + pB * EB) / (kex * kex * E + EA * EB));
    // Same cos²θ/sin²θ split as kay, with the exchange term kex·P/K.
    return p["R1"] * (1 - s) + (p["R20"] + kex * P / K) * s;
}

double london(const Lock& L, Pars& p)
{
    // The tilt uses the lock offset directly.
    const double s = sin2(L.w1, L.o), kex = p["kex"];
    // Exchange term phi·f²·kex/(w1² + o² + kex²), added to R20 before weighting by sin²θ.
    return p["R1"] * (1 - s) +
           (p["R20"] + p["phi"] * L.f * L.f * kex / (L.w1 * L.w1 + L.o * L.o + kex * kex)) * s;
}

double r1rhoTilted(double we2, double B1, double Rex, Pars& p)
{
    // The callers pass we2 = 1e8·x[0], while B1 comes from the parameters and is converted with
    // 2·pi.
    const double s = std::pow(2 * pi * B1, 2) / we2;
    // Same split as the lock models, with the caller's Rex added to R20.
    return (p["R20"] + Rex) * s + p["R1"] * (1 - s);
}

// Two-state titration: the eigenvalue of the 2 x 2 matrix nearest the free
// state (the first point after a point without titrant).
double bind2FirstPoint(const Xs& x, Pars& p)
{
    // Concentrations are x[0] and x[1] scaled by fB0 and fA0; the shift axis w is 2·pi·x[3].
    const double B = p["fB0"] * x[0], A = p["fA0"] * x[1], w = 2 * pi * x[3], R20 = p["R20"];
    const double Kd = p["koff"] / p["kon"], D = Kd + A - p["bmol"] * B;
    // u is the positive root of u² + D·u − bmol·B·Kd = 0, and k = kon·u is the forward rate.
    const double u = (std::sqrt(D * D + 4 * p["bmol"] * B * Kd) - D) / 2, k = p["kon"] * u;
    // The 2 x 2 matrix [[a, b], [c, d]]; only d carries the imaginary shift Ddfb·w.
    const cplx a(-R20 - k, 0), b(p["koff"], 0), c(k, 0), d(-R20 - p["koff"], p["Ddfb"] * w);
    // Eigenvalues m ± r from the diagonal mean and the discriminant sqrt((a − d)²/4 + b·c).
    const cplx m = (a + d) / 2.0, r = std::sqrt((a - d) * (a - d) / 4.0 + b * c);
    // best starts at infinity so the first finite distance is taken; if both distances are NaN the
    // shift stays NaN.
    double best = INFINITY, shift = NAN;
    for (cplx l : {m + r, m - r}) {
        // S and G are the eigenvalue's shift and rate; at k = 0 the matrix is triangular, a = −R20
        // is an eigenvalue with S = 0 and G = R20, and its distance is 0.
        const double S = l.imag() / w, G = -l.real(), dist = std::fabs(S) + std::fabs(G - R20);
        // Strict < keeps m + r when the two distances tie.
        if (dist < best) best = dist, shift = S;
    }
    return shift;
}

struct Case {
    // The anchor id without the surrounding "<a id" markup; exampleOf adds it.
    const char* anchor;
    // Found with a plain substring search, so every character, the Unicode symbols included, must
    // match the document byte for byte.
    const char* written;   // the part of the entry that states the formula
    // Pars is taken by non-const reference because map::operator[] inserts 0.0 for a name the
    // entry does not define.
    std::function<double(const Xs&, Pars&)> formula;
};

const std::vector<Case>& cases()
{
    // Built once on the first call and returned by reference afterwards.
    static const std::vector<Case> all = {
        {"kivar-Constant", "f = c", [](const Xs&, Pars& p) { return p["c"]; }},
        {"kivar-Linear", "f = a + b·x", [](const Xs& x, Pars& p) { return p["a"] + p["b"] * x[0]; }},
        {"kivar-Exp2", "f = a·exp(b·x)", [](const Xs& x, Pars& p) { return p["a"] * std::exp(p["b"] * x[0]); }},
        {"kivar-Exp3", "f = a·exp(b·x) + c",
         [](const Xs& x, Pars& p) { return p["a"] * std::exp(p["b"] * x[0]) + p["c"]; }},
        {"kivar-Gauss", "f = a·exp(−b·x²)", [](const Xs& x, Pars& p) { return p["a"] * std::exp(-p["b"] * x[0] * x[0]); }},
        {"kivar-Gauss2", "f = a·exp(−b·x²) + c·exp(−d·x²)",
         [](const Xs& x, Pars& p) {
             // Two Gaussians in x[0], one with a and b, the other with c and d.
             return p["a"] * std::exp(-p["b"] * x[0] * x[0]) + p["c"] * std::exp(-p["d"] * x[0] * x[0]);
         }},
        {"kivar-CPMG_const", "R2eff = R20", [](const Xs&, Pars& p) { return p["R20"]; }},
        {"kivar-CPMG_Meiboom", "R2eff = R20 + pdw·f²/kex·(1 − tanh(X)/X), X = kex/(2·ν)",
         [](const Xs& x, Pars& p) { return meiboom(x[0], x[2], p["kex"], p["pdw"], p["R20"]); }},
        {"kivar-CPMG_Torchia", "R2eff = R20 + papb·w²·kex/(kex² + √(144·ν⁴ + (pA·w²)²))",
         [](const Xs& x, Pars& p) {
             // pa is the larger root of pa·(1 − pa) = papb; e.g. papb = 0.09 gives sqrt(0.64) =
             // 0.8 and pa = 0.9.
             const double w = x[2] * p["dw"], pa = (1 + std::sqrt(1 - 4 * p["papb"])) / 2;
             // The pulse rate enters as 144·ν⁴ inside the root, as the written formula states.
             return p["R20"] + p["papb"] * w * w * p["kex"] /
                                   (p["kex"] * p["kex"] + std::sqrt(144 * std::pow(x[0], 4) + std::pow(pa * w * w, 2)));
         }},
        {"kivar-CPMG_Richards", "R2eff = R20 + (kex − ν·acosh(D+·cosh η+ − D−·cos η−))/2",
         [](const Xs& x, Pars& p) {
             // sqrt(1 − 4·papb) is pA − pB for pA ≥ pB; papb = 0.09 passes 0.8.
             return carverRichards(x[0], x[2] * p["dw"], p["kex"], std::sqrt(1 - 4 * p["papb"]), p["R20"]);
         }},
        {"kivar-CPMG_Richards_p", "pA − pB = 1 − 2·pb",
         [](const Xs& x, Pars& p) { return carverRichards(x[0], x[2] * p["dw"], p["kex"], 1 - 2 * p["pb"], p["R20"]); }},
        {"kivar-CPMG_Richards_k", "kex = kab + kba and pA − pB = (kba − kab)/kex",
         [](const Xs& x, Pars& p) {
             // Example: kab = 100 and kba = 900 give kex = 1000.
             const double kex = p["kab"] + p["kba"];
             // With those rates pA − pB = 800/1000 = 0.8.
             return carverRichards(x[0], x[2] * p["dw"], kex, (p["kba"] - p["kab"]) / kex, p["R20"]);
         }},
        {"kivar-CPMG_RDC", "w = f·dw + c·dJ: c = −π for a code x[3] from 1 up to 2",
         [](const Xs& x, Pars& p) {
             // The code in x[3] selects c: [1, 2) gives −pi, [2, 3) gives pi, and any other code
             // gives 0, leaving w = f·dw.
             const double c = x[3] >= 1 && x[3] < 2 ? -pi : (x[3] >= 2 && x[3] < 3 ? pi : 0.0);
             // The same Carver-Richards call as CPMG_Richards, with the coupling term added to w.
             return carverRichards(x[0], x[2] * p["dw"] + c * p["dJ"], p["kex"], std::sqrt(1 - 4 * p["papb"]), p["R20"]);
         }},
        {"kivar-CPMG_TEMP2", "k(dH, dS) = (kB/h)·T·exp((−dH/T + dS)/R)",
         [](const Xs& x, Pars& p) {
             // Both rates come from eyring at the temperature in x[1].
             const double kab = eyring(x[1], p["dHab"], p["dSab"]), kba = eyring(x[1], p["dHba"], p["dSba"]);
             // Same kex and pA − pB derivation as CPMG_Richards_k, from the two computed rates.
             return carverRichards(x[0], x[2] * p["dw"], kab + kba, (kba - kab) / (kab + kba), p["R20"]);
         }},
        {"kivar-CPMG_Bind2", "kex = Bkon + koff and pA − pB = (koff − Bkon)/kex",
         [](const Xs& x, Pars& p) {
             // Bkon is one parameter here, not kon times a concentration.
             const double kex = p["Bkon"] + p["koff"];
             // pA − pB is (koff − Bkon)/kex, as the written formula states.
             return carverRichards(x[0], x[2] * p["dw"], kex, (p["koff"] - p["Bkon"]) / kex, p["R20"]);
         }},
        {"kivar-CPMG_Bind2c", "F = (g + √(g² + 4·L0·Kd))/2, kab = 10⁶·kon·F",
         [](const Xs& x, Pars& p) {
             // Kd in the units that the 1e6 factor on kon gives; the titrant total L0 is x[3]·B0.
             const double Kd = p["koff"] / (1e6 * p["kon"]), L0 = x[3] * p["B0"];
             // freeOf with g = L0 − A0 − Kd and product L0·Kd gives F, the forward rate is
             // 1e6·kon·F, and kex adds koff.
             const double kab = 1e6 * p["kon"] * freeOf(L0 - p["A0"] - Kd, L0 * Kd), kex = kab + p["koff"];
             // pA − pB from koff and the computed kab.
             return carverRichards(x[0], x[2] * p["dw"], kex, (p["koff"] - kab) / kex, p["R20"]);
         }},
        {"kivar-MQCPMG_Richards", "Q = Re(1 − mZ² + mZ·mD − mD²) + Re(mZ + mD)·√(pB/pA)/2",
         [](const Xs& x, Pars& p) {   // the example has code 4
             // Both shifts are scaled by the code in x[3] and the time T comes from x[2].
             return mqClosed(x[0], x[3] * p["dwN"], x[3] * p["dwH"], p["kex"], p["papb"],
                             std::sqrt(1 - 4 * p["papb"]), x[2], p["R20"]);
         }},
        {"kivar-MQCPMG_Richards_k", "kex = kab + kba, pb = kab/kex",
         [](const Xs& x, Pars& p) {
             // pb is the fraction kab/kex; papb and pA − pB are derived from it.
             const double kex = p["kab"] + p["kba"], pb = p["kab"] / kex;
             // Here T comes from x[1], not x[2] as in MQCPMG_Richards.
             return mqClosed(x[0], x[3] * p["dwN"], x[3] * p["dwH"], kex, pb * (1 - pb), 1 - 2 * pb, x[1], p["R20"]);
         }},
        {"kivar-R1RHO_OFF", "R2eff = R20 + phi·f²·kex/(ωe² + kex²), ωe = 2π·x[0]",
         [](const Xs& x, Pars& p) {
             // Field 2·pi·x[0], with f from x[2].
             return p["R20"] + p["phi"] * x[2] * x[2] * p["kex"] / (std::pow(2 * pi * x[0], 2) + p["kex"] * p["kex"]);
         }},
        {"kivar-R1RHO_OFF_0", "ωe² = 1e8·x[0]",
         [](const Xs& x, Pars& p) {
             // f is x[3] here, and the squared field is 1e8·x[0] without any 2·pi.
             return p["R20"] + p["phi"] * x[3] * x[3] * p["kex"] / (1e8 * x[0] + p["kex"] * p["kex"]);
         }},
        {"kivar-R1RHO_OFF_1", "Rex = phi·f²·kex/(ωe² + kex²) with ωe² = 1e8·x[0], sin²θ = (2π·B1)²/ωe²",
         [](const Xs& x, Pars& p) {
             // Squared effective field shared by Rex and the tilt in r1rhoTilted.
             const double we2 = 1e8 * x[0];
             // Rex uses phi and f = x[3]; the tilt and the R1 share are applied by r1rhoTilted.
             return r1rhoTilted(we2, p["B1"], p["phi"] * x[3] * x[3] * p["kex"] / (we2 + p["kex"] * p["kex"]), p);
         }},
        {"kivar-R1RHO_OFF_2", "Rex = papb·(f·dw)²·kex/(ωe² + kex²)",
         [](const Xs& x, Pars& p) {
             // Same squared field as R1RHO_OFF_1.
             const double we2 = 1e8 * x[0];
             // Rex from papb and the squared shift (f·dw)² in place of phi·f².
             return r1rhoTilted(we2, p["B1"], p["papb"] * std::pow(x[3] * p["dw"], 2) * p["kex"] / (we2 + p["kex"] * p["kex"]), p);
         }},
        {"kivar-R1RHO_MILOUSHEV", "Rex = kex·Q/(EA·EB/E + kex² − Q·(1 + 2·kex²·(pa·EA + pb·EB)/(EA·EB + E·kex²)))",
         [](const Xs& x, Pars& p) {
             // The offset x[0] and the field x[2] are used as given, without the 2·pi of the lock
             // models.
             const double w = x[3] * p["dw"], pb = p["pb"], pa = 1 - pb, O = x[0], w1 = x[2], kex = p["kex"];
             // E at offset O, EA at O + pb·w and EB at O − pa·w.
             const double E = O * O + w1 * w1, EA = std::pow(O + pb * w, 2) + w1 * w1, EB = std::pow(O - pa * w, 2) + w1 * w1;
             // s is sin²θ at O, and Q = pa·pb·w²·s.
             const double s = w1 * w1 / E, Q = pa * pb * w * w * s;
             // The denominator has the same shape as palmer's 2005 K, with Q in place of P·s.
             const double Rex =
                 kex * Q / (EA * EB / E + kex * kex - Q * (1 + 2 * kex * kex * (pa * EA + pb * EB) / (EA * EB + E * kex * kex)));
             // O²/E equals 1 − s, so R1 is weighted by cos²θ as in the other lock models.
             return p["R1"] * O * O / E + p["R20"] * s + Rex;
         }},
        {"kivar-CLEANEX", "I(t)/I0 = k·(exp(−R1b·t) − exp(−(R1a + k)·t))/(R1a + k − R1b)",
         [](const Xs& x, Pars& p) {
             // a is the combined decay rate of the first site.
             const double a = p["R1a"] + p["k"], b = p["R1b"];
             // At t = 0 the two exponentials cancel, so the curve starts from 0.
             return p["k"] * (std::exp(-b * x[0]) - std::exp(-a * x[0])) / (a - b);
         }},
        {"kivar-TITR_classic2", "f = Dd·(u − √(u² − 4·r))/2, r = bmol·x[0]/A0, u = 1 + r + Kd/A0",
         [](const Xs& x, Pars& p) {
             // A0 is x[1] and the titrant x[0] is scaled by bmol.
             const double r = p["bmol"] * x[0] / x[1], u = 1 + r + p["Kd"] / x[1];
             // Example: Kd = 0 and bmol·x[0] = x[1]/2 give r = 0.5, u = 1.5, sqrt(2.25 − 2) = 0.5,
             // and f = 0.5·Dd.
             return p["Dd"] * (u - std::sqrt(u * u - 4 * r)) / 2;
         }},
        {"kivar-TITR_classicself", "f = (dd − dm)·(u − s)/2, u = Kd/A0 + 2, s = √(u² − 4)",
         [](const Xs& x, Pars& p) {
             // A0 is x[0]; Kd = 0 gives u = 2.
             const double u = p["Kd"] / x[0] + 2;
             // With u = 2 the root is 0 and f = dd − dm.
             return (p["dd"] - p["dm"]) * (u - std::sqrt(u * u - 4)) / 2;
         }},
        {"kivar-TITR_Bind2", "smallest |Sk| + |Gk − R20|", bind2FirstPoint},
        {"kivar-RDD_Meiboom", "R2eff(ν) = R20 + pdw·f²/kex·(1 − tanh(X)/X)",
         [](const Xs& x, Pars& p) {
             // R2eff at a given rate, with f from x[3].
             auto R = [&](double nu) { return meiboom(nu, x[3], p["kex"], p["pdw"], p["R20"]); };
             // I0 times the difference of two decays over the time x[2], at the rates x[1] and
             // x[0].
             return p["I0"] * (std::exp(-x[2] * R(x[1])) - std::exp(-x[2] * R(x[0])));
         }},
        {"kivar-RDD_Richards", "R2eff(ν) is the equation of [CPMG_Richards]",
         [](const Xs& x, Pars& p) {
             // The Carver-Richards R2eff at a given rate, with dpop from papb as in CPMG_Richards.
             auto R = [&](double nu) {
                 return carverRichards(nu, x[3] * p["dw"], p["kex"], std::sqrt(1 - 4 * p["papb"]), p["R20"]);
             };
             // The same difference of decays as RDD_Meiboom.
             return p["I0"] * (std::exp(-x[2] * R(x[1])) - std::exp(-x[2] * R(x[0])));
         }},
        {"kivar-UV_BIND2", "C = 2·P0·L0·(1 − e)/(a + s − (a − s)·e)",
         [](const Xs& x, Pars& p) {
             // a = Kd + P0 + L0 with Kd = koff/kon; s is the square root of the discriminant a² −
             // 4·P0·L0.
             const double P0 = x[1], L0 = x[2], a = p["koff"] / p["kon"] + P0 + L0, s = std::sqrt(a * a - 4 * P0 * L0);
             // At t = 0, e = 1 and C = 0; as t grows, e tends to 0 and C tends to 2·P0·L0/(a + s).
             const double e = std::exp(-p["kon"] * s * x[0]), C = 2 * P0 * L0 * (1 - e) / (a + s - (a - s) * e);
             // Free and bound concentrations weighted by ef and eb, plus the offset.
             return p["ef"] * (P0 - C) + p["eb"] * C + p["offset"];
         }},
        {"kivar-ZZ_R1", "f = I0·exp(−R1·t)", [](const Xs& x, Pars& p) { return p["I0"] * std::exp(-p["R1"] * x[0]); }},
        {"kivar-ZZ_Bind2c", "f = I0·((D − δ)·exp(−λ−·t) + (D + δ)·exp(−λ+·t))/(2·D)",
         [](const Xs& x, Pars& p) {
             // The titrant total is x[3]·B0.
             const double Kd = p["koff"] / (1e6 * p["kon"]), B = x[3] * p["B0"];
             // k1 comes from freeOf as in CPMG_Bind2c.
             const double k1 = 1e6 * p["kon"] * freeOf(B - p["A0"] - Kd, Kd * B), koff = p["koff"];
             // D is the spread between the two eigenvalues.
             const double dl = p["R10f"] + k1 - p["R10b"] - koff, D = std::sqrt(dl * dl + 4 * k1 * koff);
             // The eigenvalues are (sum − D)/2 and (sum + D)/2.
             const double sum = p["R10f"] + p["R10b"] + k1 + koff;
             // At t = 0 the bracket sums to 2·D, so f = I0.
             return p["I0"] * ((D - dl) * std::exp(-(sum - D) / 2 * x[0]) + (D + dl) * std::exp(-(sum + D) / 2 * x[0])) / (2 * D);
         }},
        {"kivar-Model1", "f = i0·exp(k·(a^n + b^(N−n+1) − 2)·t)",
         [](const Xs& x, Pars& p) {
             // N is x[1] and n is x[2]; the exponent's rate is k times (a^n + b^(N−n+1) − 2).
             return p["i0"] * std::exp(p["k"] * (std::pow(p["a"], x[2]) + std::pow(p["b"], x[1] - x[2] + 1) - 2) * x[0]);
         }},
        {"kivar-Model10", "keff = kcat·2·c3·w/(K + c3 + c4 + s)",
         [](const Xs& x, Pars& p) {
             // x[1] to x[4] give N, n, c3 and c4.
             const double a = p["a"], b = p["b"], N = x[1], n = x[2], c3 = x[3], c4 = x[4];
             // G and H are the geometric sums 1 + a + … + a^N and 1 + b + … + b^N; e.g. a = 0.5
             // and N = 1 give G = 0.75/0.5 = 1.5.
             const double G = (1 - std::pow(a, N + 1)) / (1 - a), H = (1 - std::pow(b, N + 1)) / (1 - b);
             // w is the reciprocal of 2N + 2 − G − H, and K is kd scaled by w.
             const double w = 1 / (2 * N + 2 - G - H), K = w * p["kd"];
             // Root of the discriminant of the c3/c4/K balance.
             const double s = std::sqrt(std::pow(K + c4 - c3, 2) + 4 * c3 * K);
             // keff as the written formula states it.
             const double keff = p["kcat"] * 2 * c3 * w / (K + c3 + c4 + s);
             // Same exponential form as Model1, with keff in place of k.
             return p["i0"] * std::exp(keff * (std::pow(a, n) + std::pow(b, N - n + 1) - 2) * x[0]);
         }},
        {"kivar-Model20", "q = 2·c3·w/(K + c3 + c4 + s)",
         [](const Xs& x, Pars& p) {
             // As Model10 but with one base a for both ends.
             const double a = p["a"], N = x[1], n = x[2], c3 = x[3], c4 = x[4];
             // 2·(N + 1 − G) with G the geometric sum of a, so w matches Model10 with b = a.
             const double w = 1 / (2 * (N + 1 - (1 - std::pow(a, N + 1)) / (1 - a))), K = w * p["kd"];
             // q is keff without kcat, since two separate rates follow.
             const double s = std::sqrt(std::pow(K + c4 - c3, 2) + 4 * c3 * K), q = 2 * c3 * w / (K + c3 + c4 + s);
             // kcat1 acts on the a^n term and kcat2 on the a^(N−n+1) term.
             return p["i0"] * std::exp(q * (p["kcat1"] * (std::pow(a, n) - 1) + p["kcat2"] * (std::pow(a, N - n + 1) - 1)) * x[0]);
         }},
        {"kivar-alt-Sig", "exp(dh/R·(1/tm − 1/T))",
         [](const Xs& x, Pars& p) {
             // At T = tm the exponent is 0 and e = 1.
             const double e = std::exp(p["dh"] / 1.987 * (1 / p["tm"] - 1 / x[0]));
             // With e = 1 the result is (bn + bd)/2, halfway between the two baselines.
             return (p["bn"] + p["bd"] * e) / (1 + e);
         }},
        {"kivar-alt-Sig_boltz", "f = a2 + (a1 − a2)/(1 + exp((x − tm)/m))",
         [](const Xs& x, Pars& p) { return p["a2"] + (p["a1"] - p["a2"]) / (1 + std::exp((x[0] - p["tm"]) / p["m"])); }},
        {"kivar-alt-2Exp3", "f = a·exp(b·x) + |1 − a|·exp(e·x) + f",
         [](const Xs& x, Pars& p) {
             // The second amplitude is |1 − a|, so it is never negative.
             return p["a"] * std::exp(p["b"] * x[0]) + std::fabs(1 - p["a"]) * std::exp(p["e"] * x[0]) + p["f"];
         }},
        {"kivar-alt-SIRE", "f = a·(1 − 2·exp(b·x))",
         [](const Xs& x, Pars& p) { return p["a"] * (1 - 2 * std::exp(p["b"] * x[0])); }},
        {"kivar-alt-R1RHO_CONST", "sin²θ = ω1²/(ω1² + o²)",
         [](const Xs& x, Pars& p) {
             // Plain lock: field from x[0], offset from x[1].
             const Lock L = plainLock(x);
             const double s = sin2(L.w1, L.o);
             // With no exchange term, an offset of 0 gives s = 1 and the result R20.
             return p["R1"] * (1 - s) + p["R20"] * s;
         }},
        {"kivar-alt-R1RHO_LONDON", "(R20 + phi·f²·kex/(ω1² + o² + kex²))·sin²θ",
         [](const Xs& x, Pars& p) { return london(plainLock(x), p); }},
        {"kivar-alt-R1RHO_LONDON_OFF", "(R20 + phi·f²·kex/(ω1² + o² + kex²))·sin²θ",
         [](const Xs& x, Pars& p) { return london(offLock(x), p); }},
        {"kivar-alt-R1RHO_LONDON_ON", "R1rho = R20 + phi·f²·kex/(ω1² + kex²)",
         [](const Xs& x, Pars& p) {
             // Field 2·pi·x[0] with f from x[3]; no tilt and no R1 term.
             return p["R20"] + p["phi"] * x[3] * x[3] * p["kex"] / (std::pow(2 * pi * x[0], 2) + p["kex"] * p["kex"]);
         }},
        {"kivar-alt-R1RHO_KAY", "a = (1 − pB)·d − o", [](const Xs& x, Pars& p) { return kay(plainLock(x), p); }},
        {"kivar-alt-R1RHO_KAY_OFF", "a = (1 − pB)·d − o", [](const Xs& x, Pars& p) { return kay(offLock(x), p); }},
        {"kivar-alt-R1RHO_KAY_ON", "R1rho = R20 + pB·d²·kex/(((1 − pB)·d)² + ω1² + kex²)",
         [](const Xs& x, Pars& p) {
             const double d = x[3] * p["dw"], w1 = 2 * pi * x[0];
             // On resonance the offset drops out of a, leaving (1 − pB)·d.
             return p["R20"] + p["pB"] * d * d * p["kex"] / (std::pow((1 - p["pB"]) * d, 2) + w1 * w1 + p["kex"] * p["kex"]);
         }},
        {"kivar-alt-R1RHO_PALMER02", "K = EA·EB/E + kex²", [](const Xs& x, Pars& p) { return palmer(plainLock(x), p, false); }},
        {"kivar-alt-R1RHO_PALMER02_OFF", "K = EA·EB/E + kex²", [](const Xs& x, Pars& p) { return palmer(offLock(x), p, false); }},
        {"kivar-alt-R1RHO_PALMER02_ON", "R1rho = R20 + pA·pB·d²·kex/(kex² + ω1²·(d² + ω1²)/((pB·d)² + ω1²))",
         [](const Xs& x, Pars& p) {
             const double d = x[3] * p["dw"], w2 = std::pow(2 * pi * x[0], 2), pB = p["pB"], kex = p["kex"];
             // (1 − pB)·pB·d² is P; the field and shift terms follow the written formula.
             return p["R20"] + (1 - pB) * pB * d * d * kex / (kex * kex + w2 * (d * d + w2) / (pB * d * pB * d + w2));
         }},
        {"kivar-alt-R1RHO_PALMER05", "P·sin²θ·(1 + 2·kex²·(pA·EA + pB·EB)/(kex²·E + EA·EB))",
         [](const Xs& x, Pars& p) { return palmer(plainLock(x), p, true); }},
        {"kivar-alt-R1RHO_PALMER05_OFF", "P·sin²θ·(1 + 2·kex²·(pA·EA + pB·EB)/(kex²·E + EA·EB))",
         [](const Xs& x, Pars& p) { return palmer(offLock(x), p, true); }},
        {"kivar-alt-R1RHO_PALMER05_ON", "EA = ω1², EB = d² + ω1², E = (pB·d)² + ω1²",
         [](const Xs& x, Pars& p) {
             const double d = x[3] * p["dw"], w2 = std::pow(2 * pi * x[0], 2), pB = p["pB"], pA = 1 - pB, kex = p["kex"];
             // The three squared fields with the offset set to 0.
             const double EA = w2, EB = d * d + w2, E = pB * d * pB * d + w2, P = pA * pB * d * d;
             // The 2005 correction appears here without a sin²θ factor.
             const double K = EA * EB / E + kex * kex - P * (1 + 2 * kex * kex * (pA * EA + pB * EB) / (E * kex * kex + EA * EB));
             // Only R20 plus the exchange term; there is no R1 share.
             return p["R20"] + kex * P / K;
         }},
    };
    // Returned by reference to the static list.
    return all;
}

}  // namespace

TEST(ModelFormulas, EachWrittenClosedFormulaGivesItsExamplesValue)
{
    // The document is read once; every case looks up its entry in it.
    const std::string doc = sourceFile("docs/models.md");
    for (const Case& c : cases()) {
        Example e = exampleOf(doc, c.anchor);
        // ASSERT stops at the first missing entry, since the checks below would read an empty
        // example.
        ASSERT_FALSE(e.text.empty()) << c.anchor << ": no such entry";
        // EXPECT lets the numeric check still run when the written text differs.
        EXPECT_NE(e.text.find(c.written), std::string::npos) << c.anchor << " does not state: " << c.written;
        ASSERT_FALSE(std::isnan(e.y)) << c.anchor << ": no example";
        // e.p is passed by non-const reference, so a formula may add zero entries for missing
        // names.
        const double f = c.formula(e.x, e.p);
        // y is written with six significant digits.
        EXPECT_NEAR(f, e.y, 6e-6 * std::fabs(e.y) + 1e-12) << c.anchor;
    }
}
