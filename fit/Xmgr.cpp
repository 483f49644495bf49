/*
 * Collects the plot settings used by the Grace plot writer. add_plot stores one Instr for each
 * plot instruction, add_XMGRcommand appends one raw command line, and header appends a fixed page,
 * view and legend setup followed by the axis block for a header tag. All lines build up in
 * commands in call order, and headerStyle writes them unchanged at the top of every plot file.
 * Each axis block is built once into a function-local static, so the references returned stay
 * valid for the whole run.
 */
#include "Xmgr.h"

void Xmgr::add_plot(const std::string& name, const std::vector<double>& x,
                    const std::vector<int>& index, double xlo, double xhi, int npts,
                    double dx)
{
    // Instr is built from the const references, so it holds its own copies of x and index; later
    // changes to the caller's vectors do not reach the stored instruction.
    instructions.push_back(Instr{name, x, index, xlo, xhi, npts, dx});
}

void Xmgr::add_XMGRcommand(const char* line)
{
    commands.emplace_back(line);
}

void Xmgr::header(const std::string& tag)
{
    static const char* const common[] = {
        "@ VERSION 40102",          "@ CLEAR STRING",           "@ PAGE SIZE 595, 842",
        "@ VIEW XMIN 0.10",         "@ VIEW XMAX 0.95",         "@ VIEW YMIN 0.55",
        "@ VIEW YMAX 0.92",         "@ legend on",              "@ legend box off",
        "@ legend box fill off",    "@ legend box color 1",     "@ legend box linewidth 1",
        "@ legend box linestyle 1", "@ legend x1 0.60",         "@ legend y1 0.90",
        "@ legend char size 0.6",   "@ g0 on",                  "@ g0 hidden false",
        "@ with g0",
    };
    commands.insert(commands.end(), std::begin(common), std::end(common));
    // Any tag without its own block yields an empty block, so header then adds only the common
    // lines.
    const std::vector<std::string>& block = axisBlock(tag);
    commands.insert(commands.end(), block.begin(), block.end());
}

std::vector<std::string> Xmgr::axisBlockLines(const char* xLabel, const char* yLabel,
                                              int xPrec, int yPrec)
{
    return {std::string("@ XAXIS LABEL \"") + xLabel + "\"",
            std::string("@ YAXIS LABEL \"") + yLabel + "\"",
            "@ XAXIS TICKLABEL FORMAT DECIMAL",
            "@ YAXIS TICKLABEL FORMAT DECIMAL",
            "@ XAXIS TICKLABEL CHAR SIZE 0.8",
            "@ YAXIS TICKLABEL CHAR SIZE 0.8",
            "@ XAXIS TICKLABEL PREC " + std::to_string(xPrec),
            "@ YAXIS TICKLABEL PREC " + std::to_string(yPrec)};
}

const std::vector<std::string>& Xmgr::cpmgAxisBlock()
{
    static const std::vector<std::string> block =
        axisBlockLines(R"(1/\xt\f{}\sCP\N (s\S-1\N))", R"(\qR\Q\s2\N\Seff\N (s\S-1\N))", 0, 0);
    return block;
}

const std::vector<std::string>& Xmgr::cleanexAxisBlock()
{
    static const std::vector<std::string> block =
        axisBlockLines("Delay (s)", R"(I(t) / I\s0)", 2, 1);
    return block;
}
