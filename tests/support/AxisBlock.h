#ifndef TEST_AXIS_BLOCK_H
#define TEST_AXIS_BLOCK_H

#include <string>
#include <vector>

// The eight Grace lines of a plot axis block as they must appear: the two
// labels, then the tick-label format, size and precision lines.
inline std::vector<std::string> expectedAxisBlock(const std::string& xLabel,
                                                  const std::string& yLabel,
                                                  const std::string& xPrec,
                                                  const std::string& yPrec)
{
    return {"@ XAXIS LABEL \"" + xLabel + "\"",
            "@ YAXIS LABEL \"" + yLabel + "\"",
            "@ XAXIS TICKLABEL FORMAT DECIMAL",
            "@ YAXIS TICKLABEL FORMAT DECIMAL",
            "@ XAXIS TICKLABEL CHAR SIZE 0.8",
            "@ YAXIS TICKLABEL CHAR SIZE 0.8",
            "@ XAXIS TICKLABEL PREC " + xPrec,
            "@ YAXIS TICKLABEL PREC " + yPrec};
}

#endif
