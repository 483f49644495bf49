// End-to-end fits whose parameters meet a legal bound: noisy data made by
// the model, an input file with a GRID over the legal range or a user's grid
// inside it and ONEEX (or other methods), a run of the real program, and its
// chi-square compared with the bounded least-squares minimum found in the
// test.
#ifndef TEST_BOUNDED_FIT_H
#define TEST_BOUNDED_FIT_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "BoundedMinimum.h"
#include "Data.h"
#include "FuncLib.h"
#include "RunProgram.h"

namespace boundedfit {

struct Param {
    std::string name;   // as the PAR or REST line writes it
    double lo, hi;      // legal range (the registry's, or the REST line's)
    double truth;
    int gridSize = 5;   // a grid from lo to hi, or over the grid range below
    bool rest = false;  // declared by REST (the range above is then legal)
    bool logScan = false;
    bool fixed = false;  // declared by FIXED at its truth
    // The PAR line's grid, inside the legal range (lo to hi when not given).
    double gridLo = NAN, gridHi = NAN;
    // The range of the independent scan (the grid's when not given).
    double scanLo = NAN, scanHi = NAN;
};

inline double gridStart(const Param& p) { return std::isnan(p.gridLo) ? p.lo : p.gridLo; }
inline double gridEnd(const Param& p) { return std::isnan(p.gridHi) ? p.hi : p.gridHi; }
inline double scanStart(const Param& p) { return std::isnan(p.scanLo) ? gridStart(p) : p.scanLo; }
inline double scanEnd(const Param& p) { return std::isnan(p.scanHi) ? gridEnd(p) : p.scanHi; }

struct Point {
    std::vector<double> x;
    std::vector<int> slots;  // model slot -> parameter of the case
    std::string index = "";  // index token of this point ("" for the case's)
};

struct Case {
    const char* what;
    std::string program;
    ModelFunc model;
    std::string modelName;
    std::vector<Param> pars;
    std::vector<Point> points;
    std::string index = "";   // index token of the DATA lines ("" for none)
    double relNoise = 0.01, absNoise = 0.0;
    unsigned seed = 1;
    int scanPerAxis = 15;
    bool noErr = false;  // run with -noerr: every error is 1
    std::string methods = "METHOD GRID\nMETHOD ONEEX\n";
};

inline const std::string& indexOf(const Case& c, const Point& pt)
{
    return pt.index.empty() ? c.index : pt.index;
}

// A parameter whose PAR line has a grid of size values from gridLo to
// gridHi inside its legal range lo to hi.
inline Param gridded(const std::string& name, double lo, double hi, double truth, double gridLo,
                     double gridHi, int size, bool logScan = false)
{
    Param p{name, lo, hi, truth, size};
    p.gridLo = gridLo;
    p.gridHi = gridHi;
    p.logScan = logScan;
    return p;
}

// A parameter that its PAR line starts at one value; the independent scan
// covers scanLo to scanHi.
inline Param started(const std::string& name, double lo, double hi, double truth, double start,
                     double scanLo, double scanHi)
{
    Param p = gridded(name, lo, hi, truth, start, start, 1);
    p.scanLo = scanLo;
    p.scanHi = scanHi;
    return p;
}

// A parameter that its FIXED line holds at value.
inline Param fixedAt(const std::string& name, double value)
{
    Param p{name, value, value, value, 1};
    p.fixed = true;
    return p;
}

// The model of this name in the configuration that the test is built with.
inline ModelFunc registeredModel(const std::string& name)
{
    static Funclib lib;
    const int i = lib.Find(name);
    return i < 0 ? nullptr : lib.funcs[i];
}

inline Case namedCase(const char* what, const std::string& program, const std::string& modelName)
{
    Case c;
    c.what = what;
    c.program = program;
    c.modelName = modelName;
    c.model = registeredModel(modelName);
    return c;
}

inline std::string number(double v)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

inline double modelValue(const Case& c, const Point& pt, const std::vector<double>& p)
{
    Data d;
    d.x = pt.x;
    const std::string& index = indexOf(c, pt);
    d.index.assign(index.size(), 0);
    for (size_t k = 0; k < index.size(); ++k) d.index[k] = index[k] - '0';
    std::vector<double> slots(pt.slots.size());
    for (size_t k = 0; k < slots.size(); ++k) {
        d.map.push_back(static_cast<int>(k));
        slots[k] = p[pt.slots[k]];
    }
    std::vector<double> none;
    std::vector<bool> noFixed;
    return c.model(d, slots.data(), none, noFixed);
}

struct Dataset {
    std::vector<double> y, dy;
};

inline Dataset noisyData(const Case& c)
{
    std::vector<double> truth;
    for (const Param& p : c.pars) truth.push_back(p.truth);
    std::mt19937 gen(c.seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    Dataset d;
    for (const Point& pt : c.points) {
        const double f = modelValue(c, pt, truth);
        const double sigma = c.relNoise * std::fabs(f) + c.absNoise;
        d.y.push_back(f + sigma * normal(gen));
        d.dy.push_back(sigma);
    }
    return d;
}

inline std::string inputFile(const Case& c, const Dataset& d)
{
    std::string text = "FUNCTION " + c.modelName + "\n" + c.methods + "SET bounded\n";
    for (const Param& p : c.pars) {
        if (p.fixed)
            text += "FIXED " + p.name + " " + number(p.truth) + "\n";
        else
            text += std::string(p.rest ? "REST " : "PAR ") + p.name + " " + number(gridStart(p)) + " " +
                    number(gridEnd(p)) + " " + std::to_string(p.gridSize) + "\n";
    }
    for (size_t i = 0; i < c.points.size(); ++i) {
        text += "DATA";
        for (double x : c.points[i].x) text += " " + number(x);
        if (!indexOf(c, c.points[i]).empty()) text += " " + indexOf(c, c.points[i]);
        text += " " + number(d.y[i]) + " " + number(d.dy[i]) + "\n";
    }
    return text;
}

// Chi-square of the report: "Global X2/DoF\t<value> (DoF = n)".
inline double reportChi(const std::string& report)
{
    const std::string key = "Global X2/DoF\t";
    size_t at = report.find(key);
    if (at == std::string::npos) return NAN;
    const char* text = report.c_str() + at + key.size();
    char* end = nullptr;
    const double perDoF = std::strtod(text, &end);
    const double dof = std::strtod(std::strstr(end, "DoF = ") + 6, nullptr);
    return perDoF * dof;
}

inline boundedmin::Minimum independentMinimum(const Case& c, const Dataset& d)
{
    std::vector<boundedmin::Axis> box;
    for (const Param& p : c.pars) {
        if (p.fixed)
            box.push_back({p.truth, p.truth, p.truth, p.truth, false});
        else
            box.push_back({p.lo, p.hi, scanStart(p), scanEnd(p), p.logScan});
    }
    boundedmin::Residuals r = [&](const std::vector<double>& p) {
        std::vector<double> res(c.points.size());
        for (size_t i = 0; i < c.points.size(); ++i)
            res[i] = (d.y[i] - modelValue(c, c.points[i], p)) / (c.noErr ? 1.0 : d.dy[i]);
        return res;
    };
    return boundedmin::minimum(r, box, c.scanPerAxis);
}

// The program's fit reaches the bounded minimum (or goes below it).
inline void expectReachesMinimum(const Case& c)
{
    const Dataset d = noisyData(c);
    const std::string dir = freshDir(std::string("bounded_") + c.modelName);
    writeFile(dir + "/fit.in", inputFile(c, d));
    std::vector<std::string> args = {"-i", "fit.in", "-o", "fit.out", "-prec", "15"};
    if (c.noErr) args.push_back("-noerr");
    const RunResult r = runProgram(c.program, args, dir);
    ASSERT_EQ(0, r.status) << c.what << "\n" << r.err;
    const double chi = reportChi(readFile(dir + "/fit.out"));
    const boundedmin::Minimum best = independentMinimum(c, d);
    std::ostringstream where;
    for (size_t i = 0; i < c.pars.size(); ++i) where << " " << c.pars[i].name << "=" << best.p[i];
    EXPECT_LE(chi, best.chi * (1.0 + 1e-6) + 1e-30)
        << c.what << ": minimum " << best.chi << " at" << where.str() << "\n" << r.err;
}

}  // namespace boundedfit

#endif
