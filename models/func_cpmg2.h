#ifndef KIVAR_FUNC_CPMG2_H
#define KIVAR_FUNC_CPMG2_H

#include <array>
#include <cstddef>
#include <vector>

#include "Data.h"

// Two-state CPMG models: R2eff as a function of the pulse rate 1/tcp.
double fcpmg_const(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fcpmg_meiboom(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fcpmg_torchia(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fcpmg_richards(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fcpmg_richards_p(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fcpmg_richards_k(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fcpmg_richards_probes(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fcpmg_rdc(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fcpmg_temp2(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fcpmg_bind2(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fcpmg_bind2c(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);

// --- Carver-Richards pieces shared with the intensity-difference models ---

// At or above this eta+ cosh(eta+) overflows; R2eff then takes the
// large-argument form.
constexpr double etaLimit = 710.475860073944;

// Ends the run: the pulse rate is below 10 s^-1.
[[noreturn]] void check_itcp();

// Exchange intermediates of the two-state expression.
struct TwoSite {
    double kex = 0.0;
    double w = 0.0;      // frequency difference at this point (rad/s)
    double zeta = 0.0;
    double psi = 0.0;    // kex^2 - w^2
    double norm = 0.0;   // sqrt(psi^2 + zeta^2)
    double inv = 0.0;    // 1/norm (or 1/(norm + pad))
    double X = 0.0;      // (w^2 + kex^2) * inv
    double D_p = 0.0;
    double D_m = 0.0;
};

void setTwoSite(TwoSite& e, double kex, double w, double zeta, double normPad);

// Derivatives of the intermediates with respect to one parameter:
// [0] dkex, [1] zeta*dzeta, [2] dpsi, [3] dnorm, [4] dD_p (= dD_m).
using DerivRow = std::array<double, 5>;

// Row from dkex, zeta*dzeta, dpsi and d(w^2 + kex^2).
DerivRow derivRow(const TwoSite& e, double dkex, double zdz, double dpsi, double dsum);

// The exchange part of the Richards models (dw, kex, papb) at field factor f.
struct RichardsCore {
    static constexpr int nRows = 3;
    double f = 0.0, dw = 0.0, papb = 0.0, s = 0.0;
    TwoSite e;
    void set(double field, double dwIn, double kex, double papbIn);
    DerivRow row(int k) const;
};

// One pulse rate: the exchange part of R2eff and what its derivatives need.
struct EchoRate {
    double nu = 0.0, tau = 0.0;
    double etaP = 0.0, etaM = 0.0;
    bool large = false;     // large-argument form
    double A = 0.0, G = 0.0;
    double coshP = 0.0, sinhP = 0.0, cosM = 0.0, sinM = 0.0;
    double facP = 0.0, facM = 0.0;
    double acoshA = 0.0;    // acosh(A), or ln(D_p) + eta+ in the large form
};

// padP is added to sqrt(8(psi + norm)) in the eta+ factor of the acosh form.
void echoRate(EchoRate& r, double nu, double psi, double D_p, double D_m, double norm, double padP);

// d(R2eff)/dp for one derivative row.
double echoDerivative(const EchoRate& r, const DerivRow& row, double D_p, double D_m);

// Single-entry memo of a core model: the key of the last computation, the
// core computed from it and the derivative rows computed for it so far.
template <class Core, std::size_t NKey>
struct CoreMemo {
    bool filled = false;
    std::array<double, NKey> key{};
    Core core;
    std::array<DerivRow, Core::nRows> rows{};
    std::array<bool, Core::nRows> have{};

    // Brings the memo to key (setup fills the core on a miss) and adds the
    // rows of every slot that is not fixed when derivatives are wanted.
    // Keys compare exactly, so a NaN never hits.
    template <class Setup>
    const Core& recall(const std::array<double, NKey>& k, Setup setup, const Data& point,
                       const std::vector<double>& dyda, const std::vector<bool>& fixed)
    {
        if (!filled || key != k) {
            filled = true;
            key = k;
            have.fill(false);
            setup(core);
        }
        if (!dyda.empty())
            for (int j = 0; j < Core::nRows; ++j)
                if (!have[j] && !fixed[point.map[j]]) {
                    rows[j] = core.row(j);
                    have[j] = true;
                }
        return core;
    }
};

#endif
