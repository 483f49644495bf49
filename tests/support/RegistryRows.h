// Registration rows of the model tables: what a family registers for one
// model, compared with the registry (kivar tests only).
#ifndef TEST_REGISTRY_ROWS_H
#define TEST_REGISTRY_ROWS_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FuncLib.h"

// One base parameter: name, default bounds and markup string.
struct ParmRow {
    std::string name;
    double lower, upper;
    const char* markup;
};

// Expects the base parameters of model to be parms, in registration order.
inline void expectParms(const Rules& rules, const std::vector<ParmRow>& parms,
                        const std::string& model)
{
    ASSERT_EQ(rules.basePAR_size(), parms.size()) << model;
    for (size_t k = 0; k < parms.size(); ++k) {
        EXPECT_EQ(rules.Get_Name(k), parms[k].name) << model << " " << k;
        EXPECT_EQ(rules.Get_LowerBound(k), parms[k].lower) << model << " " << k;
        EXPECT_EQ(rules.Get_UpperBound(k), parms[k].upper) << model << " " << k;
        EXPECT_EQ(rules.Get_Markup(k), parms[k].markup) << model << " " << k;
    }
}

// The model's own row: name, equation text, plot header, dimensions and
// noise code (the delay's position follows from the code).
struct ModelRow {
    std::string name, eqn, header;
    int dimX, dimIndex, dist;
};

// Expects model id of lib to carry row and the base parameters parms.
inline void expectRegistered(const Funclib& lib, int id, const ModelRow& row,
                             const std::vector<ParmRow>& parms)
{
    ASSERT_GE(id, 0) << row.name;
    ASSERT_LT(static_cast<size_t>(id), lib.size()) << row.name;
    EXPECT_EQ(lib.names[id], row.name);
    EXPECT_EQ(lib.eqns[id], row.eqn) << row.name;
    EXPECT_EQ(lib.xmgrHeaders[id], row.header) << row.name;
    EXPECT_EQ(lib.dimX[id], row.dimX) << row.name;
    EXPECT_EQ(lib.dimIndex[id], row.dimIndex) << row.name;
    EXPECT_EQ(lib.dist[id], row.dist) << row.name;
    EXPECT_EQ(lib.tauIndex[id], row.dist == 1 ? 1 : 0) << row.name;
    expectParms(lib.rules[id], parms, row.name);
}

#endif
