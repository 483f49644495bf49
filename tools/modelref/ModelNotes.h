// What the model registry does not hold and the model reference needs: the
// meaning and unit of every DATA column, the meaning of the index digits,
// the parameters' units, one example point with legal parameter values, and
// short notes on a model's scope.
#ifndef KIVAR_MODEL_NOTES_H
#define KIVAR_MODEL_NOTES_H

#include <string>
#include <vector>

struct ColumnNote {
    std::string meaning;
    std::string unit;
};

// A parameter's unit and its value in the example (written as it is read).
struct ParameterNote {
    std::string name;
    std::string unit;
    std::string example;
};

struct ModelNote {
    std::string name;
    // Empty for every registration of the name; otherwise only the one with
    // this equation text (a name whose models differ between builds).
    std::string equation;
    std::string summary;
    std::vector<ColumnNote> x;
    std::vector<std::string> digits;
    ColumnNote y;
    std::vector<ParameterNote> parameters;
    // The example point: x tokens and index token as written on a DATA line.
    std::vector<std::string> exampleX;
    std::string exampleIndex;
    std::string notes;
    // x tokens of a point listed before the example point, for a model
    // whose value depends on the points before (a titration starts from its
    // point without titrant); empty for none.
    std::vector<std::string> leadingX = {};
    // The error written on the example lines; empty for 2 % of y.
    std::string exampleError = "";
};

const std::vector<ModelNote>& modelNotes();

#endif
