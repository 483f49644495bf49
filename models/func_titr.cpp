// Titration family: closed-form binding isotherms with analytic derivatives,
// and exchange models that follow one eigenvalue of a 2- to 4-state complex
// exchange matrix along the titration (shift = Im(lambda)/w in ppm).
#include "func_titr.h"

#include <cmath>
#include <limits>

#include "Fatal.h"
#include "FuncLib.h"
#include "LinearAlgebra.h"
#include "func_titr_solve.h"

namespace {

const double INF = std::numeric_limits<double>::infinity();
constexpr double twoPi = 6.28318530717958647692;

void checkA0(double A0)
{
    if (A0 <= 0) fatal("ERROR: A0 should be a positive number.\n");
}

// Complex N x N exchange matrix, zero except where set; (r, c) in the shared
// column-major layout.
template <int N>
struct ZMat {
    double a[2 * N * N] = {};
    void set(int r, int c, double re, double im = 0.0)
    {
        a[idxr(r, c, N)] = re;
        a[idxi(r, c, N)] = im;
    }
};

// Branch memory of each exchange worker, for the whole run.
TrackState bind2State, bind2lState, bind3lState, bind3fState, bind4dState, bind4d3State,
    bind4flState, bind4fl2State, bind4fl3State;

// A worker's branch memory and the shared branch position as plain numbers.
template <TrackState* state>
void trackOut(std::vector<double>& memory)
{
    const TrackState& st = *state;
    memory.assign({st.slope[0], st.slope[1], st.prev[0], st.prev[1], st.step, st.lastB,
                   static_cast<double>(titr_branch), st.share});
}

template <TrackState* state>
void trackIn(const std::vector<double>& memory)
{
    TrackState& st = *state;
    st.slope[0] = memory[0];
    st.slope[1] = memory[1];
    st.prev[0] = memory[2];
    st.prev[1] = memory[3];
    st.step = memory[4];
    st.lastB = memory[5];
    titr_branch = static_cast<int>(memory[6]);
    st.share = memory[7];
}

// Opens a worker call at titrant Bt: a new titrant is a tracked step from the
// worker's previous call. True when the titrant is 0: the branch restarts
// from the free state (shift 0, rate R20) and the value is 0.
bool titrationStep(TrackState& st, double Bt, double R20, bool& changed)
{
    changed = Bt != st.lastB;
    if (changed) {
        st.step = Bt - st.lastB;
        st.lastB = Bt;
    }
    if (st.lastB != 0.0) return false;
    st.prev[0] = 0.0;
    st.prev[1] = R20;
    st.slope[0] = st.slope[1] = 0.0;
    st.share = 1.0;
    return true;
}

double angularField(const Data& point) { return twoPi * point.x[3]; }

template <int N>
double follow(TrackState& st, ZMat<N>& M, bool changed, double w)
{
    return track_eig(N, M.a, changed, st.prev, st.slope, w, st.step);
}

// Finite differences of a tracking worker. The first evaluation (the
// unperturbed point) is a tracked step; every perturbed evaluation then
// leaves the branch memory as that point left it, so a point's value does not
// depend on whether derivatives were asked for.
template <ModelFunc worker, TrackState* state>
struct Tracked {
    static inline bool unperturbed = false;
    static inline TrackState atPoint;
    static inline int branchAtPoint = 0;

    static double call(const Data& point, double* p, std::vector<double>& dyda,
                       const std::vector<bool>& fixed)
    {
        double f = worker(point, p, dyda, fixed);
        if (unperturbed) {
            unperturbed = false;
            atPoint = *state;
            branchAtPoint = titr_branch;
        } else {
            *state = atPoint;
            titr_branch = branchAtPoint;
        }
        return f;
    }
};

template <ModelFunc worker, TrackState* state>
double withTracking(const Data& point, double* p, std::vector<double>& dyda,
                    const std::vector<bool>& fixed)
{
    if (dyda.empty()) return worker(point, p, dyda, fixed);
    using T = Tracked<worker, state>;
    T::unperturbed = true;   // finiteDifferences evaluates the point itself first
    return finiteDifferences(T::call, point, p, dyda, fixed);
}

// --- exchange workers (value only) ---

// A + B <-> AB with bmol sites per titrant.
double titr_bind2(const Data& point, double* p, std::vector<double>&, const std::vector<bool>&)
{
    double kon = p[0], koff = p[1], R20 = p[2], Ddfb = p[3], bmol = p[4];
    double B = point.x[0] * p[6], A = point.x[1] * p[5];
    bool changed;
    if (titrationStep(bind2State, B, R20, changed)) return 0.0;
    double w = angularField(point);
    double Kd = koff / kon;
    double kPrime = kon * free_sites(Kd + A - bmol * B, bmol * B * Kd);
    ZMat<2> M;
    M.set(0, 0, -R20 - kPrime);
    M.set(1, 0, kPrime);
    M.set(0, 1, koff);
    M.set(1, 1, -R20 - koff, Ddfb * w);
    return follow(bind2State, M, changed, w);
}

// A binds a titrant with two sites, one macroscopic constant K = kon/koff
// for both steps: free A (F), A on a singly bound titrant (K L F) and the two
// A of a doubly bound one (2 K^2 L F^2). A doubly bound titrant loses one of
// its A at the total rate koff, each at koff/2: either this A leaves, or the
// other does and this one stays on a singly bound titrant. So the fluxes
// balance in both directions at the shares of the mass balance.
double titr_bind2l(const Data& point, double* p, std::vector<double>&, const std::vector<bool>&)
{
    double kon = p[0], koff = p[1], R20 = p[2], Ddfb = p[3];
    double B = point.x[0] * p[5], A = point.x[1] * p[4];
    bool changed;
    if (titrationStep(bind2lState, B, R20, changed)) return 0.0;
    double w = angularField(point);
    double K = kon / koff;
    double F = free_bind2l(K, A, B);
    if (!std::isfinite(F)) return INF;
    double L = B / ((K * F) * (K * F) + K * F + 1);
    ZMat<3> M;
    M.set(0, 0, -R20 - kon * L - kon * K * L * F);
    M.set(1, 0, kon * L);
    M.set(2, 0, kon * K * L * F);
    M.set(0, 1, koff);
    M.set(1, 1, -R20 - koff - kon * F, Ddfb * w);
    M.set(2, 1, kon * F);
    M.set(0, 2, 0.5 * koff);
    M.set(1, 2, 0.5 * koff);
    M.set(2, 2, -R20 - koff, Ddfb * w);
    return follow(bind2lState, M, changed, w);
}

// A + B <-> AB (intermediate) <-> AB* (bound).
double titr_bind3l(const Data& point, double* p, std::vector<double>&, const std::vector<bool>&)
{
    double kon = p[0], koff = p[1], k12 = p[2], k21 = p[3], R20 = p[4], Ddfb = p[5], Ddfi = p[6],
           bmol = p[7];
    double B = point.x[0] * p[9], A = point.x[1] * p[8];
    bool changed;
    if (titrationStep(bind3lState, B, R20, changed)) return 0.0;
    double w = angularField(point);
    double Kp = (koff / kon) * k21 / (k12 + k21);
    double kPrime = kon * free_sites(Kp + A - bmol * B, B * bmol * Kp);
    // Row r, column c holds the rate from state r to state c.
    ZMat<3> M;
    M.set(0, 0, -R20 - kPrime);
    M.set(0, 1, kPrime);
    M.set(1, 0, koff);
    M.set(1, 1, -R20 - koff - k12, Ddfi * w);
    M.set(1, 2, k12);
    M.set(2, 1, k21);
    M.set(2, 2, -R20 - k21, Ddfb * w);
    return follow(bind3lState, M, changed, w);
}

// A binds two titrant forms (sites) competitively.
double titr_bind3f(const Data& point, double* p, std::vector<double>&, const std::vector<bool>&)
{
    double kon1 = p[0], koff1 = p[1], kon2 = p[2], koff2 = p[3], R20 = p[4], Ddfb = p[5],
           Ddfi = p[6], bmol = p[7], imol = p[8];
    double B = point.x[0] * p[10], A = point.x[1] * p[9];
    bool changed;
    if (titrationStep(bind3fState, B, R20, changed)) return 0.0;
    double w = angularField(point);
    double Ke = 1 / (kon2 / koff2 + kon1 / koff1);
    double n = (bmol * kon1 / koff1 + imol * kon2 / koff2) * Ke;
    double u = free_sites(A + Ke - n * B, n * Ke * B) / n;
    ZMat<3> M;
    M.set(0, 0, -R20 - (bmol * kon1 + imol * kon2) * u);
    M.set(1, 0, kon1 * bmol * u);
    M.set(2, 0, kon2 * imol * u);
    M.set(0, 1, koff1);
    M.set(1, 1, -R20 - koff1, Ddfb * w);
    M.set(0, 2, koff2);
    M.set(2, 2, -R20 - koff2, Ddfi * w);
    return follow(bind3fState, M, changed, w);
}

// Species of the two-path scheme with interconversion at free A = F.
struct Species4 {
    double F, Sa, Sb, Sc, L;
    // Shares of the first (phi1, psi1) and second (phi2, psi2) bound form
    // between its singly bound species and its part of the doubly bound one.
    double phi1, psi1, phi2, psi2;
};

// Shares x/(x + y) and y/(x + y) of a bound form's singly bound part x and
// its part y of the doubly bound species; an empty form (x + y = 0) is the
// limit of one whose singly bound part empties first.
void splitShares(double x, double y, double& phi, double& psi)
{
    bool empty = x + y == 0.0;
    phi = empty ? 0.0 : x / (x + y);
    psi = empty ? 1.0 : y / (x + y);
}

// The shares as F -> 0 of a singly bound part x0 F + x1 F^2 and a doubly
// bound part y1 F^2.
void limitShares(double x0, double x1, double y1, double& phi, double& psi)
{
    if (x0 > 0.0) {
        phi = 1.0;
        psi = 0.0;
    } else {
        splitShares(x1, y1, phi, psi);
    }
}

// Shares from the singly bound species x1, x2 and the doubly bound part y.
void setShares(Species4& s, double x1, double x2, double y)
{
    splitShares(x1, y, s.phi1, s.psi1);
    splitShares(x2, y, s.phi2, s.psi2);
}

// Every A bound where the species' denominator vanishes with F (no way
// back, past equivalence): the limit F -> 0, in which the singly bound
// species share A as their numerators na, nb at F = 0 do and the doubly
// bound one empties.
void allBound(Species4& s, double A, double i, double b, double na, double nb)
{
    double w = i * na + b * nb;
    s.Sa = A * na / w;
    s.Sb = A * nb / w;
    s.Sc = 0.0;
}

// False when no physical free concentration exists. share is the free
// fraction F/A that the series followed last; a changed titrant moves it.
bool species4(const double* p, double A, double B, double i, double b, double& share, bool changed,
              Species4& s)
{
    double kon1 = p[0], koff1 = p[1], kon2 = p[2], koff2 = p[3], k12 = p[4], k21 = p[5];
    bool reduced = kon2 == 0.0 && koff2 == 0.0;
    TwoPathSpecies c{};
    if (!reduced) c = two_path_species(kon1, koff1, kon2, koff2, k12, k21, i, b);
    double F = reduced ? solve_cubic_trig(kon1, koff1, k12, k21, A, B, i, b)
                       : solve_two_path(c, kon1, koff1, kon2, koff2, k12, k21, A, B, i, b, share);
    if (std::fabs(F) > std::numeric_limits<double>::max()) return false;
    if (changed && A > 0.0) share = F / A;
    s.F = F;
    if (reduced) {
        // The common factor i cancelled.
        double Q = kon1 * kon1 * k12 * b * F * F + (k12 * b + i * k21) * koff1 * kon1 * F +
                   i * k21 * koff1 * koff1;
        s.Sa = i * B * k21 * koff1 * kon1 * F / Q;
        s.Sb = b * B * k12 * koff1 * kon1 * F / Q;
        s.Sc = b * B * k12 * kon1 * kon1 * F * F / Q;
        if (Q == 0.0) allBound(s, A, i, b, i * k21 * koff1 * kon1, b * k12 * koff1 * kon1);
        // The same shares with the factors B F/Q and (for the second form) k12
        // cancelled: defined also where a form is empty (k12 = 0, F = 0).
        double shared = kon1 * F / (i + b);
        double first = i * k21 * koff1, firstShared = b * k12 * shared;
        splitShares(first, firstShared, s.phi1, s.psi1);
        s.phi2 = koff1 / (koff1 + shared);
        s.psi2 = shared / (koff1 + shared);
    } else {
        double Q = ((c.Q[3] * F + c.Q[2]) * F + c.Q[1]) * F + c.Q[0];
        s.Sa = B * F * (c.Na[0] + c.Na[1] * F) / Q;
        s.Sb = B * F * (c.Nb[0] + c.Nb[1] * F) / Q;
        s.Sc = B * F * F * (c.Nc[0] + c.Nc[1] * F) / Q;
        if (Q == 0.0) allBound(s, A, i, b, c.Na[0], c.Nb[0]);
        if (F != 0.0) {
            setShares(s, s.Sa, s.Sb, s.Sc / (i + b));
        } else {
            double doubly = c.Nc[0] / (i + b);
            limitShares(c.Na[0], c.Na[1], doubly, s.phi1, s.psi1);
            limitShares(c.Nb[0], c.Nb[1], doubly, s.phi2, s.psi2);
        }
    }
    s.L = B + (F - A) + (i - 1) * s.Sa + (b - 1) * s.Sb + (i + b - 1) * s.Sc;
    return true;
}

// Two binding paths and interconversion of the two bound forms; i = imol, b = bmol.
double titr_bind4d(const Data& point, double* p, std::vector<double>&, const std::vector<bool>&)
{
    double kon1 = p[0], koff1 = p[1], kon2 = p[2], koff2 = p[3], k12 = p[4], k21 = p[5],
           R20 = p[6], Ddfb = p[7], Ddfi = p[8], b = p[9], i = p[10];
    double B = point.x[0] * p[11], A = point.x[1] * p[12];
    bool changed;
    if (titrationStep(bind4dState, B, R20, changed)) return 0.0;
    double w = angularField(point);
    Species4 s;
    if (!species4(p, A, B, i, b, bind4dState.share, changed, s)) return INF;
    double L = s.L, F = s.F;
    ZMat<4> M;
    M.set(0, 0, -R20 - i * L * kon1 - b * L * kon2 - i * kon1 * s.Sb - b * kon2 * s.Sa);
    M.set(1, 0, i * L * kon1);
    M.set(2, 0, b * L * kon2);
    M.set(3, 0, i * kon1 * s.Sb + b * kon2 * s.Sa);
    M.set(0, 1, koff1);
    M.set(1, 1, -R20 - koff1 - (b / i) * k12 - kon2 * F, Ddfi * w);
    M.set(2, 1, (b / i) * k12);
    M.set(3, 1, kon2 * F);
    M.set(0, 2, koff2);
    M.set(1, 2, (i / b) * k21);
    M.set(2, 2, -R20 - koff2 - (i / b) * k21 - kon1 * F, Ddfb * w);
    M.set(3, 2, kon1 * F);
    M.set(0, 3, (b * koff2 + i * koff1) / (i + b));
    M.set(1, 3, i * koff2 / (i + b));
    M.set(2, 3, b * koff1 / (i + b));
    M.set(3, 3, -R20 - koff1 - koff2, (b * Ddfb + i * Ddfi) * w / (i + b));
    return follow(bind4dState, M, changed, w);
}

// The equilibrium of TITR_Bind4d with the weights exchanged (i = bmol,
// b = imol), observed as three states: free, and the two bound forms with the
// doubly bound species shared between them.
double titr_bind4d3(const Data& point, double* p, std::vector<double>&, const std::vector<bool>&)
{
    double kon1 = p[0], koff1 = p[1], kon2 = p[2], koff2 = p[3], k12 = p[4], k21 = p[5],
           R20 = p[6], Ddfb = p[7], Ddfi = p[8], bmol = p[9], imol = p[10];
    double B = point.x[0] * p[11], A = point.x[1] * p[12];
    bool changed;
    if (titrationStep(bind4d3State, B, R20, changed)) return 0.0;
    double w = angularField(point);
    Species4 s;
    if (!species4(p, A, B, bmol, imol, bind4d3State.share, changed, s)) return INF;
    double L = s.L, phi1 = s.phi1, psi1 = s.psi1, phi2 = s.phi2, psi2 = s.psi2;
    ZMat<3> M;
    M.set(0, 0, -R20 - bmol * kon1 * (L + s.Sb) - imol * kon2 * (L + s.Sa));
    M.set(1, 0, bmol * kon1 * (L + s.Sb));
    M.set(2, 0, imol * kon2 * (L + s.Sa));
    M.set(0, 1, phi1 * koff1 + psi1 * koff1);
    M.set(1, 1, -R20 - phi1 * koff1 - psi1 * koff1 - phi1 * k12, Ddfi * w);
    M.set(2, 1, phi1 * k12);
    M.set(0, 2, phi2 * koff2 + psi2 * koff2);
    M.set(1, 2, phi2 * k21);
    M.set(2, 2, -R20 - phi2 * koff2 - psi2 * koff2 - phi2 * k21, Ddfb * w);
    return follow(bind4d3State, M, changed, w);
}

// Free sites u of the two-form scheme with effective constants K1 (first
// path, with its interconversion) and K2 (second path); K2 infinite when the
// second path does not bind.
double freeSites4fl(double K1, double K2, double bmol, double imol, double A, double B)
{
    double Ke = std::isinf(K2) ? K1 : K1 * K2 / (K1 + K2);
    double n = std::isinf(K2) ? bmol : (K2 * bmol + K1 * imol) / (K1 + K2);
    return free_sites(A + Ke - n * B, n * Ke * B) / n;
}

// Four states: free A, the first bound form and its isomer (k12, k21), and
// the form bound through the second path, whose shift is DdOther.
double bind4flShift(TrackState& st, const Data& point, double kon1, double koff1, double kon2,
                    double koff2, double k12, double k21, double R20, double Ddfb, double Ddfi,
                    double DdOther, double bmol, double imol, double A, double B)
{
    bool changed;
    if (titrationStep(st, B, R20, changed)) return 0.0;
    double w = angularField(point);
    double K1 = (koff1 / kon1) * k21 / (k12 + k21);
    double K2 = kon2 == 0.0 ? INF : koff2 / kon2;
    double u = freeSites4fl(K1, K2, bmol, imol, A, B);
    ZMat<4> M;
    M.set(0, 0, -R20 - (bmol * kon1 + imol * kon2) * u);
    M.set(1, 0, bmol * kon1 * u);
    M.set(3, 0, imol * kon2 * u);
    M.set(0, 1, koff1);
    M.set(1, 1, -R20 - koff1 - k12, Ddfi * w);
    M.set(2, 1, k12);
    M.set(1, 2, k21);
    M.set(2, 2, -R20 - k21, Ddfb * w);
    M.set(0, 3, koff2);
    M.set(3, 3, -R20 - koff2, DdOther * w);
    return follow(st, M, changed, w);
}

double titr_bind4fl(const Data& point, double* p, std::vector<double>&, const std::vector<bool>&)
{
    double B = point.x[0] * p[12], A = point.x[1] * p[11];
    return bind4flShift(bind4flState, point, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8],
                        p[8], p[9], p[10], A, B);
}

double titr_bind4fl2(const Data& point, double* p, std::vector<double>&, const std::vector<bool>&)
{
    double B = point.x[0] * p[13], A = point.x[1] * p[12];
    return bind4flShift(bind4fl2State, point, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7],
                        p[8], p[9], p[10], p[11], A, B);
}

// One rate pair for both paths; the isomerisation must favour the bound form.
double titr_bind4fl3(const Data& point, double* p, std::vector<double>&, const std::vector<bool>&)
{
    double kon = p[0], koff = p[1], k12 = p[2], k21 = p[3];
    if (k21 > k12) return INF;
    double B = point.x[0] * p[10], A = point.x[1] * p[9];
    return bind4flShift(bind4fl3State, point, kon, koff, kon, koff, k12, k21, p[4], p[5], p[6],
                        p[6], p[7], p[8], A, B);
}

}  // namespace

// --- closed-form isotherms ---

// 1:1 binding with bmol sites per titrant, fraction bound (u - s)/2 of A0.
double ftitr_classic2(const Data& point, double* p, std::vector<double>& dyda,
                      const std::vector<bool>&)
{
    double Dd = p[0], Kd = p[1], bmol = p[2];
    double A0 = point.x[1];
    checkA0(A0);
    double ratio = point.x[0] / A0;
    double r = bmol * ratio;
    double u = Kd / A0 + r + 1;
    double s = std::sqrt(u * u - 4 * r);
    double bound = 4 * r / (u + s);   // u - s without cancellation
    double f = Dd / 2 * bound;
    if (dyda.empty()) return f;
    dyda[point.map[0]] = bound / 2;
    dyda[point.map[1]] = -Dd / (2 * A0) * bound / (s + 1e-30);
    // d(u - s)/dr = 1 - (u - 2)/s = (2 - (u - s))/s
    dyda[point.map[2]] = Dd / 2 * (2 - bound) / (s + 1e-30) * ratio;
    return f;
}

// Monomer-dimer equilibrium of A0: shift dm of the monomer, dd of the dimer.
double ftitr_classicself(const Data& point, double* p, std::vector<double>& dyda,
                         const std::vector<bool>&)
{
    double dm = p[0], dd = p[1], Kd = p[2];
    double A0 = point.x[0];
    checkA0(A0);
    double u = Kd / A0 + 2;
    double s = std::sqrt(u * u - 4);
    double dimer = 4 / (u + s);   // u - s without cancellation
    double f = (dd - dm) / 2 * dimer;
    if (dyda.empty()) return f;
    dyda[point.map[0]] = -dimer / 2;
    dyda[point.map[1]] = dimer / 2;
    dyda[point.map[2]] = -(dd - dm) / (2 * A0) * dimer / (s + 1e-30);
    return f;
}

// --- exchange models: finite differences around the tracking workers ---

double ftitr_bind2(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    return withTracking<titr_bind2, &bind2State>(point, p, dyda, fixed);
}

double ftitr_bind2l(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    return withTracking<titr_bind2l, &bind2lState>(point, p, dyda, fixed);
}

double ftitr_bind3l(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    return withTracking<titr_bind3l, &bind3lState>(point, p, dyda, fixed);
}

double ftitr_bind3f(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    return withTracking<titr_bind3f, &bind3fState>(point, p, dyda, fixed);
}

double ftitr_bind4d(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    return withTracking<titr_bind4d, &bind4dState>(point, p, dyda, fixed);
}

double ftitr_bind4d3(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    return withTracking<titr_bind4d3, &bind4d3State>(point, p, dyda, fixed);
}

double ftitr_bind4fl(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    return withTracking<titr_bind4fl, &bind4flState>(point, p, dyda, fixed);
}

double ftitr_bind4fl2(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    return withTracking<titr_bind4fl2, &bind4fl2State>(point, p, dyda, fixed);
}

double ftitr_bind4fl3(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    return withTracking<titr_bind4fl3, &bind4fl3State>(point, p, dyda, fixed);
}

namespace {

// Base parameters of the two-path models, in the order their workers read them.
void defineTwoPathParms(Funclib& lib, int i, bool otherShift)
{
    lib.Define_Parm(i, "kon1", 1000, 1e10, "00");
    lib.Define_Parm(i, "koff1", 1e-10, 1e10, "00");
    lib.Define_Parm(i, "kon2", 0, 1e10, "00");
    lib.Define_Parm(i, "koff2", 0, 1e10, "00");
    lib.Define_Parm(i, "k12", 0, 1e10, "00");
    lib.Define_Parm(i, "k21", 0, 1e10, "00");
    lib.Define_Parm(i, "R20", 0.1, 100, "11");
    lib.Define_Parm(i, "Ddfb", -5, 5, "10");
    lib.Define_Parm(i, "Ddfi", -5, 5, "10");
    if (otherShift) lib.Define_Parm(i, "Ddfo", -5, 5, "10");
    lib.Define_Parm(i, "bmol", 1e-10, 100, "00");
    lib.Define_Parm(i, "imol", 1e-10, 100, "00");
    lib.Define_Parm(i, "fA0", 1e-10, 3, "00");
    lib.Define_Parm(i, "fB0", 1e-10, 3, "00");
}

}  // namespace

int Funclib::Read_TITR_Funcs(int)
{
    const char* hdr = "TITRATION";
    int i = Define_Func(ftitr_classic2, "TITR_classic2", "f(dd, Kd)", hdr, 4, 2, 0);
    Define_Parm(i, "Dd", -5, 5, "10");
    Define_Parm(i, "Kd", 1e-10, 1, "00");
    Define_Parm(i, "bmol", 1, 5, "00");

    i = Define_Func(ftitr_classicself, "TITR_classicself", "f(dm, dd, Kd)", hdr, 2, 1, 0);
    Define_Parm(i, "dm", -5, 5, "1");
    Define_Parm(i, "dd", -5, 5, "1");
    Define_Parm(i, "Kd", 1e-10, 1, "0");

    i = Define_Func(ftitr_bind2, "TITR_Bind2", "f(kon, koff, R20, Dd, bmol, fA0, fB0)", hdr, 4, 2, 0);
    Define_Memory(i, trackOut<&bind2State>, trackIn<&bind2State>);
    Define_Parm(i, "kon", 1000, 1e10, "00");
    Define_Parm(i, "koff", 1e-10, 1e10, "00");
    Define_Parm(i, "R20", 0.1, 100, "11");
    Define_Parm(i, "Ddfb", -5, 5, "10");
    Define_Parm(i, "bmol", 1e-10, 100, "00");
    Define_Parm(i, "fA0", 1e-10, 3, "00");
    Define_Parm(i, "fB0", 1e-10, 3, "00");

    i = Define_Func(ftitr_bind2l, "TITR_Bind2l", "f(kon, koff, R20, Dd, bmol, fA0, fB0)", hdr, 4, 2, 0);
    Define_Memory(i, trackOut<&bind2lState>, trackIn<&bind2lState>);
    Define_Parm(i, "kon", 1000, 1e10, "00");
    Define_Parm(i, "koff", 1e-10, 1e10, "00");
    Define_Parm(i, "R20", 0.1, 100, "11");
    Define_Parm(i, "Ddfb", -5, 5, "10");
    Define_Parm(i, "fA0", 1e-10, 3, "00");
    Define_Parm(i, "fB0", 1e-10, 3, "00");

    i = Define_Func(ftitr_bind3l, "TITR_Bind3l", "f(kon, koff, k12, k21, R20, Ddfi, Ddfb, bmol, fA0, fB0)",
                    hdr, 4, 2, 0);
    Define_Memory(i, trackOut<&bind3lState>, trackIn<&bind3lState>);
    Define_Parm(i, "kon", 1000, 1e10, "00");
    Define_Parm(i, "koff", 1e-10, 1e10, "00");
    Define_Parm(i, "k12", 0, 1e10, "00");
    Define_Parm(i, "k21", 0, 1e10, "00");
    Define_Parm(i, "R20", 0.1, 100, "11");
    Define_Parm(i, "Ddfb", -5, 5, "10");
    Define_Parm(i, "Ddfi", -5, 5, "10");
    Define_Parm(i, "bmol", 1e-10, 100, "00");
    Define_Parm(i, "fA0", 1e-10, 3, "00");
    Define_Parm(i, "fB0", 1e-10, 3, "00");

    i = Define_Func(ftitr_bind3f, "TITR_Bind3f",
                    "f(kon1, koff1, kon2, koff2, R20, Ddfi, Ddfb, bmol, imol, fA0, fB0)", hdr, 4, 2, 0);
    Define_Memory(i, trackOut<&bind3fState>, trackIn<&bind3fState>);
    Define_Parm(i, "kon1", 1000, 1e20, "00");
    Define_Parm(i, "koff1", 1e-10, 1e10, "00");
    Define_Parm(i, "kon2", 1000, 1e20, "00");
    Define_Parm(i, "koff2", 1e-10, 1e10, "00");
    Define_Parm(i, "R20", 0.1, 100, "11");
    Define_Parm(i, "Ddfb", -5, 5, "10");
    Define_Parm(i, "Ddfi", -5, 5, "10");
    Define_Parm(i, "bmol", 1e-10, 100, "00");
    Define_Parm(i, "imol", 1e-10, 100, "00");
    Define_Parm(i, "fA0", 1e-10, 3, "00");
    Define_Parm(i, "fB0", 1e-10, 3, "00");

    const char* twoPathEqn = "f(kon1, koff1, kon2, koff2, k12, k21, R20, Ddfi, Ddfb, imol, bmol)";
    i = Define_Func(ftitr_bind4d, "TITR_Bind4d", twoPathEqn, hdr, 4, 2, 0);
    Define_Memory(i, trackOut<&bind4dState>, trackIn<&bind4dState>);
    defineTwoPathParms(*this, i, false);
    i = Define_Func(ftitr_bind4d3, "TITR_Bind4d3", twoPathEqn, hdr, 4, 2, 0);
    Define_Memory(i, trackOut<&bind4d3State>, trackIn<&bind4d3State>);
    defineTwoPathParms(*this, i, false);
    i = Define_Func(ftitr_bind4fl, "TITR_Bind4fl", twoPathEqn, hdr, 4, 2, 0);
    Define_Memory(i, trackOut<&bind4flState>, trackIn<&bind4flState>);
    defineTwoPathParms(*this, i, false);
    i = Define_Func(ftitr_bind4fl2, "TITR_Bind4fl2", twoPathEqn, hdr, 4, 2, 0);
    Define_Memory(i, trackOut<&bind4fl2State>, trackIn<&bind4fl2State>);
    defineTwoPathParms(*this, i, true);

    i = Define_Func(ftitr_bind4fl3, "TITR_Bind4fl3", "f(kon, koff, k12, k21, R20, Ddfi, Ddfb, imol, bmol)",
                    hdr, 4, 2, 0);
    Define_Memory(i, trackOut<&bind4fl3State>, trackIn<&bind4fl3State>);
    Define_Parm(i, "kon", 1000, 1e10, "00");
    Define_Parm(i, "koff", 1e-10, 1e10, "00");
    Define_Parm(i, "k12", 0, 1e10, "00");
    Define_Parm(i, "k21", 0, 1e10, "00");
    Define_Parm(i, "R20", 0.1, 100, "11");
    Define_Parm(i, "Ddfb", -5, 5, "10");
    Define_Parm(i, "Ddfi", -5, 5, "10");
    Define_Parm(i, "bmol", 1e-10, 100, "00");
    Define_Parm(i, "imol", 1e-10, 100, "00");
    Define_Parm(i, "fA0", 1e-10, 3, "00");
    Define_Parm(i, "fB0", 1e-10, 3, "00");
    return i;
}
