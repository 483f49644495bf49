// Model values allocate nothing: every model of the registry, at the example
// point of the model reference, with and without derivatives, at parameters
// that change from call to call so that no cached decomposition serves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "Data.h"
#include "FuncLib.h"
#include "func_mqcpmg.h"
#include "ModelNotes.h"

namespace {

bool counting = false;
long allocations = 0;

}  // namespace

void* operator new(std::size_t size)
{
    if (counting) ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

const ModelNote* noteOf(const Funclib& lib, size_t i)
{
    for (const ModelNote& n : modelNotes())
        if (n.name == lib.names[i] && (n.equation.empty() || n.equation == lib.eqns[i])) return &n;
    return nullptr;
}

TEST(ModelAllocations, NoModelAllocatesPerValue)
{
    Funclib lib;
    for (size_t i = 0; i < lib.size(); ++i) {
        const ModelNote* note = noteOf(lib, i);
        ASSERT_NE(nullptr, note) << lib.names[i];
        Data point;
        for (const std::string& x : note->exampleX) point.x.push_back(std::strtod(x.c_str(), nullptr));
        for (char digit : note->exampleIndex) point.index.push_back(digit - '0');
        if (point.index.empty()) point.index.push_back(0);
        std::vector<double> p;
        for (const ParameterNote& par : note->parameters) p.push_back(std::strtod(par.example.c_str(), nullptr));
        for (size_t k = 0; k < p.size(); ++k) point.map.push_back(static_cast<int>(k));
        std::vector<double> dyda(p.size(), 0.0), none;
        const std::vector<bool> fixed(p.size(), false), noMask;
        const ModelFunc f = lib.funcs[i];
        f(point, p.data(), dyda, fixed);  // first calls may size what lives with the model
        f(point, p.data(), none, noMask);
        allocations = 0;
        counting = true;
        for (int call = 0; call < 20; ++call) {
            for (double& v : p) v *= 1.0 + 1e-7;  // a new exchange matrix at every call
            f(point, p.data(), dyda, fixed);
            f(point, p.data(), none, noMask);
        }
        counting = false;
        EXPECT_EQ(0, allocations) << lib.names[i];
    }
}

TEST(ModelAllocations, PropagatorsWithoutEigenvectorsAllocateNothing)
{
    // A defective two-state matrix (equal rates, shift kab + kba) and a
    // three-state one with a C -> B rate of 1e11/s: the exponentials that
    // serve where an eigen-decomposition is not accurate.
    struct Corner {
        ModelFunc f;
        std::vector<double> p;
    };
    const std::vector<Corner> corners = {
        {fmqcpmg_matrix2_k, {1000.0, 0.0, 500.0, 500.0, 5.0}},
        {fmqcpmg_matrix3_k, {-0.2, 0.3, 0.25, 0.1, 3000.0, 1.0, 4000.0, 5000.0, 0.6, 5.0}},
    };
    for (const Corner& c : corners) {
        Data point;
        point.x = {500.0, 0.04, 0.04, 1.0, 4.0};
        point.index = {0, 4, 1};
        std::vector<double> p = c.p;
        for (size_t k = 0; k < p.size(); ++k) point.map.push_back(static_cast<int>(k));
        std::vector<double> dyda(p.size(), 0.0), none;
        const std::vector<bool> fixed(p.size(), false), noMask;
        c.f(point, p.data(), dyda, fixed);
        allocations = 0;
        counting = true;
        for (int call = 0; call < 5; ++call) {
            point.x[0] += 50.0;   // a new pulse rate: the exponential is formed anew
            c.f(point, p.data(), dyda, fixed);
            c.f(point, p.data(), none, noMask);
        }
        counting = false;
        EXPECT_EQ(0, allocations);
    }
}

}  // namespace
