// Standard deviations of global fits: the marginal ones, the diagonal of the
// inverse of the whole free curvature block, checked against that inverse
// built here from central differences of the model values, and against the
// spread of refits of simulated data (seeded here, so the check is repeatable).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "FitProblem.h"
#include "Setup.h"

using namespace fitproblem;

namespace {

using Matrix = std::vector<std::vector<double>>;

// Inverse by Gauss-Jordan elimination with partial pivoting.
Matrix inverse(Matrix a)
{
    const size_t n = a.size();
    Matrix inv(n, std::vector<double>(n, 0.0));
    for (size_t i = 0; i < n; ++i) inv[i][i] = 1.0;
    for (size_t c = 0; c < n; ++c) {
        size_t p = c;
        for (size_t r = c + 1; r < n; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
        std::swap(a[c], a[p]);
        std::swap(inv[c], inv[p]);
        const double d = a[c][c];
        for (size_t j = 0; j < n; ++j) a[c][j] /= d, inv[c][j] /= d;
        for (size_t r = 0; r < n; ++r) {
            if (r == c) continue;
            const double f = a[r][c];
            for (size_t j = 0; j < n; ++j) a[r][j] -= f * a[c][j], inv[r][j] -= f * inv[c][j];
        }
    }
    return inv;
}

// Every parameter that a fit adjusts, globally or in its own set.
std::vector<int> freeIds(const ParDef& pd)
{
    std::vector<int> ids;
    for (size_t id = 0; id < pd.PAR_size(); ++id) {
        bool free = pd.globalMask[id];
        for (const std::vector<bool>& mask : pd.localMask) free = free || mask[id];
        if (free) ids.push_back(static_cast<int>(id));
    }
    return ids;
}

double modelValue(Fit& fit, const std::vector<double>& par, int point)
{
    std::vector<double> none;
    return fit.calc_y_dy(par, point, none, {});
}

// JᵀWJ over every point and every free parameter at par, J by five-point
// central differences of the model values.
Matrix fullCurvature(Fit& fit, const std::vector<double>& par, const std::vector<int>& ids)
{
    const size_t n = ids.size();
    Matrix curv(n, std::vector<double>(n, 0.0));
    std::vector<double> row(n);
    for (size_t c = 0; c < fit.pardef.data.size(); ++c) {
        const int point = static_cast<int>(c);
        for (size_t k = 0; k < n; ++k) {
            const double h = 1e-4 * std::max(std::fabs(par[ids[k]]), 1e-3);
            std::vector<double> p = par;
            auto at = [&](double step) {
                p[ids[k]] = par[ids[k]] + step;
                return modelValue(fit, p, point);
            };
            row[k] = (8.0 * (at(h) - at(-h)) - (at(2 * h) - at(-2 * h))) / (12.0 * h);
        }
        const double w2 = fit.pardef.data[c].w * fit.pardef.data[c].w;
        for (size_t k = 0; k < n; ++k)
            for (size_t j = 0; j < n; ++j) curv[k][j] += row[k] * row[j] * w2;
    }
    return curv;
}

// Standard deviation of every parameter over refits of the plain fit's model
// values plus Gaussian noise of each point's error.
std::vector<double> refitSpread(Fit& fit, int count, unsigned seed)
{
    std::vector<Data>& data = fit.pardef.data;
    std::vector<double> clean(data.size()), measured(data.size());
    for (size_t j = 0; j < data.size(); ++j) {
        measured[j] = data[j].y;
        clean[j] = modelValue(fit, fit.saved.par, static_cast<int>(j));
    }
    std::mt19937 gen(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    const size_t N = fit.pardef.PAR_size();
    std::vector<double> sum(N, 0.0), sumsq(N, 0.0);
    for (int i = 0; i < count; ++i) {
        for (size_t j = 0; j < data.size(); ++j) data[j].y = clean[j] + gauss(gen) * data[j].dy;
        fit.run_FIT(true);
        for (size_t id = 0; id < N; ++id) {
            sum[id] += fit.best.par[id];
            sumsq[id] += fit.best.par[id] * fit.best.par[id];
        }
    }
    for (size_t j = 0; j < data.size(); ++j) data[j].y = measured[j];
    std::vector<double> spread(N);
    for (size_t id = 0; id < N; ++id) {
        const double mean = sum[id] / count;
        spread[id] = std::sqrt(std::max(0.0, (sumsq[id] - count * mean * mean) / (count - 1)));
    }
    return spread;
}

// Checks the engine's deviations at its plain fit against the full inverse.
void expectMarginalDeviations(Fit& fit)
{
    const std::vector<int> ids = freeIds(fit.pardef);
    const Matrix cov = inverse(fullCurvature(fit, fit.saved.par, ids));
    fit.calc_covar(fit.saved);
    for (size_t k = 0; k < ids.size(); ++k) {
        const double want = std::sqrt(cov[k][k]);
        EXPECT_NEAR(fit.stdev[ids[k]], want, 1e-6 * want) << fit.pardef.FullName(ids[k]);
    }
}

// The run of an input file as kivar's main builds it, refitted by INIT and
// ONEEX (the example's grid finds the same minimum, more slowly).
struct FileRun {
    explicit FileRun(const std::string& input)
    {
        std::vector<std::string> args = {"kivar", "-i", input, "-o", "unused.out"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        setup.ProcCmdLine(static_cast<int>(argv.size()), argv.data(), xmgr);
        setup.ReadInputFile(funclib, methods, pardef, calc, xmgr);
        setup.resetMETHOD_ONEEX(methods);
        pardef.prep();
        fit = std::make_unique<Fit>(version, funclib, methods, pardef, calc, xmgr, "unused.out", 0,
                                    6);
        fit->run_FIT(false);
    }

    std::string version = "2.4.4";
    Setup setup;
    Xmgr xmgr;
    Funclib funclib;
    ParDef pardef;
    Method methods;
    Calc calc;
    std::unique_ptr<Fit> fit;
};

// Deterministic scatter of about one unit.
double scatter(int k) { return std::sin(1.7 * k + 0.3) + 0.5 * std::cos(3.1 * k); }

// a_s·exp(k·x) for three sets with a shared rate k, sampled well after x = 0
// so that every amplitude is strongly correlated with the rate.
struct GlobalExponential {
    GlobalExponential() : run("Exp2")
    {
        const double amps[3] = {120.0, 60.0, 300.0};
        ParDef& pd = run.pardef;
        pd.Add_GPAR("k", -10, -0.1, 2, 0, -2.0);
        for (int s = 0; s < 3; ++s) {
            pd.Add_Set("set" + std::to_string(s + 1));
            pd.Add_PAR("a", 1, 1000, 2, 0, amps[s]);
            pd.Add_PAR("b", "k");
            for (int k = 0; k < 7; ++k) {
                const double x = 0.4 + 0.15 * k, dy = 0.02 * amps[s] + 0.5;
                run.point(x, amps[s] * std::exp(-2.2 * x) + dy * scatter(10 * s + k), dy);
            }
        }
        run.methods({{"ONEEX"}});
        run.build().run_FIT(false);
    }
    FitProblem run;
};

TEST(GlobalCovariance, ExponentialMatchesTheFullInverseAndTheRefitSpread)
{
    GlobalExponential problem;
    Fit& fit = *problem.run.fit;
    expectMarginalDeviations(fit);

    const std::vector<double> spread = refitSpread(fit, 400, 12345);
    for (int id : freeIds(fit.pardef)) {
        // 400 refits estimate a deviation to about 4 %.
        EXPECT_NEAR(spread[id], fit.stdev[id], 0.15 * fit.stdev[id]) << fit.pardef.FullName(id);
    }
    // The shared rate alone (its block without the amplitudes) would claim
    // far less than the refits show.
    const Matrix curv = fullCurvature(fit, fit.saved.par, {0});
    EXPECT_LT(1.0 / std::sqrt(curv[0][0]), 0.7 * spread[0]);
}

TEST(GlobalCovariance, CpmgGlobalExampleMatchesTheFullInverseAndTheRefitSpread)
{
    FileRun run(std::string(SOURCE_DIR) + "/examples/cpmg-global/cpmg-global.in");
    Fit& fit = *run.fit;
    ASSERT_EQ(2, fit.globalMat.n);
    expectMarginalDeviations(fit);

    // Shared kex and papb: loosely, 60 refits estimate a deviation to about
    // 10 %; the deviations of their own block alone are several times smaller.
    const std::vector<double> spread = refitSpread(fit, 60, 2024);
    const std::vector<int> shared = {fit.globalMat.idx[0], fit.globalMat.idx[1]};
    for (int id : shared)
        EXPECT_NEAR(spread[id], fit.stdev[id], 0.35 * fit.stdev[id]) << fit.pardef.FullName(id);
    const Matrix own = inverse(fullCurvature(fit, fit.saved.par, shared));
    EXPECT_LT(std::sqrt(own[1][1]), 0.4 * spread[shared[1]]);
}

}  // namespace
