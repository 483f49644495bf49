// The model reference (docs/models.md): one entry per model of a build's
// registry, written from the registry and the hand-written notes.
#ifndef KIVAR_MODEL_REFERENCE_H
#define KIVAR_MODEL_REFERENCE_H

#include <string>

class Funclib;

// The generated part of the reference for the build named program: its
// list of models and one entry per model, between two marker lines. An
// entry that equals one of shared (the generated part of another build, or
// empty) is listed as the same instead of written again. Throws
// std::runtime_error naming the model when the notes do not describe a
// registered model or do not fit it.
std::string modelReference(const Funclib& lib, const std::string& program, const std::string& shared);

// The generated part of program in document, marker lines included; empty
// when the document has none.
std::string generatedPart(const std::string& document, const std::string& program);

// document with the generated part of program replaced by part; throws
// std::runtime_error when the document has no such part.
std::string withGeneratedPart(const std::string& document, const std::string& program,
                              const std::string& part);

#endif
