// Rewrites this build's part of the model reference from its registry:
//   model_reference FILE
// The build's program name (and that of the build whose entries it may
// share) come from the build.
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "FuncLib.h"
#include "ModelReference.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " FILE\n";
        return 1;
    }
    const std::string path = argv[1];
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) {
        std::cerr << "cannot read " << path << "\n";
        return 1;
    }
    try {
        const std::string document = text.str();
        const std::string shared = generatedPart(document, MODEL_REFERENCE_SHARED);
        Funclib lib;
        const std::string part = modelReference(lib, MODEL_REFERENCE_PROGRAM, shared);
        const std::string updated = withGeneratedPart(document, MODEL_REFERENCE_PROGRAM, part);
        std::ofstream out(path, std::ios::trunc);
        out << updated;
        if (!out) throw std::runtime_error("cannot write " + path);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
