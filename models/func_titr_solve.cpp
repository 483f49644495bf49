// Equilibrium solvers of the titration schemes and eigenvalue tracking.
//
// Every scheme's mass balance is a polynomial P(F) = (F - A)*T(F) + B*F*U(F)
// in the free concentration F of the observed species. The closed forms
// (trigonometric cubic, Ferrari's quartic) give the candidate roots; a
// bracketed Newton iteration on the factored form, which keeps its digits
// where the expanded coefficients cancel (tight binding, near equivalence),
// returns the chosen root to full precision. Where T and U have no negative
// coefficient, P(0) <= 0 <= P(A) and exactly one root lies in [0, A]; the
// two-path scheme with unequal weights (i != b) can have two there, so its
// root is chosen among the closed form's candidates and polished inside a
// bracket that holds no other root.
#include "func_titr_solve.h"

#include <cmath>
#include <complex>
#include <limits>

#include "BracketedRoot.h"
#include "LinearAlgebra.h"

int titr_branch = 0;

namespace {

using cplx = std::complex<double>;

const double INF = std::numeric_limits<double>::infinity();
const double SQRT3 = 1.7320508075688772;

// Square root of w with real part >= 0 and the sign of Im w on the imaginary part.
cplx csq(cplx w)
{
    double r = std::abs(w);
    double re = std::sqrt((w.real() + r) * 0.5);
    double im = std::sqrt((r - w.real()) * 0.5);
    if (w.imag() < 0) im = -im;
    return {re, im};
}

// The root in [0, total] of a balance with exactly one root there.
template <typename Poly>
double physicalRoot(Poly poly, double total, double guess)
{
    return rootInBracket(poly, 0.0, total, guess);
}

// Candidate roots of a balance polynomial in the closed form's order.
struct Candidates {
    double re[4];
    double im[4];
    int n = 0;
    void add(double r, double i)
    {
        re[n] = r;
        im[n] = i;
        ++n;
    }
};

bool nearlyReal(double im, double A) { return std::fabs(im) < 0.001 * A; }

// The first candidate that passes as a free concentration of A: real within
// 0.001 A and in [0, 1.000001 A]; -1 when none does.
int firstPhysical(const Candidates& c, double A)
{
    for (int k = 0; k < c.n; ++k)
        if (nearlyReal(c.im[k], A) && c.re[k] >= 0 && c.re[k] <= 1.000001 * A) return k;
    return -1;
}

// Candidate k polished on the factored balance inside [0, 2 max(x, A)]
// narrowed to halfway towards the nearest other real candidates, so that
// the bracket holds this root only; +infinity when that bracket shows no
// sign change (the closed form too far off, or a double root).
template <typename Poly>
double polishCandidate(Poly poly, const Candidates& c, int k, double A)
{
    const double x = c.re[k];
    double lo = 0.0, hi = 2.0 * std::fmax(x, A);
    for (int j = 0; j < c.n; ++j) {
        if (j == k || !nearlyReal(c.im[j], A)) continue;
        if (c.re[j] == x) return INF;
        double half = 0.5 * (x + c.re[j]);
        if (c.re[j] < x)
            lo = std::fmax(lo, half);
        else
            hi = std::fmin(hi, half);
    }
    return rootInBracket(poly, lo, hi, x);
}

// The free concentration of a balance whose closed form gave the candidates
// c: the first that passes, polished. Where the closed form has lost too
// many digits to bracket it (tight binding) or passes none, the root where
// the balance changes sign over [0, A]; then the candidate as it stands.
template <typename Poly>
double chooseRoot(Poly poly, const Candidates& c, double A)
{
    int k = firstPhysical(c, A);
    double F = k >= 0 ? polishCandidate(poly, c, k, A) : INF;
    if (std::isfinite(F)) return F;
    F = physicalRoot(poly, A, k >= 0 ? c.re[k] : 0.5 * A);
    if (std::isfinite(F) || k < 0) return F;
    return c.re[k];
}

// Roots of x^2 + beta*x + C with real coefficients into roots[0..3] (re, im pairs).
void realQuadratic(double beta, double C, double* roots)
{
    double delta = beta * beta - 4.0 * C;
    if (delta == 0.0) {
        roots[0] = roots[2] = -beta / 2;
        roots[1] = roots[3] = 0.0;
    } else if (delta < 0.0) {
        double im = std::sqrt(-delta) / 2;
        roots[0] = roots[2] = -beta / 2;
        roots[1] = im;
        roots[3] = -im;
    } else {
        double sq = std::sqrt(delta) / 2;
        roots[0] = -beta / 2 + sq;
        roots[2] = -beta / 2 - sq;
        roots[1] = roots[3] = 0.0;
    }
}

// Roots of x^2 + (h + i*mu)*x + (y + i*nu) into roots[0..3].
void complexQuadratic(double h, double mu, double y, double nu, double* roots)
{
    double P = h * h - mu * mu - 4.0 * y;
    double Q = 2.0 * h * mu - 4.0 * nu;
    double R = std::sqrt(P * P + Q * Q);
    double sre = std::sqrt((P + R) / 2);
    double sim = std::sqrt((R - P) / 2);
    if (Q < 0) sim = -sim;
    roots[0] = (sre - h) / 2;
    roots[1] = (sim - mu) / 2;
    roots[2] = (-h - sre) / 2;
    roots[3] = (-mu - sim) / 2;
}

double setResidual(double a3, double a2, double a1, double a0, const double* set)
{
    double sum = 0.0;
    for (int k = 0; k < 4; ++k) sum += quartic_abs(a3, a2, a1, a0, set[2 * k], set[2 * k + 1]);
    return sum;
}

// Ferrari factorisation over the real resolvent roots in y.
void quartic_factor_a(double a3, double a2, double a1, double a0, const double y[4],
                      double roots[24], double residual[3])
{
    double h = a3 / 2;
    int sets = y[3] != 0.0 ? 1 : 3;
    for (int j = 0; j < sets; ++j) {
        double yy = y[j];
        double M2 = 2.0 * yy + a3 * a3 / 4 - a2;
        double N2 = yy * yy - a0;
        bool complexSet = M2 < 0.0;
        if (complexSet) {
            M2 = -M2;
            N2 = -N2;
        }
        double m = std::sqrt(M2), n = std::sqrt(N2);
        double t = a3 * yy - a1;
        if ((t >= 0 && m * n < 0) || (t < 0 && m * n > 0)) m = -m;
        double* set = roots + 8 * j;
        if (!complexSet) {
            realQuadratic(h + m, yy + n, set);
            realQuadratic(h - m, yy - n, set + 4);
        } else {
            complexQuadratic(h, -m, yy, n, set);
            complexQuadratic(h, m, yy, -n, set + 4);
        }
        residual[j] = setResidual(a3, a2, a1, a0, set);
    }
}

// Ferrari factorisation over the complex resolvent root y[1] + i*y[3], into set j.
void quartic_factor_b(double a3, double a2, double a1, double a0, const double y[4],
                      double roots[24], double residual[3], int j)
{
    double h = a3 / 2;
    cplx yy(y[1], y[3]);
    cplx m = csq(2.0 * yy + a3 * a3 / 4 - a2);
    cplx n = csq(yy * yy - a0);
    double t = y[1] * a3 - a1;
    double mn = (m * n).real();
    if ((t >= 0 && mn < 0) || (t < 0 && mn > 0)) m = -m;
    double* set = roots + 8 * j;
    for (int half = 0; half < 2; ++half) {
        cplx beta = half == 0 ? h + m : h - m;
        cplx C = half == 0 ? yy + n : yy - n;
        cplx sigma = csq(beta * beta - 4.0 * C);
        cplx r1 = (sigma - beta) / 2.0, r2 = (-beta - sigma) / 2.0;
        set[4 * half] = r1.real();
        set[4 * half + 1] = r1.imag();
        set[4 * half + 2] = r2.real();
        set[4 * half + 3] = r2.imag();
    }
    residual[j] = setResidual(a3, a2, a1, a0, set);
}

// Coefficients of T(F) = T0 + T1 F + T2 F^2 + T3 F^3 and U(F) = U0 + U1 F + U2 F^2
// of the two-path scheme.
struct QuarticBalance {
    double T[4];
    double U[3];
    double A, B;

    // P(F) = (F - A)*T(F) + B*F*U(F) and its derivative.
    double operator()(double F, double& dP) const
    {
        double t = ((T[3] * F + T[2]) * F + T[1]) * F + T[0];
        double dt = (3.0 * T[3] * F + 2.0 * T[2]) * F + T[1];
        double u = (U[2] * F + U[1]) * F + U[0];
        double du = 2.0 * U[2] * F + U[1];
        dP = t + (F - A) * dt + B * (u + F * du);
        return (F - A) * t + B * F * u;
    }
};

QuarticBalance quarticBalance(double kon1, double koff1, double kon2, double koff2, double k12,
                              double k21, double A, double B, double i, double b)
{
    QuarticBalance q;
    q.A = A;
    q.B = B;
    double ib = i + b;
    q.T[0] = ib * (koff1 * koff2 * (k12 * b * b + k21 * i * i) +
                   koff1 * koff2 * (koff1 + koff2) * i * b + koff1 * koff1 * k21 * i * i +
                   koff2 * koff2 * k12 * b * b);
    q.T[1] = kon1 * koff1 * koff2 * i * ib * ib + 2 * kon1 * koff1 * k12 * i * i * b +
             kon1 * koff1 * k21 * i * i * ib + kon1 * koff1 * koff1 * i * i * (i - b) +
             2 * kon1 * koff2 * k12 * i * b * b + kon1 * koff2 * k21 * i * i * ib +
             kon1 * koff2 * koff2 * i * b * ib + kon2 * koff1 * koff2 * b * ib * ib +
             kon2 * koff1 * k12 * b * b * ib + 2 * kon2 * koff1 * k21 * i * i * b +
             kon2 * koff1 * koff1 * i * b * ib + kon2 * koff2 * k12 * b * b * ib +
             2 * kon2 * koff2 * k21 * i * b * b + kon2 * koff2 * koff2 * b * b * (b - i);
    q.T[2] = kon1 * kon2 * koff1 * i * b * (b + 3 * i) + kon1 * kon2 * koff2 * i * b * (3 * b + i) +
             2 * kon1 * kon2 * k12 * i * b * b + 2 * kon1 * kon2 * k21 * i * i * b +
             kon1 * kon1 * koff1 * i * i * (i - b) + kon1 * kon1 * koff2 * i * i * ib +
             2 * kon1 * kon1 * k12 * i * i * b + kon2 * kon2 * koff1 * b * b * ib +
             kon2 * kon2 * koff2 * b * b * (b - i) + 2 * kon2 * kon2 * k21 * i * b * b;
    q.T[3] = 2 * kon1 * kon2 * i * b * (kon2 * b + kon1 * i);
    double inner = (koff1 + koff2) * (k12 * b * b + k21 * i * i);
    q.U[0] = ib * (kon1 * i * (koff1 * koff2 * i * b + inner + koff2 * koff2 * i * b) +
                   kon2 * b * (koff1 * koff2 * i * b + inner + koff1 * koff1 * i * b));
    q.U[1] = 2 * kon1 * kon2 * (koff1 + koff2) * i * b * (i * i + i * b + b * b) +
             2 * kon1 * kon2 * k12 * i * b * b * ib + 2 * kon1 * kon2 * k21 * i * i * b * ib +
             kon1 * kon1 * koff1 * i * i * i * (i - b) + kon1 * kon1 * koff2 * i * i * i * ib +
             2 * kon1 * kon1 * k12 * i * i * b * ib + kon2 * kon2 * koff1 * b * b * b * ib +
             kon2 * kon2 * koff2 * b * b * b * (b - i) + 2 * kon2 * kon2 * k21 * i * b * b * ib;
    q.U[2] = 2 * kon1 * kon2 * i * b * ib * (kon2 * b + kon1 * i);
    return q;
}

// Coefficients c[k] of F^k in the expanded balance.
void expandedBalance(const QuarticBalance& q, double c[5])
{
    double A = q.A, B = q.B;
    c[4] = q.T[3];
    c[3] = q.T[2] - A * q.T[3] + B * q.U[2];
    c[2] = q.T[1] - A * q.T[2] + B * q.U[1];
    c[1] = q.T[0] - A * q.T[1] + B * q.U[0];
    c[0] = -A * q.T[0];
}

// Ferrari's method on the monic quartic of k: the four roots of the set with
// the smallest residual; none when no set has a finite residual.
void ferrariCandidates(const double k[5], Candidates& c)
{
    double a3 = k[3] / k[4], a2 = k[2] / k[4], a1 = k[1] / k[4], a0 = k[0] / k[4];
    double y[4];
    solve_cubic(y, 8.0, -4.0 * a2, 2.0 * a3 * a1 - 8.0 * a0, 4.0 * a2 * a0 - a3 * a3 * a0 - a1 * a1);
    double roots[24];
    double residual[3] = {INF, INF, INF};
    if (y[3] != 0.0) {
        quartic_factor_a(a3, a2, a1, a0, y, roots, residual);
        quartic_factor_b(a3, a2, a1, a0, y, roots, residual, 1);
        y[3] = -y[3];
        quartic_factor_b(a3, a2, a1, a0, y, roots, residual, 2);
    } else {
        quartic_factor_a(a3, a2, a1, a0, y, roots, residual);
    }
    int chosen = 0;
    double best = std::isfinite(residual[0]) ? residual[0] : INF;
    for (int j = 1; j < 3; ++j)
        if (residual[j] < best) {
            best = residual[j];
            chosen = j;
        }
    if (!std::isfinite(best)) return;
    const double* set = roots + 8 * chosen;
    for (int r = 0; r < 4; ++r) c.add(set[2 * r], set[2 * r + 1]);
}

// Roots of the balance without its quartic term, in closed form: the cubic,
// quadratic or linear balance that remains when kon2 = 0 (the second path
// switched off), and the balance's other roots where kon2 is so small that
// its own fourth root lies far beyond A.
void lowerDegreeCandidates(const double k[5], Candidates& c)
{
    double c3 = k[3], c2 = k[2], c1 = k[1], c0 = k[0];
    if (c3 != 0.0) {
        double out[4];
        solve_cubic(out, c3, c2, c1, c0);
        c.add(out[0], 0.0);
        c.add(out[1], out[3]);
        c.add(out[2], -out[3]);
    } else if (c2 != 0.0) {
        double delta = c1 * c1 - 4.0 * c2 * c0;
        if (delta >= 0.0) {
            // Both roots without cancellation.
            double h = -0.5 * (c1 + std::copysign(std::sqrt(delta), c1));
            c.add(h / c2, 0.0);
            c.add(h != 0.0 ? c0 / h : 0.0, 0.0);
        } else {
            double im = std::sqrt(-delta) / (2.0 * std::fabs(c2));
            c.add(-c1 / (2.0 * c2), im);
            c.add(-c1 / (2.0 * c2), -im);
        }
    } else if (c1 != 0.0) {
        c.add(-c0 / c1, 0.0);
    }
}

}  // namespace

double quartic_abs(double a3, double a2, double a1, double a0, double x, double y)
{
    if (y == 0.0) return std::fabs((((x + a3) * x + a2) * x + a1) * x + a0);
    double x2 = x * x, y2 = y * y;
    double re = x2 * x2 - 6 * x2 * y2 + y2 * y2 + a3 * (x2 * x - 3 * x * y2) + a2 * (x2 - y2) +
                a1 * x + a0;
    double im = 4 * (x2 * x * y - x * y2 * y) + a3 * (3 * x2 * y - y2 * y) + 2 * a2 * x * y + a1 * y;
    return std::sqrt(re * re + im * im);
}

void solve_cubic(double out[4], double a, double b, double c, double d)
{
    double s = b / (3 * a);
    double ca = c / a;
    double q = ca / 3 - s * s;
    double r = 2 * s * s * s - ca * s + d / a;
    double D = 4 * q * q * q + r * r;
    if (r == 0 && q == 0 && D == 0) {
        out[0] = out[1] = out[2] = -std::cbrt(d / a);
        out[3] = 0.0;
    } else if (D <= 0) {
        double m = std::sqrt(-q * q * q);
        // Rounding may push the cosine just past +-1 near a double root.
        double cosine = std::fmax(-1.0, std::fmin(1.0, -r / (2 * m)));
        double theta = std::acos(cosine);
        double t = std::cbrt(m);
        double c3 = std::cos(theta / 3), s3 = std::sin(theta / 3);
        out[0] = 2 * t * c3 - s;
        out[1] = -t * (c3 + SQRT3 * s3) - s;
        out[2] = -t * (c3 - SQRT3 * s3) - s;
        out[3] = 0.0;
    } else {
        double sd = std::sqrt(D);
        double u = std::cbrt((sd - r) / 2), v = std::cbrt((-r - sd) / 2);
        out[0] = u + v - s;
        out[1] = out[2] = -(u + v) / 2 - s;
        out[3] = (u - v) / 2 * SQRT3;
    }
}

double solve_quartic(double kon1, double koff1, double kon2, double koff2, double k12,
                     double k21, double A, double B, double i, double b)
{
    QuarticBalance q = quarticBalance(kon1, koff1, kon2, koff2, k12, k21, A, B, i, b);
    if (!std::isfinite(q.T[3])) return INF;
    double k[5];
    expandedBalance(q, k);
    // Ferrari's formulas lose the roots near [0, A] when the quartic term
    // is lost in the others there (kon2 -> 0); the lower-degree candidates
    // are as good, and the polishing keeps the quartic term.
    double lower = ((std::fabs(k[3]) * A + std::fabs(k[2])) * A + std::fabs(k[1])) * A + std::fabs(k[0]);
    Candidates c;
    if (std::fabs(k[4]) * A * A * A * A > 1e-8 * lower)
        ferrariCandidates(k, c);
    else
        lowerDegreeCandidates(k, c);
    return chooseRoot(q, c, A);
}

TwoPathSpecies two_path_species(double kon1, double koff1, double kon2, double koff2,
                                double k12, double k21, double i, double b)
{
    TwoPathSpecies s;
    double ib = i * b, k1 = kon1 + kon2;
    s.Q[0] = (k12 * b * b + koff1 * ib) * koff2 * koff2 +
             (koff1 * koff1 * ib + (k21 * i * i + k12 * b * b) * koff1) * koff2 +
             koff1 * koff1 * k21 * i * i;
    s.Q[1] = ((k12 * ib + k21 * i * i) * koff1 + ib * koff2 * koff2 +
              (2 * ib * koff1 + k21 * i * i + k12 * b * b) * koff2) * kon1 +
             ((k21 * ib + 2 * ib * koff1 + k12 * b * b) * koff2 + koff1 * koff1 * ib +
              (k21 * i * i + k12 * b * b) * koff1) * kon2;
    s.Q[2] = (2 * ib * (koff1 + koff2) + k21 * i * i + k12 * b * b) * kon1 * kon2 +
             (koff1 + k21) * ib * kon2 * kon2 + (koff2 + k12) * ib * kon1 * kon1;
    s.Q[3] = ib * kon1 * kon2 * k1;
    s.Na[0] = (ib * koff2 * koff2 + (ib * koff1 + i * i * k21) * koff2 + i * i * k21 * koff1) * kon1 +
              ib * k21 * (koff1 + koff2) * kon2;
    s.Na[1] = ib * koff2 * kon1 * k1;
    s.Nb[0] = ib * k12 * (koff1 + koff2) * kon1 +
              ((ib * koff1 + b * b * k12) * koff2 + ib * koff1 * koff1 + b * b * k12 * koff1) * kon2;
    s.Nb[1] = ib * koff1 * kon2 * k1;
    s.Nc[0] = ib * k21 * kon2 * kon2 + (ib * (koff1 + koff2) + i * i * k21 + b * b * k12) * kon1 * kon2 +
              ib * k12 * kon1 * kon1;
    s.Nc[1] = ib * kon1 * kon2 * k1;
    // Q1 - Na0 - Nb0 without its cancellation (the F^2 and F^3 terms cancel exactly).
    s.free1 = b * k12 * koff2 * kon1 * (b - i) + i * k21 * koff1 * kon2 * (i - b) + ib * koff1 * koff2 * k1;
    return s;
}

namespace {

// The species balance (F - A) Q(F) + B F W(F) with W = i Na + b Nb + (i + b) F Nc,
// as a QuarticBalance; where Q0 = 0 (koff2 = k21 = 0) F = 0 is a root whose
// species are 0/0, and the balance is divided by F.
struct SpeciesBalance {
    QuarticBalance q;
    bool deflated;

    double operator()(double F, double& dP) const
    {
        if (!deflated) return q(F, dP);
        const double* T = q.T;
        const double* U = q.U;
        double t = (T[3] * F + T[2]) * F + T[1], dt = 2.0 * T[3] * F + T[2];
        double u = (U[2] * F + U[1]) * F + U[0], du = 2.0 * U[2] * F + U[1];
        dP = t + (F - q.A) * dt + q.B * du;
        return (F - q.A) * t + q.B * u;
    }

    // Coefficients c[k] of F^k of the balance as evaluated.
    void expanded(double c[5]) const
    {
        expandedBalance(q, c);
        if (!deflated) return;
        for (int k = 0; k < 4; ++k) c[k] = c[k + 1];
        c[4] = 0.0;
    }
};

SpeciesBalance speciesBalance(const TwoPathSpecies& s, double A, double B, double i, double b)
{
    SpeciesBalance sb;
    sb.q.A = A;
    sb.q.B = B;
    for (int k = 0; k < 4; ++k) sb.q.T[k] = s.Q[k];
    sb.q.U[0] = i * s.Na[0] + b * s.Nb[0];
    sb.q.U[1] = i * s.Na[1] + b * s.Nb[1] + (i + b) * s.Nc[0];
    sb.q.U[2] = (i + b) * s.Nc[1];
    sb.deflated = s.Q[0] == 0.0;
    return sb;
}

// Largest F at which the free titrant, B (Q0 + free1 F)/Q(F), is not negative.
double titrantLimit(const TwoPathSpecies& s)
{
    return s.free1 < 0.0 ? s.Q[0] / -s.free1 : INF;
}

}  // namespace

double solve_two_path(double kon1, double koff1, double kon2, double koff2, double k12,
                      double k21, double A, double B, double i, double b, double share)
{
    return solve_two_path(two_path_species(kon1, koff1, kon2, koff2, k12, k21, i, b), kon1, koff1,
                          kon2, koff2, k12, k21, A, B, i, b, share);
}

double solve_two_path(const TwoPathSpecies& s, double kon1, double koff1, double kon2,
                      double koff2, double k12, double k21, double A, double B, double i,
                      double b, double share)
{
    if (A == 0.0) return 0.0;   // nothing to bind: the limit A -> 0
    // With equal weights the species balance is solve_quartic's, with a
    // single root in [0, A] and a free titrant that cannot be negative.
    if (i == b && s.Q[0] != 0.0) return solve_quartic(kon1, koff1, kon2, koff2, k12, k21, A, B, i, b);
    SpeciesBalance sb = speciesBalance(s, A, B, i, b);
    if (!std::isfinite(sb.q.T[3]) || !std::isfinite(sb.q.U[2])) return INF;
    double k[5];
    sb.expanded(k);
    double lower = ((std::fabs(k[3]) * A + std::fabs(k[2])) * A + std::fabs(k[1])) * A + std::fabs(k[0]);
    Candidates c;
    if (!sb.deflated && std::fabs(k[4]) * A * A * A * A > 1e-8 * lower)
        ferrariCandidates(k, c);
    else
        lowerDegreeCandidates(k, c);
    const double top = std::fmin(A, titrantLimit(s) * (1.0 + 1e-9));
    double best = INF, bestDistance = INF;
    auto consider = [&](double F) {
        if (!(F > 0.0 || (F == 0.0 && !sb.deflated)) || !(F <= top)) return;
        double distance = std::fabs(F / A - share);
        if (distance < bestDistance) {
            best = F;
            bestDistance = distance;
        }
    };
    for (int j = 0; j < c.n; ++j)
        if (nearlyReal(c.im[j], A) && c.re[j] >= -0.001 * A && c.re[j] <= 1.000001 * top)
            consider(polishCandidate(sb, c, j, A));
    if (std::isfinite(best)) return best;
    // The closed form too far off to bracket its roots: the sign change over
    // the physical range, if any.
    consider(rootInBracket(sb, 0.0, top, share * A));
    if (std::isfinite(best) || !sb.deflated) return best;
    // Without a way back (koff2 = k21 = 0) the titrant may bind all of A:
    // the limit F -> 0 of the balance with koff2, k21 -> 0, where the bound
    // A is shared as the species' numerators at F = 0 (see two_path_species).
    double W0 = sb.q.U[0];
    bool allBound = B * W0 >= A * s.Q[1] && B * W0 >= A * (s.Na[0] + s.Nb[0]);
    return allBound ? 0.0 : INF;
}

double solve_cubic_trig(double kon1, double koff1, double k12, double k21, double A, double B,
                        double i, double b)
{
    double a = b * k12 * kon1 * kon1;
    double bq = kon1 * kon1 * k12 * b * B * (i + b) - b * k12 * kon1 * kon1 * A +
                (k21 * i + b * k12) * koff1 * kon1;
    double c = kon1 * koff1 * B * (i * i * k21 + k12 * b * b) -
               (i * k21 + b * k12) * koff1 * kon1 * A + k21 * i * koff1 * koff1;
    double d = -i * k21 * koff1 * koff1 * A;
    double guess = std::numeric_limits<double>::quiet_NaN();
    if (a != 0.0) {
        double s = bq / (3 * a);
        double q = (c / a) / 3 - s * s;
        double r = 2 * s * s * s - (c / a) * s + d / a;
        double m = std::sqrt(-q * q * q);
        guess = 2 * std::cbrt(m) * std::cos(std::acos(-r / (2 * m)) / 3) - s;
    } else if (bq != 0.0) {
        // k12 = 0: the quadratic bq F^2 + c F + d, its non-negative root.
        double disc = std::sqrt(c * c - 4 * bq * d);
        guess = c >= 0 ? -2 * d / (c + disc) : (disc - c) / (2 * bq);
    } else if (c != 0.0) {
        guess = -d / c;
    }
    // P(F) = (F - A)*T(F) + B*F*U(F) with T the species denominator.
    double t2 = b * k12 * kon1 * kon1, t1 = (k21 * i + b * k12) * koff1 * kon1,
           t0 = k21 * i * koff1 * koff1;
    double u1 = kon1 * kon1 * k12 * b * (i + b), u0 = kon1 * koff1 * (i * i * k21 + k12 * b * b);
    auto balance = [=](double F, double& dP) {
        double t = (t2 * F + t1) * F + t0, dt = 2 * t2 * F + t1;
        double u = u1 * F + u0;
        dP = t + (F - A) * dt + B * (u + F * u1);
        return (F - A) * t + B * F * u;
    };
    if (t0 != 0.0) return physicalRoot(balance, A, guess);
    // k21 = 0: F = 0 solves the balance with every species 0/0; the
    // physical root is that of the balance divided by F, and past
    // equivalence (B u0 >= A t1) its limit F -> 0 as k21 -> 0, where every A
    // is bound.
    auto deflated = [=](double F, double& dP) {
        double t = t2 * F + t1, u = u1 * F + u0;
        dP = t + (F - A) * t2 + B * u1;
        return (F - A) * t + B * u;
    };
    double F = physicalRoot(deflated, A, guess);
    return std::isfinite(F) || !(B * u0 >= A * t1) ? F : 0.0;
}

double free_bind2l(double K, double A, double B)
{
    double out[4];
    solve_cubic(out, K * K, K * (2 * K * B + 1 - K * A), K * B + 1 - K * A, -A);
    double guess = INF;
    auto acceptable = [A](double F) { return F >= 0 && F <= A + 1e-30; };
    if (acceptable(out[0]))
        guess = out[0];
    else if (out[3] == 0.0 && acceptable(out[1]))
        guess = out[1];
    else if (out[3] == 0.0 && acceptable(out[2]))
        guess = out[2];
    // The same balance in factored form: (F - A)(K^2F^2 + KF + 1) + B F (2K^2 F + K).
    auto balance = [=](double F, double& dP) {
        double t = (K * K * F + K) * F + 1, dt = 2 * K * K * F + K;
        double u = 2 * K * K * F + K;
        dP = t + (F - A) * dt + B * (u + F * 2 * K * K);
        return (F - A) * t + B * F * u;
    };
    return physicalRoot(balance, A, guess);
}

double free_sites(double D, double q)
{
    double s = std::sqrt(D * D + 4 * q);
    return D > 0 ? 2 * q / (D + s) : (s - D) / 2;
}

namespace {

// Eigenvalues of the 2 x 2 complex matrix M = [[a, b], [c, d]] (shared
// layout) in closed form, in the order of the general eigen-solver: with
// m = (a + d)/2, h = (a - d)/2 and D = sqrt(h^2 + bc) taken on the side of h,
// lambda0 = m + D continues a and lambda1 = m - D continues d as the
// coupling bc vanishes. Not a number for a matrix that is not finite.
void eigenvalues2(const double* M, double lambda[4])
{
    for (int k = 0; k < 8; ++k)
        if (!std::isfinite(M[k])) {
            for (int j = 0; j < 4; ++j) lambda[j] = std::numeric_limits<double>::quiet_NaN();
            return;
        }
    cplx a(M[0], M[1]), c(M[2], M[3]), b(M[4], M[5]), d(M[6], M[7]);
    cplx m = 0.5 * (a + d), h = 0.5 * (a - d);
    cplx D = std::sqrt(h * h + b * c);
    if (h.real() * D.real() + h.imag() * D.imag() < 0.0) D = -D;
    cplx l0 = m + D, l1 = m - D;
    lambda[0] = l0.real();
    lambda[1] = l0.imag();
    lambda[2] = l1.real();
    lambda[3] = l1.imag();
}

// The tracking rule over the eigenvalues lambda (n complex values in the
// eigen-solver's order).
double followBranch(int n, const double* lambda, bool changed, double prev[2], double slope[2],
                    double scale, double step)
{
    if (!changed) {
        // A branch index left by a larger matrix falls back to the first eigenvalue.
        int g = titr_branch >= 0 && titr_branch < n ? titr_branch : 0;
        return lambda[idvi(g)] / scale;
    }
    double S[4], G[4], sigma[4], rho[4];
    int choice = titr_branch;
    double best = INF;
    for (int k = 0; k < n; ++k) {
        S[k] = lambda[idvi(k)] / scale;
        G[k] = -lambda[idvr(k)];
        sigma[k] = (S[k] - prev[0]) / step;
        rho[k] = (G[k] - prev[1]) / step;
        double dist = std::fabs(sigma[k] - slope[0]) + std::fabs(rho[k] - slope[1]);
        if (k == 0 ? dist <= std::numeric_limits<double>::max() : dist < best) {
            best = dist;
            choice = k;
        }
    }
    titr_branch = choice;
    if (!std::isfinite(best)) return INF;
    prev[0] = S[choice];
    prev[1] = G[choice];
    slope[0] = sigma[choice];
    slope[1] = rho[choice];
    return S[choice];
}

}  // namespace

double track_eig(int n, double* M, bool changed, double prev[2], double slope[2], double scale,
                 double step)
{
    double lambda[8];
    if (n == 2) {
        eigenvalues2(M, lambda);
    } else {
        double V[32];
        zmat_eig(n, M, V, lambda);
    }
    return followBranch(n, lambda, changed, prev, slope, scale, step);
}

double track_eig3(double* M, bool changed, double prev[2], double slope[2], double scale,
                  double step)
{
    return track_eig(3, M, changed, prev, slope, scale, step);
}

double track_eig4(double* M, bool changed, double prev[2], double slope[2], double scale,
                  double step)
{
    return track_eig(4, M, changed, prev, slope, scale, step);
}
