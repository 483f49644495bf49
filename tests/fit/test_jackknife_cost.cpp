// The per-set jackknife refits each set on its own: the model calls of a
// refit do not grow with the number of other sets (counted, not timed).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FitProblem.h"
#include "RunProgram.h"

namespace {

long modelCalls = 0;

// f = a + b·x, counting every call.
double countedLine(const Data& point, double* p, std::vector<double>& dyda,
                   const std::vector<bool>&)
{
    ++modelCalls;
    if (!dyda.empty()) {
        dyda[point.map[0]] = 1.0;
        dyda[point.map[1]] = point.x[0];
    }
    return p[0] + p[1] * point.x[0];
}

// Model calls of a per-set jackknife over nSets identical sets.
long jackknifeCalls(int nSets, const std::vector<std::vector<std::string>>& methods)
{
    fitproblem::FitProblem run("TestQuad");
    const int i = run.funclib.Define_Func(countedLine, "CountedLine", "f(x) = A + Bx", "EXP", 1,
                                          0, 0);
    run.funclib.Define_Parm(i, "a", -1e6, 1e6, "");
    run.funclib.Define_Parm(i, "b", -1e6, 1e6, "");
    run.funclib.Pick_Func("CountedLine");
    run.pardef.setRule(run.funclib.Get_Rules());
    for (int s = 0; s < nSets; ++s) {
        run.pardef.Add_Set("s" + std::to_string(s));
        run.pardef.Add_PAR("a", -5, 5, 3, 0, 0.5);
        run.pardef.Add_PAR("b", -5, 5, 3, 0, 0.5);
        const double ys[5] = {1.1, 2.9, 5.2, 6.8, 9.1};
        for (int k = 0; k < 5; ++k) run.point(k, ys[k], 0.5);
    }
    run.methods(methods);
    const std::string dir = freshDir("jack_cost_" + std::to_string(nSets));
    Fit& fit = run.build(0, dir + "/run.out");
    fit.run_FIT(false);
    modelCalls = 0;
    fit.run_JACK();
    return modelCalls;
}

TEST(JackknifeCost, PerSetRefitsCallTheModelInProportionToTheSets)
{
    // Calls grow by the same amount from 3 to 6 sets as from 6 to 9: a
    // constant cost per set (refits that walked every set would add more
    // and more).
    const std::vector<std::vector<std::vector<std::string>>> lists = {
        {{"ONEEX"}},
        {{"ONE"}, {"GRID"}},
    };
    for (const auto& methods : lists) {
        const long three = jackknifeCalls(3, methods);
        const long six = jackknifeCalls(6, methods);
        const long nine = jackknifeCalls(9, methods);
        ASSERT_GT(three, 0);
        EXPECT_EQ(six - three, nine - six) << methods.front().front();
    }
}

}  // namespace
