// The shared forward-difference wrapper for models without analytic derivatives.
#include <gtest/gtest.h>

#include <cmath>

#include "FuncLib.h"

namespace {

int calls = 0;

// f = p0^2 * x + 3 p1 + p2 (three slots); never writes dyda.
double worker(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>&)
{
    ++calls;
    EXPECT_TRUE(dyda.empty());
    return p[0] * p[0] * point.x[0] + 3 * p[1] + p[2];
}

Data point()
{
    Data d;
    d.x = {2.0};
    d.map = {4, 0, 2};
    return d;
}

}  // namespace

TEST(FiniteDifferences, ForwardStepsOnFreeSlotsRestoreEveryParameter)
{
    const Data d = point();
    double p[3] = {1.5, -0.7, 1e-3};
    const double saved[3] = {p[0], p[1], p[2]};
    std::vector<double> dyda(5, 99.0);
    std::vector<bool> fixed = {false, false, true, false, false};
    calls = 0;
    const double f = finiteDifferences(worker, d, p, dyda, fixed);
    EXPECT_DOUBLE_EQ(f, 1.5 * 1.5 * 2 - 2.1 + 1e-3);
    EXPECT_EQ(calls, 3);  // f0 and the two free slots
    for (int k = 0; k < 3; ++k) EXPECT_EQ(p[k], saved[k]);
    EXPECT_NEAR(dyda[4], 2 * 1.5 * 2, 1e-5);
    EXPECT_NEAR(dyda[0], 3, 1e-5);
    EXPECT_EQ(dyda[2], 99.0);  // fixed slot
    EXPECT_EQ(dyda[1], 99.0);  // not a slot of this point
    EXPECT_EQ(dyda[3], 99.0);

    std::vector<double> none;
    calls = 0;
    EXPECT_DOUBLE_EQ(finiteDifferences(worker, d, p, none, {}), f);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(none.empty());
}

// A relative step is 0 at p = 0; the parameter still gets its derivative.
TEST(FiniteDifferences, ParameterAtZeroHasADerivative)
{
    const Data d = point();
    double p[3] = {0.0, 0.0, 0.0};
    std::vector<double> dyda(5, 99.0);
    finiteDifferences(worker, d, p, dyda, std::vector<bool>(5, false));
    EXPECT_NEAR(dyda[4], 0.0, 1e-6);
    EXPECT_NEAR(dyda[0], 3.0, 1e-6);
    EXPECT_NEAR(dyda[2], 1.0, 1e-6);
    for (double v : dyda) EXPECT_TRUE(std::isfinite(v));
    for (double v : p) EXPECT_EQ(v, 0.0);
}

namespace {

// Not finite where p0 < 0 (outside the model's domain).
double domainWorker(const Data& point, double* p, std::vector<double>&, const std::vector<bool>&)
{
    ++calls;
    return p[0] < 0.0 ? INFINITY : p[0] * point.x[0] + p[1] + p[2];
}

}  // namespace

// A value outside the model's domain stores no derivatives and costs no
// further call; the additive form stores its constant slot only beside a
// finite value.
TEST(FiniteDifferences, NoDerivativesBesideAValueThatIsNotFinite)
{
    const Data d = point();
    const std::vector<bool> fixed(5, false);
    for (bool additive : {false, true}) {
        double p[3] = {-1.0, 0.5, 2.0};
        std::vector<double> dyda(5, 99.0);
        calls = 0;
        const double f = additive ? finiteDifferencesAdditive(domainWorker, 2, d, p, dyda, fixed)
                                  : finiteDifferences(domainWorker, d, p, dyda, fixed);
        EXPECT_TRUE(std::isinf(f));
        EXPECT_EQ(calls, 1);
        for (double v : dyda) EXPECT_EQ(v, 99.0);

        p[0] = 1.0;
        calls = 0;
        const double g = additive ? finiteDifferencesAdditive(domainWorker, 2, d, p, dyda, fixed)
                                  : finiteDifferences(domainWorker, d, p, dyda, fixed);
        EXPECT_DOUBLE_EQ(g, 4.5);
        EXPECT_EQ(calls, additive ? 3 : 4);
        EXPECT_NEAR(dyda[4], 2.0, 1e-5);
        EXPECT_NEAR(dyda[0], 1.0, 1e-5);
        if (additive)
            EXPECT_EQ(dyda[2], 1.0);  // exact, without a call
        else
            EXPECT_NEAR(dyda[2], 1.0, 1e-5);
    }
}

namespace {

// 3 p0^2 + p1^2 x + p2, not a number past p0 = 0.6 (where the model's range
// ends).
double boundedWorker(const Data& point, double* p, std::vector<double>&, const std::vector<bool>&)
{
    ++calls;
    return p[0] > 0.6 ? NAN : 3.0 * p[0] * p[0] + p[1] * p[1] * point.x[0] + p[2];
}

}  // namespace

// From an upper bound, or within a step of it, the step goes backwards and
// the derivative is the slope inside the range; below every bound the steps
// are exactly those of finiteDifferences.
TEST(FiniteDifferences, AtAnUpperBoundTheStepGoesBackwards)
{
    const Data d = point();
    const std::vector<bool> fixed(5, false);
    const double upper[3] = {0.6, 2.0, 5.0};
    struct Case {
        double p[3];
        const char* what;
    };
    const Case cases[] = {{{0.3, 1.5, -4.0}, "every slot below its bound"},
                          {{0.6 - 1e-12, 2.0 - 1e-10, 5.0 - 1e-9}, "within a step of each bound"},
                          {{0.6, 2.0, 5.0}, "every slot at its bound"}};
    for (const Case& c : cases) {
        double p[3] = {c.p[0], c.p[1], c.p[2]};
        std::vector<double> dyda(5, 99.0);
        calls = 0;
        const double f = finiteDifferencesBelow(boundedWorker, upper, d, p, dyda, fixed);
        EXPECT_EQ(calls, 4) << c.what;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(p[k], c.p[k]) << c.what;
        EXPECT_DOUBLE_EQ(f, 3.0 * c.p[0] * c.p[0] + 2.0 * c.p[1] * c.p[1] + c.p[2]) << c.what;
        // Analytic slopes 6 p0, 2 x p1 and 1.
        EXPECT_NEAR(dyda[4], 6.0 * c.p[0], 1e-5 * 6.0 * c.p[0]) << c.what;
        EXPECT_NEAR(dyda[0], 4.0 * c.p[1], 1e-5 * 4.0 * c.p[1]) << c.what;
        EXPECT_NEAR(dyda[2], 1.0, 1e-5) << c.what;
        for (int k : {1, 3}) EXPECT_EQ(dyda[k], 99.0) << c.what;

        std::vector<double> forward(5, 99.0);
        finiteDifferences(boundedWorker, d, p, forward, fixed);
        if (c.p[0] == 0.3)
            EXPECT_EQ(dyda, forward) << "below the bounds the steps are the forward ones";
        else
            EXPECT_TRUE(std::isnan(forward[4])) << c.what << ": the forward step leaves the range";
    }
}
